#include "network/messages/PeriodicTrace.h"

#include "network/messages/NetworkException.h"

namespace zynbuslibrary {

constexpr std::size_t PeriodicTrace::MAX_KINDS;

bool PeriodicTrace::trace(const std::string& kind, const std::string& line, Clock::time_point now)
{
    unsigned int since = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto printed = _printed.find(kind);
        // A time before the last line (another clock's) does not hold a line back.
        if (printed != _printed.end() && now >= printed->second.at && now - printed->second.at < _period) {
            ++printed->second.since;
            return false;
        }
        if (printed == _printed.end()) {
            if (_printed.size() >= MAX_KINDS) {
                for (auto it = _printed.begin(); it != _printed.end();)
                    it = now - it->second.at >= _period ? _printed.erase(it) : std::next(it);
                if (_printed.size() >= MAX_KINDS)
                    _printed.clear();
            }
            printed = _printed.emplace(kind, Printed()).first;
        }
        since = printed->second.since;
        printed->second.at = now;
        printed->second.since = 0;
    }
    if (since == 0)
        debugTrace("%s\n", line.c_str());
    else
        debugTrace("%s (%u more since the last line)\n", line.c_str(), since);
    return true;
}

void PeriodicTrace::forget()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _printed.clear();
}

} // namespace zynbuslibrary
