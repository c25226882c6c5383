#include "framework/objects/DeviceAbstractionFactory.h"

#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"

namespace Vorn {

DeviceAbstractionFactory::DeviceAbstractionFactory() { registerBuiltins(); }

DeviceAbstractionFactory::~DeviceAbstractionFactory() { shutdown(); }

void DeviceAbstractionFactory::registerBuiltins()
{
    registerInterface(new DA_SystemSourcesInterface());
    registerInterface(new DA_SystemSinksInterface());
    registerInterface(new DA_DSPSourcesInterface());
    registerInterface(new DA_DSPSinksInterface());
}

void DeviceAbstractionFactory::startup() { registerBuiltins(); }

void DeviceAbstractionFactory::registerInterface(DeviceAbstractionInterface* interface)
{
    auto it = interfacesById.find(interface->getType());
    if (it != interfacesById.end() && it->second != interface)
        delete it->second;
    interfacesById[interface->getType()] = interface;
    typeIdsByName[interface->getName()] = interface->getType();
}

void DeviceAbstractionFactory::addInterface(DeviceAbstractionInterface* interface) { registerInterface(interface); }

DeviceAbstractionInterface* DeviceAbstractionFactory::getInterface(unsigned int typeId)
{
    auto it = interfacesById.find(typeId);
    if (it == interfacesById.end())
        it = interfacesById.emplace(typeId, new DeviceAbstractionInterface(typeId, "unknown")).first;
    return it->second;
}

DeviceAbstractionInterface* DeviceAbstractionFactory::getInterface(const ZynString& typeName)
{
    auto it = typeIdsByName.find(typeName);
    if (it == typeIdsByName.end())
        throw BadDeviceAbstractionTypeException(typeName);
    return getInterface(it->second);
}

DeviceAbstraction* DeviceAbstractionFactory::CreateDeviceAbstraction(unsigned int typeId, unsigned int id,
                                                                     ZynString name,
                                                                     DeviceAbstractionDefinition* definition,
                                                                     ZynObject*,
                                                                     const std::map<ZynString, ZynValue>&)
{
    return new DeviceAbstraction(id, std::move(name), *getInterface(typeId), definition);
}

DeviceAbstraction* DeviceAbstractionFactory::CreateDeviceAbstraction(const ZynString& typeName, unsigned int id,
                                                                     ZynString name,
                                                                     DeviceAbstractionDefinition* definition,
                                                                     ZynObject* parent,
                                                                     const std::map<ZynString, ZynValue>& properties)
{
    DeviceAbstractionInterface* interface = getInterface(typeName);
    return CreateDeviceAbstraction(interface->getType(), id, std::move(name), definition, parent, properties);
}

void DeviceAbstractionFactory::shutdown()
{
    for (auto& entry : interfacesById)
        delete entry.second;
    interfacesById.clear();
    typeIdsByName.clear();
}

void DeviceAbstractionFactory::resetInterfaces()
{
    shutdown();
    startup();
}

}
