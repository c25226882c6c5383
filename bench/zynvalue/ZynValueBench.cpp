// Writing and reading a mixed set of typed values through a memory stream, against a plain
// copy of the same bytes.
#include "framework/core/ZynMemoryStream.h"
#include "framework/core/ZynValue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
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

// The floor of any tagged-value codec of this byte format: the same records held as plain
// structs (a type byte and the payload in place, no entry, no allocation, no virtual call),
// written and read back with one switch per value. Not a goal to reach, the reference that
// shows what the per-value type dispatch costs on its own.
struct PlainRecord {
    unsigned char type = 0;
    uint64_t bits = 0;
    uint16_t length = 0;
    unsigned char bytes[24] = {};
};

std::vector<PlainRecord> plainRecords(const std::vector<Vorn::ZynValue>& values)
{
    std::vector<PlainRecord> records;
    for (const Vorn::ZynValue& value : values) {
        PlainRecord record;
        record.type = static_cast<unsigned char>(value.getZynDataType());
        switch (value.getZynDataType()) {
        case Vorn::STRING: {
            const Vorn::ZynString& text = value.get<Vorn::ZynString>();
            record.length = static_cast<uint16_t>(text.size());
            std::memcpy(record.bytes, text.data(), text.size());
            break;
        }
        case Vorn::BLOCK: {
            const Vorn::ZynBlock& block = value.get<Vorn::ZynBlock>();
            record.length = static_cast<uint16_t>(block.size());
            std::memcpy(record.bytes, block.data(), block.size());
            break;
        }
        case Vorn::FLOAT32: {
            const float f = value.get<float>();
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            record.bits = bits;
            break;
        }
        case Vorn::FLOAT64:
        case Vorn::UNITS: {
            const double d = value.toDouble();
            std::memcpy(&record.bits, &d, 8);
            break;
        }
        default: record.bits = static_cast<uint64_t>(static_cast<int64_t>(value.toDouble())); break;
        }
        records.push_back(record);
    }
    return records;
}

unsigned char* putPlain(unsigned char* p, const PlainRecord& record)
{
    *p++ = record.type;
    switch (record.type) {
    case Vorn::BYTE:
    case Vorn::UBYTE: *p = static_cast<unsigned char>(record.bits); return p + 1;
    case Vorn::WORD:
    case Vorn::UWORD: {
        const uint16_t v = __builtin_bswap16(static_cast<uint16_t>(record.bits));
        std::memcpy(p, &v, 2);
        return p + 2;
    }
    case Vorn::LONG:
    case Vorn::ULONG:
    case Vorn::FLOAT32: {
        const uint32_t v = __builtin_bswap32(static_cast<uint32_t>(record.bits));
        std::memcpy(p, &v, 4);
        return p + 4;
    }
    case Vorn::STRING: {
        const uint32_t n = __builtin_bswap32(record.length);
        std::memcpy(p, &n, 4);
        std::memcpy(p + 4, record.bytes, 16);
        return p + 4 + record.length;
    }
    case Vorn::BLOCK: {
        const uint16_t n = __builtin_bswap16(record.length);
        std::memcpy(p, &n, 2);
        std::memcpy(p + 2, record.bytes, 16);
        return p + 2 + record.length;
    }
    default: {
        const uint64_t v = __builtin_bswap64(record.bits);
        std::memcpy(p, &v, 8);
        return p + 8;
    }
    }
}

const unsigned char* getPlain(const unsigned char* p, PlainRecord& record)
{
    record.type = *p++;
    switch (record.type) {
    case Vorn::BYTE:
    case Vorn::UBYTE: record.bits = *p; return p + 1;
    case Vorn::WORD:
    case Vorn::UWORD: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        record.bits = __builtin_bswap16(v);
        return p + 2;
    }
    case Vorn::LONG:
    case Vorn::ULONG:
    case Vorn::FLOAT32: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        record.bits = __builtin_bswap32(v);
        return p + 4;
    }
    case Vorn::STRING: {
        uint32_t n;
        std::memcpy(&n, p, 4);
        record.length = static_cast<uint16_t>(__builtin_bswap32(n));
        std::memcpy(record.bytes, p + 4, 16);
        return p + 4 + record.length;
    }
    case Vorn::BLOCK: {
        uint16_t n;
        std::memcpy(&n, p, 2);
        record.length = __builtin_bswap16(n);
        std::memcpy(record.bytes, p + 2, 16);
        return p + 2 + record.length;
    }
    default: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        record.bits = __builtin_bswap64(v);
        return p + 8;
    }
    }
}

void BM_PlainTaggedRecordsFloor(benchmark::State& state)
{
    const std::vector<PlainRecord> records = plainRecords(mixedRecords(static_cast<int>(state.range(0))));
    std::vector<PlainRecord> back(records.size());
    std::vector<unsigned char> buffer(64 * 1024);
    std::size_t size = 0;
    for (auto _ : state) {
        unsigned char* p = buffer.data();
        for (const PlainRecord& record : records)
            p = putPlain(p, record);
        size = static_cast<std::size_t>(p - buffer.data());
        const unsigned char* q = buffer.data();
        for (PlainRecord& record : back)
            q = getPlain(q, record);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainTaggedRecordsFloor)->Arg(64)->Arg(1024);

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
