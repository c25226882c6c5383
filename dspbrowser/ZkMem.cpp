#include "dspbrowser/ZkMem.h"

#include <atomic>
#include <new>

namespace Kelverstone {

namespace {
// Zero-initialised before any dynamic initialisation runs.
std::atomic<int32_t> gLive[kAllocTypeCount];
std::atomic<uint32_t> gLargest[kAllocTypeCount];
std::atomic<uint32_t> gTotal[kAllocTypeCount];

unsigned indexOf(eAllocType type)
{
    return static_cast<unsigned>(type) < kAllocTypeCount ? static_cast<unsigned>(type) : 0u;
}
}

void incrementAllocType(unsigned int size, eAllocType type)
{
    unsigned i = indexOf(type);
    gLive[i].fetch_add(1, std::memory_order_relaxed);
    gTotal[i].fetch_add(size, std::memory_order_relaxed);
    uint32_t largest = gLargest[i].load(std::memory_order_relaxed);
    while (size > largest && !gLargest[i].compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
}

void decrementAllocType(eAllocType type)
{
    gLive[indexOf(type)].fetch_sub(1, std::memory_order_relaxed);
}

void* smalloc(unsigned int size, eAllocType type)
{
    incrementAllocType(size, type);
    return ::operator new(size);
}

void sfree(void* block, eAllocType type)
{
    decrementAllocType(type);
    ::operator delete(block);
}

MemStatsRecord GetMemStats()
{
    MemStatsRecord record;
    for (unsigned i = 0; i < kAllocTypeCount; ++i) {
        record.entry[i].liveCount = gLive[i].load(std::memory_order_relaxed);
        record.entry[i].largestRequest = gLargest[i].load(std::memory_order_relaxed);
        record.entry[i].totalBytes = gTotal[i].load(std::memory_order_relaxed);
    }
    return record;
}

}

void* operator new(std::size_t size, Kelverstone::eAllocType type)
{
    return Kelverstone::smalloc(static_cast<unsigned>(size), type);
}

void* operator new[](std::size_t size, Kelverstone::eAllocType type)
{
    return Kelverstone::smalloc(static_cast<unsigned>(size), type);
}

void operator delete(void* block, Kelverstone::eAllocType type) noexcept
{
    Kelverstone::sfree(block, type);
}

void operator delete[](void* block, Kelverstone::eAllocType type) noexcept
{
    Kelverstone::sfree(block, type);
}
