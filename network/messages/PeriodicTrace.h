// Trace lines that someone outside the unit can make it repeat: each kind of line is printed
// at most once per period, and the next time with the count of those held back meanwhile.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace zynbuslibrary {

class PeriodicTrace {
public:
    using Clock = std::chrono::steady_clock;

    // Kinds of line remembered at once: the ones quiet for a period are forgotten when more
    // come, and all when that is not enough.
    static constexpr std::size_t MAX_KINDS = 256;

    explicit PeriodicTrace(std::chrono::milliseconds period) : _period(period) {}

    // Prints `line` (its line feed is added) unless a line of the same kind was printed less
    // than a period before `now`; then it is only counted. Returns whether it was printed.
    // Safe from any thread.
    bool trace(const std::string& kind, const std::string& line, Clock::time_point now);
    // Forgets what was printed: the next line of every kind is printed.
    void forget();

private:
    struct Printed {
        Clock::time_point at;
        unsigned int since = 0;
    };

    std::chrono::milliseconds _period;
    std::mutex _mutex;
    std::map<std::string, Printed> _printed;
};

} // namespace zynbuslibrary
