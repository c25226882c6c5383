#include "platform/core/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;

char* programBreak()
{
    return static_cast<char*>(::sbrk(0));
}

}

bool useLargePagesForHeap(std::size_t reserve)
{
    char* const before = programBreak();
    if (before == reinterpret_cast<char*>(-1))
        return false;
    // Growth takes the reserve along with the block asked for; the top is never trimmed
    // below it again.
    ::mallopt(M_TOP_PAD, static_cast<int>(reserve));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(reserve * 2));
    // Blocks below the mmap threshold come from the heap: a few of them outgrow what the
    // start-up left at its top. An allocator of its own never moves the break.
    constexpr int kProbes = 8;
    constexpr std::size_t kProbeSize = 64 * 1024;
    void* probes[kProbes] = {};
    int taken = 0;
    while (taken < kProbes && programBreak() == before)
        probes[taken++] = std::malloc(kProbeSize);
    char* const after = programBreak();
    for (int i = 0; i < taken; ++i)
        std::free(probes[i]);
    // Later growth comes in the C library's usual steps.
    ::mallopt(M_TOP_PAD, 128 * 1024);
    if (after == before)
        return false;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(after) & ~(kLargePage - 1);
    return last > first && ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
}

}
