#include "platform/mfg/MfgPlatform.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {
namespace mfg {

namespace {

std::mutex testerMutex;
std::function<int(int)> dspTester;
std::atomic<long long> ramFaultOffset {-1};
std::atomic<bool> memoryUnreadable {false};

}

bool freeMemory(std::uint64_t& bytes)
{
    if (memoryUnreadable)
        return false;
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        unsigned long long kilobytes = 0;
        if (words >> key >> kilobytes && key == "MemAvailable:") {
            bytes = kilobytes * 1024u;
            return true;
        }
    }
    return false;
}

int runDspMemoryTest(int dsp)
{
    std::function<int(int)> tester;
    {
        std::lock_guard<std::mutex> lock(testerMutex);
        tester = dspTester;
    }
    if (!tester)
        return -1;
    return (tester(dsp) & 0xFF) << 8;
}

void setTestAddress(const std::string& adapter, const std::string& address)
{
    std::printf("Test address %s for %s: the PC's network is left as it is\n", address.c_str(), adapter.c_str());
    std::fflush(stdout);
}

void setDspMemoryTester(std::function<int(int dsp)> tester)
{
    std::lock_guard<std::mutex> lock(testerMutex);
    dspTester = std::move(tester);
}

void setRamFault(long long offset)
{
    ramFaultOffset = offset;
}

long long ramFault()
{
    return ramFaultOffset;
}

void setFreeMemoryUnreadable(bool unreadable)
{
    memoryUnreadable = unreadable;
}

}
}
