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

void BM_ZynValueWriteRead(benchmark::State& state)
{
    auto values = mixedRecords(static_cast<int>(state.range(0)));
    std::vector<Vorn::ZynValue> back;
    for (auto _ : state) {
        Vorn::ZynMemoryStream stream(64 * 1024);
        stream << values;
        stream >> back;
        benchmark::DoNotOptimize(back.data());
        state.SetBytesProcessed(state.bytes_processed() + stream.getSize());
    }
}
BENCHMARK(BM_ZynValueWriteRead)->Arg(64)->Arg(1024);

void BM_MemcpySameBytes(benchmark::State& state)
{
    auto values = mixedRecords(static_cast<int>(state.range(0)));
    Vorn::ZynMemoryStream encoded;
    encoded << values;
    const std::vector<unsigned char>& source = encoded.getData();
    for (auto _ : state) {
        std::vector<unsigned char> copy(source.size());
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        state.SetBytesProcessed(state.bytes_processed() + source.size());
    }
}
BENCHMARK(BM_MemcpySameBytes)->Arg(64)->Arg(1024);

}
