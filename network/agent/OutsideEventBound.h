// Which of the events that messages from outside the unit can make it log reach the flash.
// A peer can make them without end (a request naming a state variable that does not exist,
// each time another; a configuration switch asked for again and again) and of several ids at
// once, so they share one bound whatever their category and id: BURST of them at once, then
// one more each refill period, the rest counted. Over any WINDOW they take at most a quarter
// of the log's room, so the unit's own entries (boots, faults) of the last two days are never
// pushed out of the ring by them, however long a flood lasts. Fed times only; owns nothing.
#pragma once

#include <chrono>

class OutsideEventBound {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr unsigned int BURST = 10;
    static constexpr std::chrono::hours WINDOW { 48 };

    // For a log of `room` entries.
    explicit OutsideEventBound(unsigned int room);

    // Whether the event that happens at `now` is stored. When it is, `heldBefore` gets the
    // number held back since the last one stored.
    bool admit(Clock::time_point now, unsigned long& heldBefore);

    // The most stored within any WINDOW: a quarter of the room.
    unsigned int share() const { return limit; }
    // The time after which one more may be stored.
    Clock::duration refill() const { return every; }
    // All held back so far.
    unsigned long held() const { return heldTotal; }

private:
    unsigned int limit;
    Clock::duration every;
    bool started = false;
    unsigned int tokens = BURST;
    Clock::time_point refilled {};
    unsigned long heldSince = 0;
    unsigned long heldTotal = 0;
};
