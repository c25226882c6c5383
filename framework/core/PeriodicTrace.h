// Trace lines that someone outside the unit can make it repeat: each kind of line is printed
// at most once per period, and the next time with the count of those held back meanwhile.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace Vorn {

class PeriodicTrace {
public:
    using Clock = std::chrono::steady_clock;

    // Kinds of line kept apart at once. A kind is let go only when a period has passed since
    // its last line and none of it was held back since, so letting it go loses nothing; while
    // all places are taken, the lines of every further kind share one place, the overflow:
    // one line of theirs a period, with the count of the rest.
    static constexpr std::size_t MAX_KINDS = 256;

    // The lines go to `out`, the standard output unless another stream is given.
    explicit PeriodicTrace(std::chrono::milliseconds period, std::FILE* out = stdout) : _period(period), _out(out) {}

    // Prints `line` (its trailing line ends dropped, one line feed added) unless a line of the same kind was printed less
    // than a period before `now`; then it is only counted. Returns whether it was printed.
    // Safe from any thread.
    bool trace(const std::string& kind, const std::string& line, Clock::time_point now);
    // The same, at the steady clock's now.
    bool trace(const std::string& kind, const std::string& line) { return trace(kind, line, Clock::now()); }
    // Forgets what was printed: the next line of every kind is printed.
    void forget();

private:
    struct Printed {
        Clock::time_point at;
        unsigned int since = 0;
    };

    bool due(Printed& printed, Clock::time_point now) const;
    void letQuietKindsGo(Clock::time_point now);

    std::chrono::milliseconds _period;
    std::FILE* _out;
    std::mutex _mutex;
    std::map<std::string, Printed> _printed;
    bool _overflowUsed = false;
    Printed _overflow;
};

} // namespace Vorn
