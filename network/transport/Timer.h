// The library's periodic timer: once armed it expires every period, re-arms itself and
// calls its sinks. It may be created, armed, cancelled and destroyed on any thread while
// the I/O service runs its expiries on another: every operation takes the timer's lock,
// which an expiry holds while it calls the sinks, so when unsubscribe(), cancel() or the
// destructor returns no call to the sinks is under way on another thread and none follows.
// A sink may use the timer, or destroy it, from inside its own call.
#pragma once

#include "network/transport/LibraryClock.h"

#include <list>
#include <memory>
#include <mutex>

namespace zynbuslibrary {

class Timer;

class TimerEventSink {
public:
    virtual void onTimeout(const Timer& timer) = 0;

protected:
    ~TimerEventSink() = default;
};

class Timer {
public:
    explicit Timer(io_service& ioService);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Appends the sink; a sink subscribed twice is called twice per expiry.
    void subscribe(TimerEventSink* sink);
    // Removes the first entry equal to the sink.
    void unsubscribe(TimerEventSink* sink);
    // Arms the timer with the period, replacing a pending wait.
    void wait(unsigned int periodMs);
    // Cancels the pending wait; nothing fires until the next wait().
    void cancel();

    // Kept by the owner: whether it armed the timer. The timer never reads or writes it.
    bool running = false;

private:
    // What an expiry on its way shares with the timer; it outlives a destroyed timer.
    struct Shared {
        std::recursive_mutex lock;
        Timer* owner;            // null once the timer is destroyed
        unsigned long armed = 0; // counts wait() and cancel(): an expiry of an older wait is stale
        std::list<TimerEventSink*> sinks;
    };

    // Under the lock.
    void arm(unsigned int periodMs);
    static void expired(const std::shared_ptr<Shared>& shared, unsigned long armed, unsigned int periodMs,
                        const boost::system::error_code& error);

    LibrarySteadyTimer _timer;
    std::shared_ptr<Shared> _shared;
};

} // namespace zynbuslibrary
