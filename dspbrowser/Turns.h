#pragma once
// Turns at a DSP between the unit's own work (the main thread's blocks and switches, the
// driver's mute and rate, the manufacturing test) and the clients of the DSP command servers,
// who may send lines as fast as they are answered. A client's line takes the DSP only within
// a bounded share of the time while the unit's own work wants it, and gets its turns in
// between; a caller that alone wants the DSP takes it at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace dspbrowser {

// Marks the calling thread, for the scope's life, as one that works for a client from
// outside the unit (a DSP command server's connection): its turns are the outside share.
class OutsideCaller {
public:
    OutsideCaller();
    ~OutsideCaller();
    OutsideCaller(const OutsideCaller&) = delete;
    OutsideCaller& operator=(const OutsideCaller&) = delete;

    // Whether the calling thread is within such a scope.
    static bool here();
};

// Which waiting caller takes the DSP next. Owns no lock and reads no clock: it is told the
// times of the turns and asked at a time.
class TurnShare {
public:
    using Clock = std::chrono::steady_clock;
    enum class Next { None, Own, Outside };

    // The outside callers together hold the DSP for at most SHARE of any WINDOW while the
    // unit's own work wants it (a turn already begun runs to its end).
    static constexpr Clock::duration WINDOW = std::chrono::milliseconds(200);
    static constexpr Clock::duration SHARE = std::chrono::milliseconds(50);
    // The unit's own work wants the DSP while one of its callers waits, and for this long
    // after its last turn: its next request follows within it (a switch's thousands of sets
    // one after the other).
    static constexpr Clock::duration FOLLOW_ON = std::chrono::milliseconds(5);

    // Who goes at `now`, with the DSP free and these callers waiting: an outside caller while
    // the unit's own work does not want the DSP or the outside share of the last WINDOW is
    // not spent, else the unit's own caller; None when only outside callers wait and must
    // wait on (until `retryAt`).
    Next next(Clock::time_point now, bool ownWaiting, bool outsideWaiting) const;
    // Whether an outside turn begun at `turnStart` is to end at `now`, its exchange given up
    // (one the DSP does not answer): the unit's own work waits and the outside share is spent.
    bool outsideGivesWay(Clock::time_point now, Clock::time_point turnStart, bool ownWaiting) const;
    // When an outside caller held off by next() is to be asked about again.
    Clock::time_point retryAt(Clock::time_point now) const;
    // A turn that held the DSP from `from` to `to`.
    void held(bool outside, Clock::time_point from, Clock::time_point to);
    // The outside callers' time within the WINDOW that ends at `now`.
    Clock::duration outsideWithin(Clock::time_point now) const;

private:
    // The outside turns that end within the last WINDOW, oldest first.
    std::deque<std::pair<Clock::time_point, Clock::time_point>> _outside;
    Clock::time_point _ownEnded;
    bool _ownSeen = false;
};

// A lock taken in turns as TurnShare says: recursive for the thread that holds it, first come
// first served within each kind of caller. Usable with std::lock_guard.
class TurnGate {
public:
    TurnGate() = default;
    TurnGate(const TurnGate&) = delete;
    TurnGate& operator=(const TurnGate&) = delete;

    void lock();
    void unlock();
    // For the holder: whether its turn is an outside one that is to end now
    // (TurnShare::outsideGivesWay).
    bool mustGiveWay();
    // For the holder: ends its turn, however deep it holds the gate, and takes the gate back
    // (as deep) at its next turn, first among the callers of its kind.
    void giveWay();

private:
    struct Waiter {
        std::thread::id thread;
        bool granted = false;
        // Woken when granted, or when the gate is let go with outside callers held off.
        std::condition_variable turn;
    };
    // Hands the free gate to the caller next() names; under _mutex. `freed`: the holder has
    // just let it go.
    void handOn(TurnShare::Clock::time_point now, bool freed = false);
    // Waits, queued, until `waiter` is granted the gate; under _mutex.
    void waitTurn(std::unique_lock<std::mutex>& guard, Waiter& waiter);
    // The holder lets the gate go; under _mutex.
    void release(TurnShare::Clock::time_point now);

    std::mutex _mutex;
    std::deque<Waiter*> _own;
    std::deque<Waiter*> _outside;
    bool _held = false;
    bool _heldOutside = false;
    std::thread::id _holder;
    std::size_t _depth = 0;
    TurnShare::Clock::time_point _since;
    TurnShare _share;
};

}
