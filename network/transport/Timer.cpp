#include "network/transport/Timer.h"

#include <algorithm>
#include <vector>

namespace zynbuslibrary {

Timer::Timer(io_service& ioService) : _timer(ioService), _shared(std::make_shared<Shared>())
{
    _shared->owner = this;
}

Timer::~Timer()
{
    std::lock_guard<std::recursive_mutex> guard(_shared->lock);
    _shared->owner = nullptr;
    ++_shared->armed;
    _timer.cancel();
    _shared->sinks.clear();
}

void Timer::subscribe(TimerEventSink* sink)
{
    std::lock_guard<std::recursive_mutex> guard(_shared->lock);
    _shared->sinks.push_back(sink);
}

void Timer::unsubscribe(TimerEventSink* sink)
{
    std::lock_guard<std::recursive_mutex> guard(_shared->lock);
    auto it = std::find(_shared->sinks.begin(), _shared->sinks.end(), sink);
    if (it != _shared->sinks.end())
        _shared->sinks.erase(it);
}

void Timer::wait(unsigned int periodMs)
{
    std::lock_guard<std::recursive_mutex> guard(_shared->lock);
    arm(periodMs);
}

void Timer::cancel()
{
    std::lock_guard<std::recursive_mutex> guard(_shared->lock);
    ++_shared->armed;
    _timer.cancel();
}

void Timer::arm(unsigned int periodMs)
{
    const unsigned long armed = ++_shared->armed;
    _timer.expires_after(std::chrono::nanoseconds(static_cast<long long>(periodMs) * 1000000LL));
    std::shared_ptr<Shared> shared = _shared;
    _timer.async_wait([shared, armed, periodMs](const boost::system::error_code& error) {
        expired(shared, armed, periodMs, error);
    });
}

void Timer::expired(const std::shared_ptr<Shared>& shared, unsigned long armed, unsigned int periodMs,
                    const boost::system::error_code& error)
{
    std::lock_guard<std::recursive_mutex> guard(shared->lock);
    if (!shared->owner || armed != shared->armed || error == boost::asio::error::operation_aborted)
        return;
    Timer& timer = *shared->owner;
    timer.arm(periodMs);
    // A sink may subscribe or unsubscribe sinks, or destroy the timer, during its call: the
    // round goes through the sinks it started with that are still subscribed.
    const std::vector<TimerEventSink*> round(shared->sinks.begin(), shared->sinks.end());
    for (size_t i = 0; i < round.size() && shared->owner; ++i) {
        const size_t before = static_cast<size_t>(std::count(round.begin(), round.begin() + i, round[i]));
        if (static_cast<size_t>(std::count(shared->sinks.begin(), shared->sinks.end(), round[i])) > before)
            round[i]->onTimeout(timer);
    }
}

} // namespace zynbuslibrary
