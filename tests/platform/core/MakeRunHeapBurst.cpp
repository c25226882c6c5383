// Allocates and frees a burst of small blocks on the main thread and then on four threads at
// once, with the heap as the environment sets it up (the test starts it as `make run` starts
// `model`), and prints the resident size before and after, and the memory in huge pages
// during the main thread's burst:
//     before_kb N after_kb N huge_kb N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

long fieldKb(const char* file, const std::string& name)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, name.size(), name) == 0)
            return std::atol(line.c_str() + name.size());
    return -1;
}

// 40 MB in blocks of 1000 bytes, each written, then all freed.
void burst(long* hugeKb)
{
    std::vector<char*> blocks(40000);
    for (char*& b : blocks) {
        b = static_cast<char*>(std::malloc(1000));
        std::memset(b, 1, 1000);
    }
    if (hugeKb)
        *hugeKb = fieldKb("/proc/self/smaps_rollup", "AnonHugePages:");
    for (char* b : blocks)
        std::free(b);
}

}

int main()
{
    const long before = fieldKb("/proc/self/status", "VmRSS:");
    long huge = 0;
    burst(&huge);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { burst(nullptr); });
    for (std::thread& t : threads)
        t.join();
    std::printf("before_kb %ld after_kb %ld huge_kb %ld\n", before, fieldKb("/proc/self/status", "VmRSS:"), huge);
    return 0;
}
