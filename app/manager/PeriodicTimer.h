#pragma once
// A dispatch timer that runs a function every period on the dispatcher's thread (the
// device manager's 50 ms tick, the LED manager's 400 ms meter refresh).
#include "framework/core/Dispatcher.h"

#include <functional>
#include <utility>

class PeriodicTimer : public Vorn::DispatchTimer {
public:
    PeriodicTimer(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher, unsigned int periodMs,
                  std::function<void()> tick)
        : Vorn::DispatchTimer(io, dispatcher, periodMs)
        , tick(std::move(tick))
    {
    }
    void onTimeout() override { tick(); }

private:
    std::function<void()> tick;
};
