#include "framework/objects/Device.h"

#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynInterface.h"
#include "framework/objects/ZynObjectFactory.h"

#include <algorithm>
#include <set>

namespace Vorn {

namespace {

std::function<SecurityManager*()>& defaultProvider()
{
    static std::function<SecurityManager*()> provider;
    return provider;
}

std::function<bool(SecurityManager*, const ZynString&, unsigned short&)>& userLookup()
{
    static std::function<bool(SecurityManager*, const ZynString&, unsigned short&)> lookup;
    return lookup;
}

}

Device::Device(unsigned int deviceId, unsigned short nodeAddress, unsigned short nodeSecond, const ZynString& name)
    : deviceId(deviceId)
    , name(name)
{
    daFactory = &defaultDAFactory;
    node = new Node(nodeAddress, nodeSecond);
    node->setDevice(this);
    zynInterface = new ZynInterface(*this, nullptr);
}

Device::~Device()
{
    delete zynInterface;
    delete node;
    std::set<DeviceAbstraction*> distinct;
    for (auto& entry : deviceAbstractions)
        if (entry.second)
            distinct.insert(entry.second);
    for (DeviceAbstraction* da : distinct)
        delete da;
    deviceAbstractions.clear();
    listeners.clear();
}

void Device::onSvChange(VD& vd, ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& origin)
{
    for (DeviceListener* listener : listeners)
        listener->onSvChange(*this, vd, object, sv, changed, origin);
}

void Device::onAttributeChange(VD&, ZynObject&, unsigned short, AttributeBase&, const GlobalAddress&) {}
void Device::onSvAttributeChange(VD&, ZynObject&, SVBase&, unsigned short, const GlobalAddress&) {}
void Device::onParameterChange(VD&, ZynObject&, unsigned int, unsigned int, const DAParameterIndex&, DAParameterBase&)
{
}
void Device::onPortChange(VD&, ZynObject&, ZynObjectPort&, const GlobalAddress&) {}
void Device::onCallbackChange(VD&, ZynObject&, ObjectCallback*, bool, unsigned int) {}
void Device::onVenueTableChange() {}

ZynObject* Device::createProcessingObject(unsigned short classId)
{
    return ZynObjectFactory::createProcessingObject(useDumbPOs ? 0 : classId);
}

VD* Device::createVD(unsigned short classId) { return VDFactory::createVD(useDumbPOs ? 0 : classId); }

void Device::doLocate(unsigned int) {}
void Device::doReset() {}
void Device::storeAction(unsigned short, LocalAction::LOCAL_ACTION_TYPE) {}
void Device::recallAction(unsigned short, LocalAction::LOCAL_ACTION_TYPE) {}

void Device::setDeviceAbstractions(const DATable& table, DeviceAbstractionFactory* factory)
{
    deviceAbstractions = table;
    daFactory = factory;
}

DeviceAbstractionFactory* Device::getDeviceAbstractionFactory() const
{
    if (!daFactory)
        throw NoDAFactoryException();
    return daFactory;
}

SecurityManager* Device::getSecurityManager() const
{
    if (securityManager)
        return securityManager;
    return defaultProvider() ? defaultProvider()() : nullptr;
}

void Device::timerTick(unsigned int elapsed) { node->timerTick(elapsed); }

void Device::addListener(DeviceListener* listener)
{
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void Device::removeListener(DeviceListener* listener) { listeners.remove(listener); }

bool Device::findUser(const ZynString& userName, unsigned short& userId) const
{
    if (!userLookup())
        return false;
    return userLookup()(getSecurityManager(), userName, userId);
}

void Device::setDefaultSecurityManagerProvider(std::function<SecurityManager*()> provider)
{
    defaultProvider() = std::move(provider);
}

void Device::setUserLookup(std::function<bool(SecurityManager*, const ZynString&, unsigned short&)> lookup)
{
    userLookup() = std::move(lookup);
}

}
