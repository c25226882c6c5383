#include "network/agent/OutsideEventBound.h"

#include <algorithm>

constexpr unsigned int OutsideEventBound::BURST;
constexpr std::chrono::hours OutsideEventBound::WINDOW;

OutsideEventBound::OutsideEventBound(unsigned int room)
    : limit(std::max(room / 4, BURST + 2)),
      // BURST at once and one more each period: within any WINDOW at most BURST, plus one a
      // period, plus one for a window that begins just before a refill.
      every(std::chrono::duration_cast<Clock::duration>(WINDOW) / (limit - BURST - 1))
{
}

bool OutsideEventBound::admit(Clock::time_point now, unsigned long& heldBefore)
{
    if (!started) {
        started = true;
        refilled = now;
    }
    if (now > refilled) {
        const auto periods = (now - refilled) / every;
        if (periods > 0) {
            tokens = static_cast<unsigned int>(std::min<long long>(BURST, tokens + static_cast<long long>(periods)));
            refilled += periods * every;
        }
    }
    // A full bucket gains nothing by waiting: its next period begins with the next one taken.
    if (tokens == BURST)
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
