// The device of a unit that speaks the control-network protocol. With a controller
// attached it forwards local changes of proxy objects' state variables to their remote
// nodes and subscribes to remote state variables while local callbacks watch them; without
// one it is a plain device.
#pragma once

#include "framework/objects/Device.h"

class ZynBusController;

class ZynbusDevice : public Vorn::Device {
public:
    ZynbusDevice(unsigned int deviceId, unsigned short nodeAddress, unsigned short nodeSecond,
                 const Vorn::ZynString& name);
    ~ZynbusDevice() override;

    void setController(ZynBusController* controller) { this->controller = controller; }
    ZynBusController* getController() const { return controller; }

    void onSvChange(Vorn::VD& vd, Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                    const Vorn::GlobalAddress& origin) override;
    void onCallbackChange(Vorn::VD& vd, Vorn::ZynObject& object, Vorn::ObjectCallback* callback, bool enabled,
                          unsigned int count) override;

private:
    ZynBusController* controller = nullptr;
};
