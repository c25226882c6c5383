#include "network/agent/EventBound.h"

#include <algorithm>

EventBound::EventBound(unsigned int burst, Clock::duration every) : limit(burst), every(every), tokens(burst) {}

bool EventBound::admit(Clock::time_point now, unsigned long& heldBefore)
{
    if (!started) {
        started = true;
        refilled = now;
    }
    if (now > refilled) {
        const auto periods = (now - refilled) / every;
        if (periods > 0) {
            tokens = static_cast<unsigned int>(std::min<long long>(limit, tokens + static_cast<long long>(periods)));
            refilled += periods * every;
        }
    }
    // A full bucket gains nothing by waiting: its next period begins with the next one taken.
    if (tokens == limit)
        refilled = std::max(refilled, now);
    if (tokens == 0) {
        ++heldSince;
        ++heldTotal;
        return false;
    }
    --tokens;
    heldBefore = heldSince;
    heldSince = 0;
    return true;
}
