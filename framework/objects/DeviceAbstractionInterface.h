#pragma once
// Device-abstraction interfaces (the class of a device abstraction) and the untyped
// parameter definition; the four built-in routing interfaces.
#include "framework/core/ZynStream.h"
#include "framework/core/ZynValue.h"

#include <map>

namespace Vorn {

class DAParameterBase;
class DeviceAbstraction;

class DAParameterDefinitionBase {
public:
    DAParameterDefinitionBase() = default;
    DAParameterDefinitionBase(unsigned int id, const ZynString& name, unsigned int flags, unsigned int width,
                              unsigned int height, const ZynString& widthOption, const ZynString& heightOption);
    virtual ~DAParameterDefinitionBase();

    virtual DAParameterBase* createParameter() = 0;
    virtual ZynDataType getZynDataType() const = 0;
    // What one element of a parameter made from this definition takes when it holds the
    // default (see DAParameterBase::getElementBytes).
    virtual unsigned long long getElementBytes() const = 0;
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);

    // Width times height, each 0 taken as 1.
    unsigned long long getElementCount() const;
    // Throws VornException when a parameter made from this definition would go beyond the
    // bounds of DAParameterBase::checkElementTotals.
    void checkElementTotals() const;

    unsigned int getId() const { return id; }
    unsigned int getWidth() const { return width; }
    unsigned int getHeight() const { return height; }
    unsigned int getFlags() const { return flags; }
    unsigned int getPortType() const { return portType; }
    void setPortType(unsigned int type) { portType = type; }
    const ZynString& getName() const { return name; }
    const ZynString& getWidthOption() const { return widthOption; }
    const ZynString& getHeightOption() const { return heightOption; }

protected:
    ZynString name;
    unsigned int id = 0;
    unsigned int width = 1;
    unsigned int height = 1;
    unsigned int flags = 0;
    ZynString widthOption;
    ZynString heightOption;
    unsigned int portType = 0;
};

class DeviceAbstractionInterface {
public:
    DeviceAbstractionInterface() = default;
    DeviceAbstractionInterface(unsigned int type, const ZynString& name);
    DeviceAbstractionInterface(const DeviceAbstractionInterface&) = delete;
    DeviceAbstractionInterface& operator=(const DeviceAbstractionInterface&) = delete;
    virtual ~DeviceAbstractionInterface();

    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);

    unsigned int getType() const { return type; }
    bool implementsType(unsigned int t) const { return t == type; }
    ZynString getName() const { return name; }
    // Takes ownership; an id already present throws DuplicateDAParameterException and the
    // caller keeps the definition.
    void addParameterDefinition(DAParameterDefinitionBase* definition);
    // One parameter per definition, in id order, handed to the abstraction's addParameter.
    void addParameters(DeviceAbstraction& abstraction) const;

    const std::map<unsigned int, DAParameterDefinitionBase*>& getDefinitions() const { return definitions; }
    const std::map<ZynString, ZynValue>& getProperties() const { return properties; }
    void setProperty(const ZynString& name, const ZynValue& value) { properties[name] = value; }

protected:
    unsigned int type = 0;
    ZynString name;
    std::map<unsigned int, DAParameterDefinitionBase*> definitions;
    std::map<ZynString, ZynValue> properties;
};

constexpr unsigned int DA_SYSTEM_SOURCES = 65000;
constexpr unsigned int DA_SYSTEM_SINKS = 65001;
constexpr unsigned int DA_DSP_SOURCES = 65002;
constexpr unsigned int DA_DSP_SINKS = 65003;

class DA_SystemSourcesInterface : public DeviceAbstractionInterface {
public:
    DA_SystemSourcesInterface();
};
class DA_SystemSinksInterface : public DeviceAbstractionInterface {
public:
    DA_SystemSinksInterface();
};
class DA_DSPSourcesInterface : public DeviceAbstractionInterface {
public:
    DA_DSPSourcesInterface();
};
class DA_DSPSinksInterface : public DeviceAbstractionInterface {
public:
    DA_DSPSinksInterface();
};

}
