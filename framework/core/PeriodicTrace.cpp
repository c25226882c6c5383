#include "framework/core/PeriodicTrace.h"

#include <cstdio>
#include <iterator>

namespace Vorn {

constexpr std::size_t PeriodicTrace::MAX_KINDS;

// Whether a line of this kind is printed at `now`; counts it when not.
bool PeriodicTrace::due(Printed& printed, Clock::time_point now) const
{
    // A time before the last line (another clock's) does not hold a line back.
    if (now >= printed.at && now - printed.at < _period) {
        ++printed.since;
        return false;
    }
    return true;
}

void PeriodicTrace::letQuietKindsGo(Clock::time_point now)
{
    for (auto it = _printed.begin(); it != _printed.end();)
        it = it->second.since == 0 && (now < it->second.at || now - it->second.at >= _period) ? _printed.erase(it)
                                                                                               : std::next(it);
}

bool PeriodicTrace::trace(const std::string& kind, const std::string& line, Clock::time_point now)
{
    unsigned int since = 0;
    bool overflow = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto printed = _printed.find(kind);
        if (printed == _printed.end() && _printed.size() >= MAX_KINDS)
            letQuietKindsGo(now);
        Printed* entry = nullptr;
        if (printed != _printed.end()) {
            entry = &printed->second;
        } else if (_printed.size() < MAX_KINDS) {
            entry = &_printed.emplace(kind, Printed()).first->second;
            entry->at = now - _period;
            // The first line of a kind with room again carries what the overflow held back.
            if (_overflowUsed && _overflow.since > 0 && !(now >= _overflow.at && now - _overflow.at < _period)) {
                overflow = true;
                entry->since = _overflow.since;
                _overflow.since = 0;
                _overflow.at = now;
            }
        } else {
            overflow = true;
            entry = &_overflow;
            if (!_overflowUsed) {
                _overflowUsed = true;
                entry->at = now - _period;
            }
        }
        if (!due(*entry, now))
            return false;
        since = entry->since;
        entry->at = now;
        entry->since = 0;
    }
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    const int shown = static_cast<int>(length);
    if (since == 0)
        std::fprintf(_out, "%.*s\n", shown, line.c_str());
    else if (overflow)
        std::fprintf(_out, "%.*s (%u more of other kinds since the last line)\n", shown, line.c_str(), since);
    else
        std::fprintf(_out, "%.*s (%u more since the last line)\n", shown, line.c_str(), since);
    // One finished line per event: it reaches a pipe or log file as it happens.
    std::fflush(_out);
    return true;
}

void PeriodicTrace::forget()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _printed.clear();
    _overflowUsed = false;
    _overflow = Printed();
}

} // namespace Vorn
