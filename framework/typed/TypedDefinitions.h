#pragma once
// The typed member definitions that make state variables, attributes and parameters, and
// the per-type factory that creates typed members by data type. The definitions carry
// what their members need (range, default, law, owner, properties); the class-definition
// tree that holds them adds its expansion and stream forms around them.
#include "framework/controllaw/ControlLaw.h"
#include "framework/objects/Definitions.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/ScriptEngine.h"
#include "framework/objects/ZynTypeFactoryBase.h"
#include "framework/typed/Attribute.h"
#include "framework/typed/DAParameter.h"
#include "framework/typed/DefinitionInterfaces.h"
#include "framework/typed/SV.h"

#include <map>
#include <memory>
#include <vector>

namespace Vorn {

// Member types of the definitions in a class-definition tree.
constexpr int MEMBER_SV_DEFINITION = 3;
constexpr int MEMBER_ATTRIBUTE_DEFINITION = 17;
constexpr int MEMBER_DA_PARAMETER_VALUE_DEFINITION = 19;
constexpr int MEMBER_PROPERTY_INSTANCE_DEFINITION = 20;

// Properties of a definition member, as the class-file loader attaches them.
class DefinitionProperties {
public:
    void addProperty(const ZynString& name, const ZynValue& value);
    ZynValue findProperty(const ZynString& name, const ZynValue& defaultValue) const;
    void copyProperties(std::map<ZynString, ZynValue>& out) const { out = properties; }

private:
    std::map<ZynString, ZynValue> properties;
};

// The untyped state-variable definition.
class SVDefinitionBase : public DefinitionBase, public ScriptVariableContext, public virtual ISVDefinitionBase {
public:
    // The only script variable a state-variable definition offers.
    static const char* const idString;

    // Id 0, class id 0, empty name, no alias, no law, flags 0x10000, instance flags 7.
    SVDefinitionBase();
    SVDefinitionBase(unsigned short id, unsigned short classId, const ZynString& name, const ZynString& alias,
                     unsigned int flags, unsigned short instanceFlags);
    ~SVDefinitionBase() override;

    int getMemberType() const override { return MEMBER_SV_DEFINITION; }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override;
    void getProperties(std::map<ZynString, ZynValue>& out) const override;
    unsigned int getUniqueId() const override { return uniqueId; }

    // Without an owner, writes "OwnerNotSetException" (no line end) and answers none.
    ZynObject* getOwner() const override;
    unsigned short getClassId() const override { return classId; }
    unsigned int getFlags() const override { return flags; }
    unsigned short getDefaultInstanceFlags() const override { return instanceFlags; }
    // The definition's name for every state variable it makes.
    ZynString getName(unsigned short svId) const override;
    const std::vector<ZynString>& getEnums() const override;

    // "id" (exactly) is the definition's state-variable id, as UWord.
    bool hasVariable(const ZynString& name) override;
    ZynValue getVariable(const ZynString& name) override;
    // True, with svId set, when the definition's name is empty or occurs in name.
    bool decodeName(const ZynString& name, unsigned int& svId) const;

    unsigned short getId() const { return id; }
    ZynString getName() const { return name; }
    ZynString getAlias() const { return alias; }
    bool isSensor() const { return (flags & 0x2) != 0; }
    bool isInPresets() const { return (flags & 0x10000) != 0; }
    bool areEnumsSet() const { return enumsSet; }
    void setAlias(const ZynString& text) { alias = text; }
    void setEnums(const std::vector<ZynString>& names);
    void addProperty(const ZynString& propertyName, const ZynValue& value) { properties.addProperty(propertyName, value); }
    // Gives the definition its owner and the next unique number of the counter.
    void initializeDefinitions(ZynObject* object, unsigned int& counter);

    // A new state variable of this definition, owned by the caller: named with name and
    // alias, or without a name (then it reports the definition's).
    virtual SVBase* createSV(unsigned short svId, const ZynString& svName, const ZynString& svAlias) = 0;
    virtual SVBase* createSV(unsigned short svId) = 0;

protected:
    // The law the class id names in the control-law factory, or none.
    ControlLawBase* lookUpControlLaw() const;

    unsigned short id = 0;
    unsigned short classId = 0;
    ZynString name;
    ZynString alias;
    unsigned int flags = 0x10000;
    unsigned short instanceFlags = 7;
    bool enumsSet = false;
    std::vector<ZynString> enums;
    ZynObject* owner = nullptr;
    unsigned int uniqueId = 0;
    DefinitionProperties properties;
};

template <typename T>
class SVDefinition : public SVDefinitionBase, public ISVDefinition<T> {
public:
    SVDefinition() : min(), max(), defaultValue(), controlLaw(nullptr) {}
    // The law is the one the control-law factory holds for classId when it is of T's type,
    // else the default law of T.
    SVDefinition(unsigned short id, unsigned short classId, const ZynString& name, const ZynString& alias,
                 unsigned int flags, unsigned short instanceFlags, const T& min, const T& max, const T& defaultValue)
        : SVDefinitionBase(id, classId, name, alias, flags, instanceFlags), min(min), max(max),
          defaultValue(defaultValue), controlLaw(nullptr)
    {
        ControlLawBase* law = lookUpControlLaw();
        if (law && law->getZynDataType() == zynDataTypeOf<T>())
            controlLaw = static_cast<ControlLaw<T>*>(law);
    }
    ~SVDefinition() override = default;

    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    ControlLaw<T>* getControlLaw() const override { return controlLaw ? controlLaw : defaultControlLaw(); }
    ControlLawBase* getControlLawBase() const override { return getControlLaw(); }
    T getMin() const override { return min; }
    T getMax() const override { return max; }
    T getDefault() const override { return defaultValue; }
    void setMin(const T& v) { min = v; }
    void setMax(const T& v) { max = v; }
    // Uses the given law (not owned) instead of the one of the class id.
    void setControlLaw(ControlLaw<T>* law) { controlLaw = law; }

    SVBase* createSV(unsigned short svId, const ZynString& svName, const ZynString& svAlias) override
    {
        std::unique_ptr<SV<T>> sv(new SV<T>(svId, instanceFlags, this));
        sv->initBase(svName, svAlias);
        sv->initialiseValue(defaultValue);
        return sv.release();
    }
    SVBase* createSV(unsigned short svId) override
    {
        std::unique_ptr<SV<T>> sv(new SV<T>(svId, instanceFlags, this));
        sv->initialiseValue(defaultValue);
        return sv.release();
    }

    // The process-wide default law of T, for definitions that name none.
    static ControlLaw<T>* defaultControlLaw();

private:
    T min;
    T max;
    T defaultValue;
    ControlLaw<T>* controlLaw;
};

// The untyped attribute definition.
class AttributeDefinitionBase : public DefinitionBase {
public:
    AttributeDefinitionBase() = default;
    AttributeDefinitionBase(unsigned short id, const ZynString& name) : id(id), name(name) {}
    ~AttributeDefinitionBase() override;

    int getMemberType() const override { return MEMBER_ATTRIBUTE_DEFINITION; }
    ZynValue getProperty(const ZynString& propertyName, const ZynValue& defaultValue) const override
    {
        return properties.findProperty(propertyName, defaultValue);
    }
    void getProperties(std::map<ZynString, ZynValue>& out) const override { properties.copyProperties(out); }
    unsigned int getUniqueId() const override { return uniqueId; }

    unsigned short getId() const { return id; }
    const ZynString& getName() const { return name; }
    void addProperty(const ZynString& propertyName, const ZynValue& value) { properties.addProperty(propertyName, value); }
    void setUniqueId(unsigned int value) { uniqueId = value; }
    virtual ZynDataType getZynDataType() const = 0;
    // A new attribute of this definition, owned by the caller.
    virtual AttributeBase* createAttribute(unsigned short attributeId, const ZynString& attributeName) const = 0;

protected:
    unsigned short id = 0;
    ZynString name;
    unsigned int uniqueId = 0;
    DefinitionProperties properties;
};

template <typename T>
class AttributeDefinition : public AttributeDefinitionBase, public IAttributeDefinition {
public:
    AttributeDefinition() : min(), max(), defaultValue() {}
    AttributeDefinition(unsigned short id, const ZynString& name, const T& min, const T& max, const T& defaultValue)
        : AttributeDefinitionBase(id, name), min(min), max(max), defaultValue(defaultValue)
    {
    }
    ~AttributeDefinition() override = default;

    unsigned int getUniqueId() const override { return uniqueId; }
    ZynValue getProperty(const ZynString& propertyName, const ZynValue& defaultValue) const override
    {
        return AttributeDefinitionBase::getProperty(propertyName, defaultValue);
    }
    void getProperties(std::map<ZynString, ZynValue>& out) const override
    {
        AttributeDefinitionBase::getProperties(out);
    }
    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    // Minimum, maximum and value from this definition, which it refers to; no range check.
    AttributeBase* createAttribute(unsigned short attributeId, const ZynString& attributeName) const override
    {
        return new Attribute<T>(attributeId, attributeName, min, max, defaultValue,
                                static_cast<const IAttributeDefinition*>(this));
    }

    const T& getMin() const { return min; }
    const T& getMax() const { return max; }
    const T& getDefault() const { return defaultValue; }

private:
    T min;
    T max;
    T defaultValue;
};

template <typename T>
class DAParameterDefinition : public DAParameterDefinitionBase {
public:
    DAParameterDefinition() : min(), max(), defaultValue() {}
    DAParameterDefinition(unsigned int id, const ZynString& name, unsigned int flags, unsigned int width,
                          unsigned int height, const ZynString& widthOption, const ZynString& heightOption,
                          unsigned int portType, const T& min, const T& max, const T& defaultValue)
        : DAParameterDefinitionBase(id, name, flags, width, height, widthOption, heightOption), min(min), max(max),
          defaultValue(defaultValue)
    {
        setPortType(portType);
    }
    ~DAParameterDefinition() override = default;

    // Shape, flags, options and port type of the definition; every element is the default
    // and clean.
    DAParameterBase* createParameter() override
    {
        return new DAParameter<T>(id, name, flags, portType, width, height, widthOption, heightOption, min, max,
                                  defaultValue);
    }
    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    // The untyped fields, then minimum, maximum and default in T's encoding.
    void serialize(ZynStream& stream) const override
    {
        DAParameterDefinitionBase::serialize(stream);
        stream << min << max << defaultValue;
    }
    // A shape beyond the element bound throws ZynStreamReadException.
    void deserialize(ZynStream& stream) override
    {
        DAParameterDefinitionBase::deserialize(stream);
        unsigned long long w = width == 0 ? 1 : width;
        unsigned long long h = height == 0 ? 1 : height;
        if (w * h > DAParameterBase::MAX_ELEMENT_COUNT)
            throw ZynStreamReadException();
        stream >> min >> max >> defaultValue;
    }

    const T& getMin() const { return min; }
    const T& getMax() const { return max; }
    const T& getDefault() const { return defaultValue; }

private:
    T min;
    T max;
    T defaultValue;
};

// A property of an instance set from a script or a fixed value.
class PropertyInstanceDefinitionBase : public DefinitionBase {
public:
    PropertyInstanceDefinitionBase() = default;
    PropertyInstanceDefinitionBase(const ZynString& propertyName, bool flag, const ZynString& script)
        : propertyName(propertyName), flag(flag), script(script)
    {
    }
    ~PropertyInstanceDefinitionBase() override;

    int getMemberType() const override { return MEMBER_PROPERTY_INSTANCE_DEFINITION; }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override
    {
        return properties.findProperty(name, defaultValue);
    }
    void getProperties(std::map<ZynString, ZynValue>& out) const override { properties.copyProperties(out); }
    unsigned int getUniqueId() const override { return uniqueId; }
    virtual ZynDataType getZynDataType() const = 0;
    // The property name (String), the flag (UByte) and the value script (String).
    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);

    const ZynString& getPropertyName() const { return propertyName; }
    bool getFlag() const { return flag; }
    const ZynString& getScript() const { return script; }

protected:
    ZynString propertyName;
    bool flag = false;
    ZynString script;
    unsigned int uniqueId = 0;
    DefinitionProperties properties;
};

template <typename T>
class PropertyInstanceDefinition : public PropertyInstanceDefinitionBase {
public:
    PropertyInstanceDefinition() : value() {}
    PropertyInstanceDefinition(const ZynString& propertyName, bool flag, const ZynString& script, const T& value)
        : PropertyInstanceDefinitionBase(propertyName, flag, script), value(value)
    {
    }
    ~PropertyInstanceDefinition() override = default;

    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    // The base part, then the value in T's encoding.
    void serialize(ZynStream& stream) const override
    {
        PropertyInstanceDefinitionBase::serialize(stream);
        stream << value;
    }
    void deserialize(ZynStream& stream) override
    {
        PropertyInstanceDefinitionBase::deserialize(stream);
        stream >> value;
    }
    const T& getValue() const { return value; }

private:
    T value;
};

// Sets one element of one parameter of a device abstraction when the class expands.
class DAParameterValueDefinitionBase : public DefinitionBase {
public:
    DAParameterValueDefinitionBase() = default;
    ~DAParameterValueDefinitionBase() override;

    int getMemberType() const override { return MEMBER_DA_PARAMETER_VALUE_DEFINITION; }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override
    {
        return properties.findProperty(name, defaultValue);
    }
    void getProperties(std::map<ZynString, ZynValue>& out) const override { properties.copyProperties(out); }
    unsigned int getUniqueId() const override { return uniqueId; }
    virtual ZynDataType getZynDataType() const = 0;

    ZynString daName;
    ZynString parameterName;
    DAParameterIndex index;
    ZynString script;

protected:
    unsigned int uniqueId = 0;
    DefinitionProperties properties;
};

template <typename T>
class DAParameterValueDefinition : public DAParameterValueDefinitionBase {
public:
    DAParameterValueDefinition() : value() {}
    ~DAParameterValueDefinition() override = default;
    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    T value;
};

// One factory per data type, reached through getTypeFactory; every product is new, owned
// by the caller and ready for its deserialize.
template <typename T>
class ZynTypeFactory : public ZynTypeFactoryBase {
public:
    explicit ZynTypeFactory(const char* typeName) : typeName(typeName) {}

    AttributeBase* createAttribute() override { return new Attribute<T>(); }
    ZynValueEntryBase* createZynValueEntry() override { return new ZynValueEntry<T>(); }
    IAttributeDefinition* createAttributeDefinition() override { return new AttributeDefinition<T>(); }
    DAParameterValueDefinitionBase* createDAParameterValueDefinition() override
    {
        return new DAParameterValueDefinition<T>();
    }
    ISVDefinitionBase* createSVDefinition() override { return new SVDefinition<T>(); }
    PropertyInstanceDefinitionBase* createPropertyInstanceDefinition() override
    {
        return new PropertyInstanceDefinition<T>();
    }
    DAParameterBase* createDAParameter() override { return new DAParameter<T>(); }
    DAParameterDefinitionBase* createDAParameterDefinition() override { return new DAParameterDefinition<T>(); }
    const char* getTypeName() override { return typeName; }

private:
    const char* typeName;
};

extern template class SVDefinition<signed char>;
extern template class SVDefinition<unsigned char>;
extern template class SVDefinition<short>;
extern template class SVDefinition<unsigned short>;
extern template class SVDefinition<int>;
extern template class SVDefinition<unsigned int>;
extern template class SVDefinition<float>;
extern template class SVDefinition<double>;
extern template class SVDefinition<ZynBlock>;
extern template class SVDefinition<ZynString>;
extern template class SVDefinition<long long>;
extern template class SVDefinition<unsigned long long>;
extern template class SVDefinition<ZynBigBlock>;
extern template class SVDefinition<ZynUnits>;
extern template class SVDefinition<ZynPercent>;
extern template class SVDefinition<ZynError>;

}
