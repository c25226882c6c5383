// Writing and reading a mixed set of typed values through a memory stream, against a plain
// copy of the same bytes.
#include "framework/core/ZynMemoryStream.h"
#include "framework/core/ZynValue.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<Vorn::ZynValue> mixedRecords(int count)
{
    std::vector<Vorn::ZynValue> values;
    for (int i = 0; i < count; ++i) {
        switch (i % 8) {
        case 0: values.emplace_back(static_cast<unsigned char>(i)); break;
        case 1: values.emplace_back(static_cast<short>(-i)); break;
        case 2: values.emplace_back(i * 1000); break;
        case 3: values.emplace_back(static_cast<float>(i) * 0.5f); break;
        case 4: values.emplace_back(static_cast<double>(i) / 3.0); break;
        case 5: values.emplace_back(Vorn::ZynString("channel " + std::to_string(i))); break;
        case 6: values.emplace_back(Vorn::ZynBlock(Vorn::ByteString(16, static_cast<unsigned char>(i)))); break;
        default: values.emplace_back(Vorn::ZynUnits(-6.0 + i)); break;
        }
    }
    return values;
}

// The stream lives outside the timed loop and is emptied (keeping its memory) before each
// round, as a stream that is written again; the values are read back into the same vector.
void BM_ZynValueWriteRead(benchmark::State& state)
{
    const auto values = mixedRecords(static_cast<int>(state.range(0)));
    Vorn::ZynMemoryStream stream(64 * 1024);
    std::vector<Vorn::ZynValue> back;
    for (auto _ : state) {
        stream.reset();
        stream << values;
        stream >> back;
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.getSize());
}
BENCHMARK(BM_ZynValueWriteRead)->Arg(64)->Arg(1024);

// The same with a new vector each round: the cost of building the values as well.
void BM_ZynValueWriteReadIntoNewVector(benchmark::State& state)
{
    const auto values = mixedRecords(static_cast<int>(state.range(0)));
    Vorn::ZynMemoryStream stream(64 * 1024);
    for (auto _ : state) {
        stream.reset();
        stream << values;
        std::vector<Vorn::ZynValue> back;
        stream >> back;
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.getSize());
}
BENCHMARK(BM_ZynValueWriteReadIntoNewVector)->Arg(64)->Arg(1024);

// The baseline: a plain copy of the encoded bytes into memory set aside before the loop.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const auto values = mixedRecords(static_cast<int>(state.range(0)));
    Vorn::ZynMemoryStream encoded;
    encoded << values;
    const std::vector<unsigned char>& source = encoded.getData();
    std::vector<unsigned char> copy(source.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size());
}
BENCHMARK(BM_MemcpySameBytes)->Arg(64)->Arg(1024);

}
