// Encoding and decoding a full multi-object set message (100 entries), against a plain
// copy of the same bytes. The message is encoded into a buffer kept between rounds.
#include "network/messages/ValueMessages.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace zynbuslibrary;

namespace {

const ZynbusAddressImpl SOURCE(0x0102, 3, 0);
const ZynbusAddressImpl DESTINATION(0x0A0B, 1, 0);

// 100 entries over ten objects: words, floats and longs, as the subscription packer makes them.
ObjectCollection fullSet()
{
    PackMultiObjectSVSet packer;
    bool full = false;
    for (unsigned int object = 0; object < 10; ++object) {
        for (unsigned short sv = 0; sv < 10; ++sv) {
            unsigned int number = (3u << 24) | (object + 1);
            switch (sv % 3) {
            case 0: full = packer.addSVInfo(number, sv, DT_UWORD, static_cast<int>(sv * 100)); break;
            case 1: full = packer.addSVInfo(number, sv, DT_FLOAT32, sv * 0.5); break;
            default: full = packer.addSVInfo(number, sv, DT_LONG, -static_cast<int>(sv)); break;
            }
        }
    }
    if (!full)
        throw std::logic_error("the set is not full");
    return packer.finaliseAndClearPayload();
}

bytes encodedSet()
{
    MultiObjectSVSetInformation message(SOURCE, DESTINATION, fullSet());
    bytes out;
    message.encode(out);
    return out;
}

void BM_EncodeMultiObjectSet(benchmark::State& state)
{
    MultiObjectSVSetInformation message(SOURCE, DESTINATION, fullSet());
    bytes out;
    for (auto _ : state) {
        out.clear();
        message.encode(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_EncodeMultiObjectSet);

// The decode alone: each round decodes a batch of messages into storage set aside before
// the loop; ending them is left outside the timed span. The time per message is the
// round's time divided by the batch.
constexpr int decodeBatch = 100;

void BM_DecodeMultiObjectSet(benchmark::State& state)
{
    const bytes wire = encodedSet();
    std::vector<std::optional<MultiObjectSVSetInformation>> messages(decodeBatch);
    for (auto _ : state) {
        for (auto& message : messages)
            message.emplace(wire);
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (auto& message : messages)
            message.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * decodeBatch);
    state.counters["batch"] = decodeBatch;
}
BENCHMARK(BM_DecodeMultiObjectSet);

// Decode and end of the message together, as a receiver pays them.
void BM_DecodeAndEndMultiObjectSet(benchmark::State& state)
{
    const bytes wire = encodedSet();
    for (auto _ : state) {
        MultiObjectSVSetInformation message(wire);
        benchmark::DoNotOptimize(message.getObjectCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_DecodeAndEndMultiObjectSet);

void BM_MemcpySameBytes(benchmark::State& state)
{
    const bytes wire = encodedSet();
    bytes copy(wire.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), wire.data(), wire.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_MemcpySameBytes);

} // namespace
