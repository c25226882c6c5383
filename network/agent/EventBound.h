// How many of a stream of events that someone outside the unit can make without end reach
// the flash: `burst` at once, then one more each `every`, the rest held back and counted.
// Fed times only; owns nothing.
#pragma once

#include <chrono>

class EventBound {
public:
    using Clock = std::chrono::steady_clock;

    EventBound(unsigned int burst, Clock::duration every);

    // Whether the event that happens at `now` is stored. When it is, `heldBefore` gets the
    // number held back since the last one stored.
    bool admit(Clock::time_point now, unsigned long& heldBefore);

    unsigned int burst() const { return limit; }
    // The time after which one more may be stored.
    Clock::duration refill() const { return every; }
    // All held back so far.
    unsigned long held() const { return heldTotal; }

private:
    unsigned int limit;
    Clock::duration every;
    bool started = false;
    unsigned int tokens;
    Clock::time_point refilled {};
    unsigned long heldSince = 0;
    unsigned long heldTotal = 0;
};
