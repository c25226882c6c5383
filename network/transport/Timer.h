// The library's periodic timer: once armed it expires every period, re-arms itself and
// calls its sinks. It may be destroyed while an expiry is on its way.
#pragma once

#include "network/transport/LibraryClock.h"

#include <list>
#include <memory>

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
    void onTimeout(const boost::system::error_code& error, unsigned int periodMs,
                   const std::shared_ptr<bool>& alive);

    io_service& _ioService;
    LibrarySteadyTimer _timer;
    std::list<TimerEventSink*> _sinks;
    std::shared_ptr<bool> _alive;
};

} // namespace zynbuslibrary
