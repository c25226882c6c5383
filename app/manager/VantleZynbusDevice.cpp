#include "app/manager/VantleZynbusDevice.h"

#include "framework/core/Address.h"
#include "framework/core/Dispatcher.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/objects/VenueTable.h"
#include "platform/process/Commands.h"

#include <csignal>
#include <iostream>
#include <mutex>
#include <vector>

using Vorn::Admin;

// Shared with the pending wait, so that a wait completing after the device is gone finds
// it marked dead.
struct VantleZynbusDevice::LocateTimer {
    explicit LocateTimer(boost::asio::io_context& io)
        : timer(io)
    {
    }
    boost::asio::steady_timer timer;
    Vorn::DispatcherBase* dispatcher = nullptr;
    std::mutex mutex;
    bool alive = true;
    // Counts the timed requests: only the newest one's end turns locate off.
    unsigned long generation = 0;
};

VantleZynbusDevice::VantleZynbusDevice(unsigned int deviceId, unsigned short nodeAddress, unsigned short value,
                                       const Vorn::ZynString& name)
    : ZynbusDevice(deviceId, nodeAddress, value, name)
{
    std::signal(SIGPIPE, SIG_IGN);
}

VantleZynbusDevice::~VantleZynbusDevice()
{
    if (locateTimer) {
        std::lock_guard<std::mutex> lock(locateTimer->mutex);
        locateTimer->alive = false;
        locateTimer->timer.cancel();
        if (locateTimer->dispatcher)
            locateTimer->dispatcher->removeHandlers(this, false);
    }
}

void VantleZynbusDevice::setTimerContext(boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher)
{
    locateTimer = std::make_shared<LocateTimer>(io);
    locateTimer->dispatcher = dispatcher;
}

void VantleZynbusDevice::setLocate(bool on)
{
    Vorn::SVBase* sv = getNode()->findSV(Vorn::LocalSVAddress(0, 0, 1), Admin);
    sv->setValueFromUnits(on ? 1.0 : 0.0, Admin, true);
}

void VantleZynbusDevice::doLocate(unsigned int time)
{
    if (time == kLocateOn) {
        setLocate(true);
        return;
    }
    if (time == 0) {
        setLocate(false);
        return;
    }
    setLocate(true);
    if (!locateTimer)
        return;
    std::shared_ptr<LocateTimer> timer = locateTimer;
    std::lock_guard<std::mutex> lock(timer->mutex);
    const unsigned long generation = ++timer->generation;
    timer->timer.expires_after(std::chrono::milliseconds(time));
    timer->timer.async_wait([this, timer, generation](const boost::system::error_code& error) {
        if (error)
            return;
        std::lock_guard<std::mutex> lock(timer->mutex);
        if (!timer->alive || generation != timer->generation || !timer->dispatcher)
            return;
        timer->dispatcher->postFunction(
            [this, timer, generation] {
                if (generation == timer->generation)
                    setLocate(false);
            },
            this);
    });
}

void VantleZynbusDevice::doReset()
{
    std::cout << "********Reboot**********" << std::endl;
    platform::rebootUnit();
}

void VantleZynbusDevice::storeAction(unsigned short number, Vorn::LocalAction::LOCAL_ACTION_TYPE type)
{
    if (type == Vorn::LocalAction::VENUE)
        storeVenue(number);
    else
        storeScene(number);
}

void VantleZynbusDevice::recallAction(unsigned short number, Vorn::LocalAction::LOCAL_ACTION_TYPE type)
{
    if (type == Vorn::LocalAction::VENUE)
        recallVenue(number);
    else
        recallScene(number);
}

void VantleZynbusDevice::setPresetControl(const char* control, unsigned short number)
{
    Vorn::VD* vd = getNode()->findVD(0, Admin);
    Vorn::ZynObject* presets = vd->findChildObject("Presets", Admin, true);
    unsigned short id = presets->findSV(control, Admin, true);
    presets->findSV(id, Admin)->setValueFromZynValue(Vorn::ZynValue(number), Admin, true);
}

void VantleZynbusDevice::storeScene(unsigned short number)
{
    setPresetControl("Store", number);
}

void VantleZynbusDevice::recallScene(unsigned short number)
{
    setPresetControl("Recall", number);
}

namespace {

bool isSceneAction(Vorn::LocalAction::LOCAL_ACTION_TYPE type)
{
    return type == Vorn::LocalAction::SVS_ONLY || type == Vorn::LocalAction::SCENE ||
           type == Vorn::LocalAction::SNAPSHOT || type == Vorn::LocalAction::PRESET;
}

// The local recall id of every scene action of a venue, in table order.
std::vector<unsigned short> venueScenes(Vorn::Node* node, unsigned short number)
{
    std::vector<unsigned short> scenes;
    const std::vector<Vorn::LocalAction>* actions = node->getVenueTable().getLocalActions(static_cast<short>(number));
    if (actions)
        for (const Vorn::LocalAction& action : *actions)
            if (isSceneAction(action.action))
                scenes.push_back(action.localRecallId);
    return scenes;
}

}

void VantleZynbusDevice::storeVenue(unsigned short number)
{
    for (unsigned short scene : venueScenes(getNode(), number))
        storeScene(scene);
}

void VantleZynbusDevice::recallVenue(unsigned short number)
{
    for (unsigned short scene : venueScenes(getNode(), number))
        recallScene(scene);
}
