#include "framework/core/PeriodicTrace.h"

#include "platform/core/QuickEnd.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Vorn {

constexpr std::size_t PeriodicTrace::MAX_KINDS;
constexpr std::size_t PeriodicTrace::MAX_LINE_BYTES;
constexpr unsigned int PeriodicTrace::BURST;
constexpr std::size_t PeriodicTrace::TOTAL_BYTES;

namespace {

// Every trace of the process, for flushAll(). Never destroyed: traces that are static objects
// leave it as they go, in whatever order.
struct Registry {
    std::mutex mutex;
    std::vector<PeriodicTrace*> traces;
};

// Set while flushAll() runs, by the holder of the registry's lock: lines wait to be recorded
// until it is done, so that the traces it waits for are let go at once, however many threads
// trace without pause. They wait on that lock, asleep: a thread of a higher priority that
// traces gives the processor to the flushing one, whatever their priorities.
std::atomic<int> flushing { 0 };

Registry& registry()
{
    static Registry* traces = new Registry;
    return *traces;
}

void flushAtExit()
{
    // What stdio still holds goes first, so the lines stay in order.
    std::fflush(nullptr);
    PeriodicTrace::flushAll();
}

// At an end that skips the exit handlers; stdio is flushed by whoever ends the process.
void flushAtEnd()
{
    PeriodicTrace::flushAll();
}

// Writes with the system call alone, taking no memory, so that a signal handler may call it.
void writeRaw(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// counted() of a line held back (its count is not 0), without taking memory.
void writeCounted(int fd, const std::string& line, unsigned int since, bool overflow)
{
    writeRaw(fd, line.data(), line.size());
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + since % 10);
        since /= 10;
    } while (since != 0 && count < sizeof digits);
    char text[sizeof digits + 2] = { ' ', '(' };
    std::size_t length = 2;
    while (count > 0)
        text[length++] = digits[--count];
    writeRaw(fd, text, length);
    const char* tail = overflow ? " more of other kinds since the last line)\n" : " more since the last line)\n";
    writeRaw(fd, tail, std::strlen(tail));
}

std::string counted(const std::string& line, unsigned int since, bool overflow)
{
    if (since == 0)
        return line + "\n";
    return line + (overflow ? " (" + std::to_string(since) + " more of other kinds since the last line)\n"
                            : " (" + std::to_string(since) + " more since the last line)\n");
}

} // namespace

PeriodicTrace::PeriodicTrace(std::chrono::milliseconds period, std::FILE* out, unsigned int burst,
                             std::size_t totalBytes)
    : _period(period), _out(out), _burst(burst == 0 ? 1 : burst), _totalBytes(totalBytes)
{
    static const bool registered = (std::atexit(flushAtExit), platform::addQuickEndHook(flushAtEnd), true);
    (void)registered;
    Registry& traces = registry();
    std::lock_guard<std::mutex> lock(traces.mutex);
    traces.traces.push_back(this);
}

PeriodicTrace::~PeriodicTrace()
{
    {
        Registry& traces = registry();
        std::lock_guard<std::mutex> lock(traces.mutex);
        traces.traces.erase(std::remove(traces.traces.begin(), traces.traces.end(), this), traces.traces.end());
    }
    flushHeld();
}

std::string PeriodicTrace::kindAt(const char* file, int line)
{
    return std::string(file ? file : "") + ":" + std::to_string(line);
}

TraceKind::TraceKind(const char* name, const char* file, int line)
    : _text(name && *name ? std::string(name) : PeriodicTrace::kindAt(file, line))
{
}

TraceKind::TraceKind(const std::string& name, const char* file, int line)
    : _text(name.empty() ? PeriodicTrace::kindAt(file, line) : name)
{
}

std::string PeriodicTrace::cut(const std::string& line)
{
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    if (length <= MAX_LINE_BYTES)
        return line.substr(0, length);
    std::size_t kept = MAX_LINE_BYTES;
    // Not inside a character of several bytes.
    while (kept > 0 && (static_cast<unsigned char>(line[kept]) & 0xC0) == 0x80)
        --kept;
    return line.substr(0, kept) + "... (" + std::to_string(length) + " bytes)";
}

// Whether a line of this kind is printed at `now` (the kind has not printed `burst` lines in
// the period begun with the first of them); counts it when not.
bool PeriodicTrace::due(Printed& printed, Clock::time_point now, unsigned int burst) const
{
    if (now - printed.at >= _period) {
        printed.at = now;
        printed.shown = 0;
    }
    if (printed.shown >= burst) {
        ++printed.since;
        return false;
    }
    ++printed.shown;
    return true;
}

bool PeriodicTrace::quiet(const Printed& printed, Clock::time_point now) const
{
    return now - printed.last > _period;
}

bool PeriodicTrace::spend(const std::string& text, Clock::time_point now)
{
    while (!_spentAt.empty() && now - _spentAt.front().first >= _period) {
        _spent -= _spentAt.front().second;
        _spentAt.pop_front();
    }
    if (_spent + text.size() > _totalBytes)
        return false;
    _spent += text.size();
    if (!_spentAt.empty() && _spentAt.back().first == now)
        _spentAt.back().second += text.size();
    else
        _spentAt.emplace_back(now, text.size());
    return true;
}

void PeriodicTrace::toOverflow(const Printed& kind, Clock::time_point now)
{
    if (!_overflowUsed) {
        _overflowUsed = true;
        _overflow.at = now;
        _overflow.shown = 0;
    }
    _overflow.last = now;
    _overflow.since += kind.since;
    _overflow.held = kind.held;
}

void PeriodicTrace::letQuietKindsGo(Clock::time_point now, std::string& out)
{
    for (auto it = _printed.begin(); it != _printed.end();) {
        if (!quiet(it->second, now)) {
            ++it;
            continue;
        }
        if (it->second.since > 0) {
            const std::string line = counted(it->second.held, it->second.since, false);
            if (spend(line, now))
                out += line;
            else
                toOverflow(it->second, now);
        }
        it = _printed.erase(it);
    }
    if (_overflowUsed && _overflow.since > 0 && quiet(_overflow, now)) {
        out += counted(_overflow.held, _overflow.since, true);
        _overflow.since = 0;
    }
}

bool PeriodicTrace::trace(const std::string& kind, const std::string& line, Clock::time_point now)
{
    return record(kind, line, &now);
}

bool PeriodicTrace::trace(const std::string& kind, const std::string& line)
{
    return record(kind, line, nullptr);
}

bool PeriodicTrace::record(const std::string& kind, const std::string& line, const Clock::time_point* given)
{
    while (flushing.load(std::memory_order_acquire) > 0) {
        std::lock_guard<std::mutex> waitForTheEnd(registry().mutex);
    }
    std::string out;
    bool printed = false;
    {
        std::lock_guard<std::timed_mutex> lock(_mutex);
        // The time is read, or made no older than the latest, under the lock that orders the
        // lines: a thread that read its time before another's line does not find its kind
        // quiet, nor its period over.
        Clock::time_point now = given ? *given : Clock::now();
        if (_timed && now < _latest)
            now = _latest;
        _latest = now;
        _timed = true;
        // Quiet kinds go a tenth of a period after the last look at the latest, and at once
        // when a new kind finds every place taken.
        auto found = _printed.find(kind);
        if (!_swept || now - _lastSweep >= _period / 10 || (found == _printed.end() && _printed.size() >= MAX_KINDS)) {
            _swept = true;
            _lastSweep = now;
            letQuietKindsGo(now, out);
            found = _printed.find(kind);
        }
        Printed* entry = nullptr;
        bool overflow = false;
        if (found != _printed.end()) {
            entry = &found->second;
        } else if (_printed.size() < MAX_KINDS) {
            entry = &_printed.emplace(kind, Printed()).first->second;
            entry->at = now;
            // The first line of a kind with room again carries what the overflow held back.
            if (_overflowUsed && _overflow.since > 0 && now - _overflow.at >= _period) {
                overflow = true;
                entry->since = _overflow.since;
                _overflow.since = 0;
                _overflow.at = now;
                _overflow.shown = 1;
            }
        } else {
            overflow = true;
            entry = &_overflow;
            if (!_overflowUsed) {
                _overflowUsed = true;
                entry->at = now;
                entry->shown = 0;
            }
        }
        entry->last = now;
        // The kinds past the bound share one line a period, outside the trace's total.
        const bool shared = entry == &_overflow;
        if (due(*entry, now, shared ? 1 : _burst)) {
            std::string text = counted(cut(line), entry->since, overflow);
            if (shared || spend(text, now)) {
                out += text;
                entry->since = 0;
                entry->held.clear();
                printed = true;
            } else {
                // Past the trace's total: held back as a line of its kind past its burst.
                --entry->shown;
                ++entry->since;
                entry->held = cut(line);
            }
        } else {
            entry->held = cut(line);
        }
    }
    if (!out.empty())
        print(out);
    return printed;
}

void PeriodicTrace::print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), _out);
    // One finished line per event: it reaches a pipe or log file as it happens.
    std::fflush(_out);
}

void PeriodicTrace::forget()
{
    std::lock_guard<std::timed_mutex> lock(_mutex);
    _printed.clear();
    _overflowUsed = false;
    _overflow = Printed();
    _swept = false;
    _timed = false;
    _spentAt.clear();
    _spent = 0;
}

void PeriodicTrace::flushHeld()
{
    std::string out;
    {
        std::lock_guard<std::timed_mutex> lock(_mutex);
        for (auto& entry : _printed) {
            if (entry.second.since == 0)
                continue;
            out += counted(entry.second.held, entry.second.since, false);
            entry.second.since = 0;
        }
        if (_overflowUsed && _overflow.since > 0) {
            out += counted(_overflow.held, _overflow.since, true);
            _overflow.since = 0;
        }
    }
    if (!out.empty())
        print(out);
}

namespace {

// Takes the lock within the time, asking again every 100 us (a plain try_lock: a timed wait
// on the clock the library picks is not seen by every race checker).
bool lockWithin(std::unique_lock<std::timed_mutex>& lock, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        const timespec pause { 0, 100000 };
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

}

void PeriodicTrace::flushAll()
{
    Registry& traces = registry();
    std::unique_lock<std::mutex> lock(traces.mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    flushing.fetch_add(1, std::memory_order_acq_rel);
    struct Done {
        ~Done() { flushing.fetch_sub(1, std::memory_order_acq_rel); }
    } done;
    // Called from a signal handler too: nothing here takes memory, the lines are written as
    // they stand.
    for (PeriodicTrace* trace : traces.traces) {
        // A line is recorded under the lock in microseconds, and no new one begins meanwhile:
        // a trace busy on another thread is waited for. Not for ever: a thread stopped with
        // the lock held (the signal landed on it) would never let it go.
        std::unique_lock<std::timed_mutex> held(trace->_mutex, std::defer_lock);
        if (!lockWithin(held, std::chrono::seconds(1)))
            continue;
        const int fd = ::fileno(trace->_out);
        for (auto& entry : trace->_printed) {
            if (entry.second.since == 0)
                continue;
            writeCounted(fd, entry.second.held, entry.second.since, false);
            entry.second.since = 0;
        }
        if (trace->_overflowUsed && trace->_overflow.since > 0) {
            writeCounted(fd, trace->_overflow.held, trace->_overflow.since, true);
            trace->_overflow.since = 0;
        }
    }
}

PeriodicTrace& outputTrace()
{
    static PeriodicTrace* trace = new PeriodicTrace(std::chrono::minutes(1));
    return *trace;
}

void traceOutput(const std::string& line, const TraceKind& kind)
{
    outputTrace().trace(kind.text(), line);
}

} // namespace Vorn
