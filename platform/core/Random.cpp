#include "platform/core/Random.h"

#include <unistd.h>

#include <chrono>
#include <random>

namespace platform {

namespace {

// One round of SplitMix64: every bit of the input reaches every bit of the output.
std::uint64_t mixed(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

} // namespace

std::uint64_t uniqueRandom(const unsigned char* mix, std::size_t size)
{
    std::uint64_t drawn = 0;
    try {
        std::random_device device;
        drawn = (static_cast<std::uint64_t>(device()) << 32) | device();
    } catch (...) {
        // No random device: the process and the time below still tell starts apart.
    }
    std::uint64_t value = mixed(drawn);
    for (std::size_t i = 0; i < size; ++i)
        value = mixed(value ^ mix[i]);
    value = mixed(value ^ static_cast<std::uint64_t>(::getpid()));
    value = mixed(value ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    value = mixed(value ^ static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return value;
}

} // namespace platform
