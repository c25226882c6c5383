#include "network/transport/Timer.h"

#include <algorithm>

namespace zynbuslibrary {

Timer::Timer(io_service& ioService) : _ioService(ioService), _timer(ioService), _alive(std::make_shared<bool>(true))
{
}

Timer::~Timer()
{
    *_alive = false;
    _timer.cancel();
    _alive.reset();
    _sinks.clear();
}

void Timer::subscribe(TimerEventSink* sink)
{
    _sinks.push_back(sink);
}

void Timer::unsubscribe(TimerEventSink* sink)
{
    auto it = std::find(_sinks.begin(), _sinks.end(), sink);
    if (it != _sinks.end())
        _sinks.erase(it);
}

void Timer::wait(unsigned int periodMs)
{
    _timer.expires_after(std::chrono::nanoseconds(static_cast<long long>(periodMs) * 1000000LL));
    std::shared_ptr<bool> alive = _alive;
    _timer.async_wait([this, periodMs, alive](const boost::system::error_code& error) {
        if (*alive) // the object may be gone
            onTimeout(error, periodMs, alive);
    });
}

void Timer::cancel()
{
    _timer.cancel();
}

void Timer::onTimeout(const boost::system::error_code& error, unsigned int periodMs,
                      const std::shared_ptr<bool>& alive)
{
    if (!*alive)
        return;
    if (error == boost::asio::error::operation_aborted)
        return;
    wait(periodMs);
    for (auto it = _sinks.begin(); it != _sinks.end();) {
        TimerEventSink* sink = *it++;
        sink->onTimeout(*this);
    }
}

} // namespace zynbuslibrary
