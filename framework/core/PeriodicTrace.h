// Trace lines that someone outside the unit can make it repeat: each kind of line is printed
// at most once per period, and the next time with the count of those held back meanwhile.
// What they print is bounded in bytes: a line is cut at MAX_LINE_BYTES, a kind is the line's
// format with its values left out (kindOf), and the table of kinds is bounded.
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

    // Kinds of line kept apart at once. A kind is let go once more than a period has passed since
    // its last line, printed or held back; one that held lines back prints its last line with
    // their count as it goes, so letting it go loses no count. While all places are taken by
    // kinds still active, the lines of every further kind share one place, the overflow: one
    // line of theirs a period, with the count of the rest.
    static constexpr std::size_t MAX_KINDS = 256;
    // The longest line printed, its line ends left out: a longer one is cut there and
    // ends with "... (N bytes)", N its whole length.
    static constexpr std::size_t MAX_LINE_BYTES = 300;

    // The lines go to `out`, the standard output unless another stream is given.
    explicit PeriodicTrace(std::chrono::milliseconds period, std::FILE* out = stdout);
    // Prints what is held back (flushHeld).
    ~PeriodicTrace();
    PeriodicTrace(const PeriodicTrace&) = delete;
    PeriodicTrace& operator=(const PeriodicTrace&) = delete;

    // Prints `line` (its trailing line ends dropped, cut at MAX_LINE_BYTES, one line feed
    // added) unless a line of the same kind was printed less than a period before `now`; then
    // it is only counted. Returns whether it was printed. Safe from any thread.
    bool trace(const std::string& kind, const std::string& line, Clock::time_point now);
    // The same, at the steady clock's now.
    bool trace(const std::string& kind, const std::string& line) { return trace(kind, line, Clock::now()); }
    // Forgets what was printed and what was held back: the next line of every kind is printed.
    void forget();
    // Prints the last line of every kind that held lines back, with their count, and counts
    // them as said.
    void flushHeld();
    // flushHeld() for every trace of the process; used when the program ends (it runs at the
    // normal end of the program by itself; a program that ends from a signal handler calls
    // it there). A trace busy on another thread at that moment is passed over.
    static void flushAll();

    // The kind of a line given as finished text, its values left out: its first words up to
    // the first character that is not a letter, a blank or '_' (a digit, a quote, a path's
    // separator, a bracket...), at most three words and 32 bytes.
    static std::string kindOf(const std::string& line);
    // The line as printed: its trailing line ends dropped, cut at MAX_LINE_BYTES.
    static std::string cut(const std::string& line);

private:
    struct Printed {
        Clock::time_point at;   // the last line printed
        Clock::time_point last; // the last line, printed or held back
        unsigned int since = 0; // held back since the last line printed
        std::string held;       // the last line held back, as printed
    };

    bool due(Printed& printed, Clock::time_point now) const;
    bool quiet(const Printed& printed, Clock::time_point now) const;
    // Lets go of the kinds quiet for a period; the lines of those that held lines back are
    // added to `out`.
    void letQuietKindsGo(Clock::time_point now, std::string& out);
    void print(const std::string& text);

    std::chrono::milliseconds _period;
    std::FILE* _out;
    std::mutex _mutex;
    std::map<std::string, Printed> _printed;
    bool _overflowUsed = false;
    Printed _overflow;
    Clock::time_point _lastSweep;
    bool _swept = false;
};

} // namespace Vorn
