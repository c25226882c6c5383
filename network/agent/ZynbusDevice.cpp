#include "network/agent/ZynbusDevice.h"

#include "framework/objects/ObjectCallback.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynInterface.h"
#include "framework/objects/ZynObject.h"
#include "network/agent/ZynBusController.h"

ZynbusDevice::ZynbusDevice(unsigned int deviceId, unsigned short nodeAddress, unsigned short nodeSecond,
                           const Vorn::ZynString& name)
    : Vorn::Device(deviceId, nodeAddress, nodeSecond, name)
{
}

ZynbusDevice::~ZynbusDevice() = default;

void ZynbusDevice::onSvChange(Vorn::VD& vd, Vorn::ZynObject& object, Vorn::SVBase& sv, bool changed,
                              const Vorn::GlobalAddress& origin)
{
    Vorn::Device::onSvChange(vd, object, sv, changed, origin);
    // A change that came from a peer is never echoed back.
    if (origin.getProtocol() == 0 || !controller || !controller->isZynBusStarted())
        return;
    Vorn::NetObjectAddress address;
    object.getNetAddress(address);
    controller->sendSVSet(address, sv.getId(), sv.getValueAsZynValue(Vorn::Admin, false));
}

void ZynbusDevice::onCallbackChange(Vorn::VD&, Vorn::ZynObject& object, Vorn::ObjectCallback* callback, bool enabled,
                                    unsigned int count)
{
    if (!controller)
        return;
    Vorn::NetObjectAddress remote;
    object.getNetAddress(remote);
    const unsigned short node = remote.device;
    if (callback->getType() == 1) {
        const Vorn::LocalSVAddress address(object.getLocalAddress().vd, object.getLocalAddress().object,
                                           callback->getSVId());
        Vorn::SVBase* sv = object.findSV(callback->getSVId(), Vorn::Admin);
        const bool sensor = sv->isSensor();
        if (!enabled && count == 0) {
            if (sensor)
                controller->markSensorSvForUnsubscribe(node, address);
            else
                controller->svUnSubscribe(node, address, true);
        }
        if (enabled && count == 1) {
            const bool percent = getZynInterface() && getZynInterface()->getSvClassId(address, Vorn::Admin) == 1514;
            controller->svSubscribe(node, address, percent, sensor ? 100 : 0, false);
        }
        if (sensor && enabled && count != 0)
            controller->markSensorSvAsActive(node, address);
        return;
    }
    if (!enabled && count == 0)
        controller->objectUnSubscribeAll(node, remote.vd, remote.object);
    if (enabled && count == 1)
        controller->objectSubscribeAll(node, remote.vd, remote.object, true, false, false);
}
