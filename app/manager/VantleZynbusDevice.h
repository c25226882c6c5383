#pragma once
// The unit's device object: the device that holds the node, with the product's answers to
// the four device-level requests of control-network peers: locate, reset, store and
// recall.
//
// A timed locate ends on the main thread: its timer runs on the shared I/O service and
// posts the end to the main dispatcher; a later request replaces a pending end.
#include "network/agent/ZynbusDevice.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace Vorn {
class DispatcherBase;
}

class VantleZynbusDevice : public ZynbusDevice {
public:
    static constexpr unsigned int kLocateOn = 0xFFFF;

    VantleZynbusDevice(unsigned int deviceId, unsigned short nodeAddress, unsigned short value,
                       const Vorn::ZynString& name);
    ~VantleZynbusDevice() override;

    // Where timed locates run: the shared I/O service and the main dispatcher. Without
    // them a timed locate stays on until switched off.
    void setTimerContext(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher);

    // Milliseconds: 0 off, 0xFFFF on until switched off, else on for that long.
    void doLocate(unsigned int time) override;
    void doReset() override;
    void storeAction(unsigned short number, Vorn::LocalAction::LOCAL_ACTION_TYPE type) override;
    void recallAction(unsigned short number, Vorn::LocalAction::LOCAL_ACTION_TYPE type) override;

private:
    void setLocate(bool on);
    void storeScene(unsigned short number);
    void recallScene(unsigned short number);
    void storeVenue(unsigned short number);
    void recallVenue(unsigned short number);
    void setPresetControl(const char* control, unsigned short number);

    struct LocateTimer;
    std::shared_ptr<LocateTimer> locateTimer;
};
