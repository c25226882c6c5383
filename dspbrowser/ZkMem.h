#pragma once
// Tracked allocation of the DSP framework's client types: every block is made and freed
// under an allocation type, and a process-wide record counts live blocks, the largest
// request and the bytes requested per type.
#include <cstddef>
#include <cstdint>

namespace Kelverstone {

// Types 0 to 15 are counted separately; a larger type is counted as type 0.
enum eAllocType : unsigned {
    kAllocDefault = 0,
    kAllocStringHandle = 1,
    kAllocPropertyCollection = 8,
    kAllocHashList = 9,
    kAllocListNode = 10,
    kAllocProperty = 11,
    kAllocStringVal = 14,
    kAllocStringText = 15,
};

constexpr unsigned kAllocTypeCount = 16;

// The counts of one allocation type.
struct sMemStats {
    int32_t liveCount;        // plus one per allocation, minus one per release
    uint32_t largestRequest;  // largest size ever requested
    uint32_t totalBytes;      // sum of all sizes requested (wraps)
};

// A copy of the whole record, one entry per allocation type.
struct MemStatsRecord {
    sMemStats entry[kAllocTypeCount];
};

void* smalloc(unsigned int size, eAllocType type);
void sfree(void* block, eAllocType type);
void incrementAllocType(unsigned int size, eAllocType type);
void decrementAllocType(eAllocType type);
MemStatsRecord GetMemStats();

// Destroys an object made with the tracked operator new and frees it under `type`.
template <class T>
void TrackedDelete(T* object, eAllocType type)
{
    if (object) {
        object->~T();
        sfree(object, type);
    }
}

}

void* operator new(std::size_t size, Kelverstone::eAllocType type);
void* operator new[](std::size_t size, Kelverstone::eAllocType type);
void operator delete(void* block, Kelverstone::eAllocType type) noexcept;
void operator delete[](void* block, Kelverstone::eAllocType type) noexcept;
