// Trace lines that someone outside the unit can make it repeat: each kind of line prints a
// short burst a period, then is held back until the next period, whose first line carries the
// count of those held back meanwhile. What they print is bounded in bytes: a line is cut at
// MAX_LINE_BYTES, a kind is the place in the code that makes the line (a fixed name or its
// call site, never a text from outside), the table of kinds is bounded, and all the kinds of
// a trace together print at most TOTAL_BYTES within any period (many kinds that one input
// repeats add up no further).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace Vorn {

// The kind of a trace line: a fixed name, or, where the name is empty, the place in the code
// that makes the line (the file and line of the call that passes the kind).
class TraceKind {
public:
    TraceKind(const char* name, const char* file = __builtin_FILE(), int line = __builtin_LINE());
    TraceKind(const std::string& name, const char* file = __builtin_FILE(), int line = __builtin_LINE());
    const std::string& text() const { return _text; }

private:
    std::string _text;
};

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

    // Lines of one kind printed in a period before the rest are held back: a unit's normal
    // lines (a few commands, a result per DSP) print in full, a flood is bounded.
    static constexpr unsigned int BURST = 10;
    // Bytes all the kinds of a trace print together within any period (the last period before
    // each line), counts included: a unit's boot and its first few configuration switches
    // print in full (some 2 kB a switch), a flood of many kinds at once is bounded as one.
    // A line past it is held back and counted as its kind's; the count of a kind let go
    // past it joins the overflow's line. Only the overflow's one line a period, and the
    // counts printed at the end, come on top.
    static constexpr std::size_t TOTAL_BYTES = 8000;

    // The lines go to `out`, the standard output unless another stream is given; each kind
    // prints `burst` lines a period, all of them together `totalBytes`.
    explicit PeriodicTrace(std::chrono::milliseconds period, std::FILE* out = stdout, unsigned int burst = BURST,
                           std::size_t totalBytes = TOTAL_BYTES);
    // Prints what is held back (flushHeld). A trace that threads may use until the process
    // ends is made once and never destroyed (made with new): the end of the program prints
    // what it holds (flushAll).
    ~PeriodicTrace();
    PeriodicTrace(const PeriodicTrace&) = delete;
    PeriodicTrace& operator=(const PeriodicTrace&) = delete;

    // Prints `line` (its trailing line ends dropped, cut at MAX_LINE_BYTES, one line feed
    // added) unless its kind printed its burst in the period that began with the first of
    // them; then it is only counted. Returns whether it was printed. Safe from any thread.
    // Time never goes back inside the trace: a `now` older than one the trace has seen (read
    // by a thread before another one's line) counts as that one.
    bool trace(const std::string& kind, const std::string& line, Clock::time_point now);
    // The same at the steady clock's now, read under the trace's lock.
    bool trace(const std::string& kind, const std::string& line);
    // Forgets what was printed and what was held back: the next line of every kind is printed.
    void forget();
    // Prints the last line of every kind that held lines back, with their count, and counts
    // them as said.
    void flushHeld();
    // flushHeld() for every trace of the process; used when the program ends (it runs at the
    // normal end of the program by itself; a program that ends from a signal handler calls
    // it there). A trace busy on another thread at that moment is waited for, a little: its
    // lock is held only while a line is recorded.
    static void flushAll();

    // The kind of the lines made at a place in the code: "file:line".
    static std::string kindAt(const char* file, int line);
    // The line as printed: its trailing line ends dropped, cut at MAX_LINE_BYTES.
    static std::string cut(const std::string& line);

private:
    struct Printed {
        Clock::time_point at;   // the first line printed in the current period
        Clock::time_point last; // the last line, printed or held back
        unsigned int shown = 0; // printed in the current period
        unsigned int since = 0; // held back since the last line printed
        std::string held;       // the last line held back, as printed
    };

    bool record(const std::string& kind, const std::string& line, const Clock::time_point* given);
    bool due(Printed& printed, Clock::time_point now, unsigned int burst) const;
    bool quiet(const Printed& printed, Clock::time_point now) const;
    // Lets go of the kinds quiet for a period; the lines of those that held lines back are
    // added to `out`.
    void letQuietKindsGo(Clock::time_point now, std::string& out);
    // Whether `text` fits in what the trace may still print within the period that ends at
    // `now`; counts it as printed when it does.
    bool spend(const std::string& text, Clock::time_point now);
    // Adds a count held back by a kind to the overflow's, with its line.
    void toOverflow(const Printed& kind, Clock::time_point now);
    void print(const std::string& text);

    std::chrono::milliseconds _period;
    std::FILE* _out;
    unsigned int _burst;
    std::size_t _totalBytes;
    // What the trace printed within the last period: the bytes printed at each time, oldest
    // first, and their sum.
    std::deque<std::pair<Clock::time_point, std::size_t>> _spentAt;
    std::size_t _spent = 0;
    // The latest time seen: no line is stamped before it.
    Clock::time_point _latest;
    bool _timed = false;
    std::timed_mutex _mutex;
    std::map<std::string, Printed> _printed;
    bool _overflowUsed = false;
    Printed _overflow;
    Clock::time_point _lastSweep;
    bool _swept = false;
};

// The trace of the unit's own lines on the standard output that input from outside can make
// it repeat (a configuration switched again and again, a dispatched handler that fails on a
// peer's message, the panel's LEDs set by a test command): each kind a burst a minute. Made
// once and never destroyed.
PeriodicTrace& outputTrace();
// Prints `line` on outputTrace(), of kind `kind` (empty: the call's place in the code).
void traceOutput(const std::string& line, const TraceKind& kind = "");
// The parts written one after the other, as a stream writes them: a line for traceOutput.
template <class... Parts>
std::string joined(const Parts&... parts)
{
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

} // namespace Vorn
