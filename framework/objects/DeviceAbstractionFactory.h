#pragma once
// Creates device abstractions by interface type and keeps the registry of interfaces.
#include "framework/core/ZynValue.h"

#include <map>

namespace Vorn {

class DeviceAbstraction;
class DeviceAbstractionDefinition;
class DeviceAbstractionInterface;
class ZynObject;

class DeviceAbstractionFactory {
public:
    // Registers the four built-in routing interfaces.
    DeviceAbstractionFactory();
    DeviceAbstractionFactory(const DeviceAbstractionFactory&) = delete;
    DeviceAbstractionFactory& operator=(const DeviceAbstractionFactory&) = delete;
    virtual ~DeviceAbstractionFactory();

    virtual void startup();
    // An unknown type id gets an empty interface named "unknown" under that id.
    virtual DeviceAbstractionInterface* getInterface(unsigned int typeId);
    // An unknown name throws BadDeviceAbstractionTypeException.
    virtual DeviceAbstractionInterface* getInterface(const ZynString& typeName);
    // Takes ownership; an interface of the same type is replaced and deleted.
    virtual void addInterface(DeviceAbstractionInterface* interface);
    virtual DeviceAbstraction* CreateDeviceAbstraction(unsigned int typeId, unsigned int id, ZynString name,
                                                       DeviceAbstractionDefinition* definition, ZynObject* parent,
                                                       const std::map<ZynString, ZynValue>& properties);
    virtual DeviceAbstraction* CreateDeviceAbstraction(const ZynString& typeName, unsigned int id, ZynString name,
                                                       DeviceAbstractionDefinition* definition, ZynObject* parent,
                                                       const std::map<ZynString, ZynValue>& properties);

    void shutdown();
    void resetInterfaces();

private:
    void registerInterface(DeviceAbstractionInterface* interface);
    void registerBuiltins();

    std::map<unsigned int, DeviceAbstractionInterface*> interfacesById;
    std::map<ZynString, unsigned int> typeIdsByName;
};

}
