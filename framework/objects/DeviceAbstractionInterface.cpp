#include "framework/objects/DeviceAbstractionInterface.h"

#include "framework/objects/DAParameterBase.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/TypedStream.h"
#include "framework/objects/ZynTypeFactoryBase.h"

#include <memory>

namespace Vorn {

DAParameterDefinitionBase::DAParameterDefinitionBase(unsigned int id, const ZynString& name, unsigned int flags,
                                                     unsigned int width, unsigned int height,
                                                     const ZynString& widthOption, const ZynString& heightOption)
    : name(name)
    , id(id)
    , width(width)
    , height(height)
    , flags(flags)
    , widthOption(widthOption)
    , heightOption(heightOption)
{
}

DAParameterDefinitionBase::~DAParameterDefinitionBase() = default;

unsigned long long DAParameterDefinitionBase::getElementCount() const
{
    return static_cast<unsigned long long>(width == 0 ? 1 : width) * (height == 0 ? 1 : height);
}

void DAParameterDefinitionBase::checkElementTotals() const
{
    DAParameterBase::checkElementTotals(getElementCount(), getElementCount() * getElementBytes(),
                                        "Parameter definition " + std::to_string(id) + " '" + name + "'");
}

void DAParameterDefinitionBase::serialize(ZynStream& stream) const
{
    stream.writeZynULong(id);
    stream.writeZynString(name);
    stream.writeZynULong(width);
    stream.writeZynULong(height);
    stream.writeZynULong(flags);
    stream.writeZynString(widthOption);
    stream.writeZynString(heightOption);
    stream.writeZynULong(portType);
}

void DAParameterDefinitionBase::deserialize(ZynStream& stream)
{
    id = stream.readZynULong();
    stream.readZynString(name);
    width = stream.readZynULong();
    height = stream.readZynULong();
    flags = stream.readZynULong();
    stream.readZynString(widthOption);
    stream.readZynString(heightOption);
    portType = stream.readZynULong();
}

DeviceAbstractionInterface::DeviceAbstractionInterface(unsigned int type, const ZynString& name)
    : type(type)
    , name(name)
{
}

DeviceAbstractionInterface::~DeviceAbstractionInterface()
{
    for (auto& entry : definitions)
        delete entry.second;
}

void DeviceAbstractionInterface::addParameterDefinition(DAParameterDefinitionBase* definition)
{
    if (definitions.count(definition->getId()))
        throw DuplicateDAParameterException(definition->getId());
    definitions[definition->getId()] = definition;
}

void DeviceAbstractionInterface::addParameters(DeviceAbstraction& abstraction) const
{
    for (const auto& entry : definitions) {
        std::unique_ptr<DAParameterBase> parameter(entry.second->createParameter());
        abstraction.addParameter(parameter.get());
        parameter.release();
    }
}

void DeviceAbstractionInterface::serialize(ZynStream& stream) const
{
    stream.writeZynULong(static_cast<unsigned int>(definitions.size()));
    stream.writeZynULong(type);
    stream.writeZynString(name);
    for (const auto& entry : definitions) {
        stream.writeZynUByte(static_cast<unsigned char>(entry.second->getZynDataType()));
        entry.second->serialize(stream);
    }
    stream.writeZynULong(static_cast<unsigned int>(properties.size()));
    for (const auto& entry : properties) {
        stream.writeZynString(entry.first);
        entry.second.serialize(stream);
    }
}

void DeviceAbstractionInterface::deserialize(ZynStream& stream)
{
    unsigned int count = stream.readZynULong();
    type = stream.readZynULong();
    stream.readZynString(name);
    for (unsigned int i = 0; i < count; ++i) {
        unsigned char dataType = stream.readZynUByte();
        if (!isValidDataType(dataType))
            throw UnknownTypeException();
        std::unique_ptr<DAParameterDefinitionBase> definition(
            getTypeFactory(static_cast<ZynDataType>(dataType))->createDAParameterDefinition());
        definition->deserialize(stream);
        addParameterDefinition(definition.get());
        definition.release();
    }
    properties.clear();
    unsigned int propertyCount = stream.readZynULong();
    for (unsigned int i = 0; i < propertyCount; ++i) {
        ZynString key;
        stream.readZynString(key);
        ZynValue value;
        value.deserialize(stream);
        properties[key] = value;
    }
}

namespace {

void addRoutingDefinition(DeviceAbstractionInterface& interface, unsigned int id, const char* name,
                          unsigned int flags)
{
    std::unique_ptr<DAParameterDefinitionBase> definition(makeDAParameterDefinition(
        STRING, id, name, flags, 1, 1, "channels", "", 0, ZynValue(ZynString()), ZynValue(ZynString()),
        ZynValue(ZynString())));
    interface.addParameterDefinition(definition.get());
    definition.release();
}

}

DA_SystemSourcesInterface::DA_SystemSourcesInterface()
    : DeviceAbstractionInterface(DA_SYSTEM_SOURCES, "SystemSources")
{
    setProperty("channels", ZynValue(1u));
    addRoutingDefinition(*this, 0xFDE80001, "o_sources", 0x20);
}

DA_SystemSinksInterface::DA_SystemSinksInterface()
    : DeviceAbstractionInterface(DA_SYSTEM_SINKS, "SystemSinks")
{
    setProperty("channels", ZynValue(1u));
    addRoutingDefinition(*this, 0xFDE90001, "i_sinks", 0x10);
    addRoutingDefinition(*this, 0xFDE90002, "p_from", 0);
}

DA_DSPSourcesInterface::DA_DSPSourcesInterface()
    : DeviceAbstractionInterface(DA_DSP_SOURCES, "DSPSources")
{
    setProperty("channels", ZynValue(1u));
    addRoutingDefinition(*this, 0xFDEA0001, "i_sources", 0x10);
}

DA_DSPSinksInterface::DA_DSPSinksInterface()
    : DeviceAbstractionInterface(DA_DSP_SINKS, "DSPSinks")
{
    setProperty("channels", ZynValue(1u));
    addRoutingDefinition(*this, 0xFDEB0001, "o_sinks", 0x20);
    addRoutingDefinition(*this, 0xFDEB0002, "p_from", 0);
}

}
