#pragma once
// The device manager's 50 ms heartbeat: on the dispatcher's thread it ticks the front-panel
// controller, and once the boot is complete the DSP clients and the device.
#include "framework/core/Dispatcher.h"

class VantleManager;

class TickTimer : public Vorn::DispatchTimer {
public:
    TickTimer(VantleManager* manager, boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher,
              unsigned int periodMs);
    void onTimeout() override;

private:
    VantleManager* manager;
};
