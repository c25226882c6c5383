#include "platform/core/Memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The VmFlags line of the mapping that holds `address`, from the process's own smaps.
std::string flagsOfMappingHolding(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (line.find("VmFlags:") == 0) {
            if (inside)
                return line;
        } else if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        }
    }
    return "";
}

TEST(Memory, HeapGrowsOnceIntoLargePagesAndKeepsItsTop)
{
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    char* const start = static_cast<char*>(::sbrk(0));
    ASSERT_TRUE(platform::useLargePagesForHeap(std::size_t(16) << 20));

    // Blocks from the heap's new top, past its first large page, lie in the span marked
    // for huge pages ("hg").
    std::vector<void*> blocks;
    while (blocks.size() < 64 && (blocks.empty() || static_cast<char*>(blocks.back()) < start + (4 << 20)))
        blocks.push_back(std::malloc(100 * 1024));
    void* const block = blocks.back();
    ASSERT_GE(static_cast<char*>(block), start + (4 << 20));
    EXPECT_NE(flagsOfMappingHolding(block).find(" hg"), std::string::npos) << flagsOfMappingHolding(block);

    // Freed memory at the top stays with the heap: the span remains one region.
    void* const end = ::sbrk(0);
    void* big = std::malloc(120 * 1024);
    std::free(big);
    for (void* b : blocks)
        std::free(b);
    EXPECT_EQ(::sbrk(0), end);
}

}
