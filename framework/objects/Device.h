#pragma once
// The root of one unit's object model: the node, the façade, the device-abstraction
// factory and table, scenes, listeners and the change hooks.
#include "framework/core/Address.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/Scene.h"
#include "framework/objects/VenueTable.h"

#include <functional>
#include <list>
#include <map>

namespace Vorn {

class AttributeBase;
class DAParameterBase;
class DeviceAbstraction;
class Node;
class ObjectCallback;
class SecurityManager;
class SVBase;
class VD;
class ZynInterface;
class ZynObject;
class ZynObjectPort;

class Device;

class DeviceListener {
public:
    virtual void onSvChange(Device& device, VD& vd, ZynObject& object, SVBase& sv, bool changed,
                            const GlobalAddress& origin) = 0;

protected:
    ~DeviceListener() = default;
};

struct LocalDeviceAbstractionAddressLess {
    bool operator()(const LocalDeviceAbstractionAddress& a, const LocalDeviceAbstractionAddress& b) const
    {
        return a < b;
    }
};

class Device {
public:
    using DATable = std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>;

    Device(unsigned int deviceId, unsigned short nodeAddress, unsigned short nodeSecond, const ZynString& name);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    virtual ~Device();
    virtual void onSvChange(VD& vd, ZynObject& object, SVBase& sv, bool changed, const GlobalAddress& origin);
    virtual void onAttributeChange(VD& vd, ZynObject& object, unsigned short attributeId, AttributeBase& attribute,
                                   const GlobalAddress& origin);
    virtual void onSvAttributeChange(VD& vd, ZynObject& object, SVBase& sv, unsigned short attributeId,
                                     const GlobalAddress& origin);
    virtual void onParameterChange(VD& vd, ZynObject& object, unsigned int daId, unsigned int parameterId,
                                   const DAParameterIndex& index, DAParameterBase& parameter);
    virtual void onPortChange(VD& vd, ZynObject& object, ZynObjectPort& port, const GlobalAddress& origin);
    virtual void onCallbackChange(VD& vd, ZynObject& object, ObjectCallback* callback, bool enabled,
                                  unsigned int count);
    virtual void onVenueTableChange();
    virtual ZynObject* createProcessingObject(unsigned short classId);
    virtual VD* createVD(unsigned short classId);
    virtual void doLocate(unsigned int seconds);
    virtual void doReset();
    virtual void storeAction(unsigned short id, LocalAction::LOCAL_ACTION_TYPE action);
    virtual void recallAction(unsigned short id, LocalAction::LOCAL_ACTION_TYPE action);

    Node* getNode() const { return node; }
    ZynInterface* getZynInterface() const { return zynInterface; }
    unsigned int getDeviceId() const { return deviceId; }
    const ZynString& getName() const { return name; }
    DATable& getDeviceAbstractions() { return deviceAbstractions; }
    void setDeviceAbstractions(const DATable& table, DeviceAbstractionFactory* factory);
    void setDeviceAbstractionFactory(DeviceAbstractionFactory* factory) { daFactory = factory; }
    DeviceAbstractionFactory* getDeviceAbstractionFactory() const;
    void setSecurityManager(SecurityManager* manager) { securityManager = manager; }
    // The manager set, else the process-wide default (null until the security layer
    // installs its provider).
    SecurityManager* getSecurityManager() const;
    void setUseDumbPOs(bool on) { useDumbPOs = on ? 1 : 0; }
    void timerTick(unsigned int elapsed);
    void addListener(DeviceListener* listener);
    void removeListener(DeviceListener* listener);
    std::map<unsigned short, Scene>& getScenes() { return scenes; }

    // The user id of a login name, through the security manager in use.
    bool findUser(const ZynString& userName, unsigned short& userId) const;

    // The security layer installs the default manager and the user lookup.
    static void setDefaultSecurityManagerProvider(std::function<SecurityManager*()> provider);
    static void setUserLookup(std::function<bool(SecurityManager*, const ZynString&, unsigned short&)> lookup);

private:
    std::map<unsigned short, Scene> scenes;
    unsigned int deviceId;
    ZynString name;
    Node* node = nullptr;
    ZynInterface* zynInterface = nullptr;
    SecurityManager* securityManager = nullptr;
    DATable deviceAbstractions;
    DeviceAbstractionFactory* daFactory = nullptr;
    DeviceAbstractionFactory defaultDAFactory;
    unsigned int useDumbPOs = 0;
    std::list<DeviceListener*> listeners;
};

}
