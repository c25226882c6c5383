// Small objects of the value groups (the entries of a message and their keyed lists) come
// from per-thread free lists by size, so that decoding a message of a hundred entries does
// not go to the heap a hundred times. Each free list keeps a bounded number of blocks; a
// block released beyond that, or larger than the largest size, goes back to the heap.
#pragma once

#include <cstddef>

namespace zynbuslibrary {

class SmallObjectPool {
public:
    static constexpr std::size_t GRANULE = 16;
    static constexpr std::size_t LARGEST = 128;
    static constexpr std::size_t KEPT_PER_SIZE = 1024;

    static void* allocate(std::size_t size);
    static void release(void* block, std::size_t size) noexcept;
};

// Base of the classes whose objects are taken from the pool.
class PooledObject {
public:
    static void* operator new(std::size_t size) { return SmallObjectPool::allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { SmallObjectPool::release(block, size); }
};

} // namespace zynbuslibrary
