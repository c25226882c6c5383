#include "network/messages/SmallObjectPool.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VANTLE_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTLE_POOL_ASAN 1
#endif
#endif

#ifdef VANTLE_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zynbuslibrary {

namespace {

constexpr std::size_t SIZES = SmallObjectPool::LARGEST / SmallObjectPool::GRANULE;

struct FreeBlock {
    FreeBlock* next;
};

// The free lists of one thread. Blocks are poisoned for the address sanitizer while they
// wait in a list, so a use after release is still found; all but the link to the next
// block, which the leak checker must follow (it ignores pointers in poisoned memory, and
// would report every block behind the first of a list as leaked).
struct FreeLists {
    FreeBlock* head[SIZES] = {};
    std::size_t count[SIZES] = {};

    ~FreeLists();
};

// Set once the thread's lists are gone: what is released afterwards (by objects that end
// later in the thread's exit) goes straight to the heap.
thread_local bool listsGone = false;
thread_local FreeLists lists;

FreeLists::~FreeLists()
{
    for (std::size_t i = 0; i < SIZES; ++i) {
        const std::size_t size = (i + 1) * SmallObjectPool::GRANULE;
        while (FreeBlock* block = head[i]) {
            POOL_UNPOISON(block, size);
            head[i] = block->next;
            ::operator delete(block);
        }
    }
    listsGone = true;
}

} // namespace

void* SmallObjectPool::allocate(std::size_t size)
{
    if (size == 0 || size > LARGEST || listsGone)
        return ::operator new(size);
    const std::size_t index = (size - 1) / GRANULE;
    FreeLists& mine = lists;
    if (FreeBlock* block = mine.head[index]) {
        POOL_UNPOISON(block, (index + 1) * GRANULE);
        mine.head[index] = block->next;
        --mine.count[index];
        return block;
    }
    return ::operator new((index + 1) * GRANULE);
}

void SmallObjectPool::release(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (size == 0 || size > LARGEST || listsGone) {
        ::operator delete(block);
        return;
    }
    const std::size_t index = (size - 1) / GRANULE;
    FreeLists& mine = lists;
    if (mine.count[index] >= KEPT_PER_SIZE) {
        ::operator delete(block);
        return;
    }
    FreeBlock* free = static_cast<FreeBlock*>(block);
    free->next = mine.head[index];
    mine.head[index] = free;
    ++mine.count[index];
    POOL_POISON(static_cast<unsigned char*>(block) + sizeof(FreeBlock), (index + 1) * GRANULE - sizeof(FreeBlock));
}

} // namespace zynbuslibrary
