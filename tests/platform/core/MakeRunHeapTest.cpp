#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string hugePageMode()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line;
}

TEST(Memory, AfterABurstOnSeveralThreadsTheMemoryGoesBackAndTheBurstHadLargePages)
{
    // A process of its own, with the allocator's setting `make run` gives `model`: 200 MB
    // allocated and freed, 40 MB on the main thread, then 40 MB on each of four threads.
    FILE* run = ::popen("GLIBC_TUNABLES=glibc.malloc.hugetlb=1 " VANTLE_HEAP_BURST, "r");
    ASSERT_NE(run, nullptr);
    long before = -1, after = -1, huge = -1;
    const int read = std::fscanf(run, "before_kb %ld after_kb %ld huge_kb %ld", &before, &after, &huge);
    ASSERT_EQ(0, ::pclose(run));
    ASSERT_EQ(3, read);
    // Back near where it started: no heap, the threads' neither, keeps what was freed.
    EXPECT_LT(after - before, 16 * 1024) << "before " << before << " kB, after " << after << " kB";
    const std::string mode = hugePageMode();
    if (mode.find("[madvise]") != std::string::npos || mode.find("[always]") != std::string::npos) {
        EXPECT_GT(huge, 0) << "no huge pages during the main thread's burst";
    }
}

}
