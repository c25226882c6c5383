#pragma once
// The typed member definitions of a class-definition tree, one class template per family
// over the sixteen data types: state variables, attributes, parameter values and property
// instances (members of the tree), the parameter definitions of device-abstraction
// interfaces, and the per-type factory that creates all of them empty by data type.
#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/LawTraits.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/ScriptEngine.h"
#include "framework/objects/ZynTypeFactoryBase.h"
#include "framework/structure/MemberDefinitions.h"
#include "framework/structure/ZynObjectStructure.h"
#include "framework/typed/Attribute.h"
#include "framework/typed/DAParameter.h"
#include "framework/typed/DefinitionInterfaces.h"
#include "framework/typed/SV.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace Vorn {

// Member types of the typed definitions.
constexpr int MEMBER_SV_DEFINITION = MT_SV;
constexpr int MEMBER_ATTRIBUTE_DEFINITION = MT_ATTRIBUTE;
constexpr int MEMBER_DA_PARAMETER_VALUE_DEFINITION = MT_PARAMETER_VALUE;
constexpr int MEMBER_PROPERTY_INSTANCE_DEFINITION = MT_PROPERTY_INSTANCE;

template <typename T>
class SVDefinition : public SVDefinitionBase, public ISVDefinition<T> {
public:
    // Empty texts and blocks, zero numbers: ready for deserialize.
    SVDefinition() : min(), max(), defaultValue(), controlLaw(nullptr) {}
    // The law is the one the control-law factory holds for classId when it is of T's type,
    // else the default law of T.
    SVDefinition(unsigned short id, unsigned short classId, const ZynString& name, const ZynString& alias,
                 unsigned int flags, unsigned short instanceFlags, const T& min, const T& max, const T& defaultValue)
        : SVDefinitionBase(id, classId, name, alias, flags, instanceFlags), min(min), max(max),
          defaultValue(defaultValue), controlLaw(typedLaw(lookUpControlLaw()))
    {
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

    // The state variable starts at the default, range-checked as the administrator without
    // a report.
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

    // The untyped fields, a bound record for the minimum and one for the maximum (the
    // record of an attribute carrying the bound), then the default.
    void serialize(ZynStream& stream) const override
    {
        serializeHead(stream);
        Attribute<T>(min).serialize(stream);
        Attribute<T>(max).serialize(stream);
        stream << defaultValue;
    }
    // A class id without a law of T leaves the definition with the default law of T.
    void deserialize(ZynStream& stream) override
    {
        deserializeHead(stream);
        min = readBound(stream);
        max = readBound(stream);
        stream >> defaultValue;
        controlLaw = typedLaw(lookUpControlLaw());
    }

    // The process-wide default law of T, for definitions that name none.
    static ControlLaw<T>* defaultControlLaw();

private:
    static ControlLaw<T>* typedLaw(ControlLawBase* law)
    {
        if (law != nullptr && law->getZynDataType() == zynDataTypeOf<T>())
            return static_cast<ControlLaw<T>*>(law);
        return nullptr;
    }
    // The value field of a bound record; the other fields are read and dropped.
    static T readBound(ZynStream& stream)
    {
        Attribute<T> bound;
        bound.deserialize(stream);
        return bound.getValue();
    }

    T min;
    T max;
    T defaultValue;
    ControlLaw<T>* controlLaw;
};

// Minimum, maximum and default of a typed definition, streamed in T's encoding.
template <typename T>
class TypedRange {
public:
    TypedRange() : min(), max(), defaultValue() {}
    TypedRange(const T& min, const T& max, const T& defaultValue) : min(min), max(max), defaultValue(defaultValue) {}

    const T& getMin() const { return min; }
    const T& getMax() const { return max; }
    const T& getDefault() const { return defaultValue; }

protected:
    void serializeRange(ZynStream& stream) const { stream << min << max << defaultValue; }
    void deserializeRange(ZynStream& stream) { stream >> min >> max >> defaultValue; }

    T min;
    T max;
    T defaultValue;
};

template <typename T>
class AttributeDefinition : public AttributeDefinitionBase, public IAttributeDefinition, public TypedRange<T> {
public:
    AttributeDefinition() = default;
    AttributeDefinition(unsigned short id, const ZynString& name, const T& min, const T& max, const T& defaultValue)
        : AttributeDefinitionBase(id, name), TypedRange<T>(min, max, defaultValue)
    {
    }
    ~AttributeDefinition() override = default;

    unsigned int getUniqueId() const override { return AttributeDefinitionBase::getUniqueId(); }
    ZynValue getProperty(const ZynString& propertyName, const ZynValue& defaultValue) const override
    {
        return StructureNode::getProperty(propertyName, defaultValue);
    }
    void getProperties(std::map<ZynString, ZynValue>& out) const override { StructureNode::getProperties(out); }
    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    // Minimum, maximum and value copied from the definition as they stand; the attribute
    // refers to the definition.
    AttributeBase* createAttribute(unsigned short attributeId, const ZynString& attributeName) const override
    {
        return new Attribute<T>(attributeId, attributeName, this->min, this->max, this->defaultValue,
                                static_cast<const IAttributeDefinition*>(this));
    }
    // The untyped fields, then minimum, maximum and default in T's encoding.
    void serialize(ZynStream& stream) const override
    {
        serializeHead(stream);
        this->serializeRange(stream);
    }
    void deserialize(ZynStream& stream) override
    {
        deserializeHead(stream);
        this->deserializeRange(stream);
    }
};

template <typename T>
class DAParameterValueDefinition : public DAParameterValueDefinitionBase {
public:
    // (DA name, parameter name, index) for a fixed value given with setValue; (DA name,
    // parameter name, index, script) for a value script.
    using DAParameterValueDefinitionBase::DAParameterValueDefinitionBase;
    DAParameterValueDefinition() = default;
    ~DAParameterValueDefinition() override = default;

    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    // The fixed way: the parameter must hold values of T (BadDAParameterTypeException
    // otherwise); the value is set clamped and the device abstraction is told.
    void setParameter(DeviceAbstraction* da, unsigned int parameterId, DAParameterIndex element) override
    {
        if (scripted) {
            setParameterFromScript(da, parameterId, element);
            return;
        }
        DAParameterBase& parameter = da->getParameterBase(parameterId);
        if (parameter.getZynDataType() != zynDataTypeOf<T>())
            throw BadDAParameterTypeException(parameterId);
        bool changed = parameter.setValueFromZynValue(ZynValue(value), element);
        da->parameterHasBeenSet(parameter, element, changed);
    }
    // The member part, DA name, parameter name, index, the value, the has-script flag and
    // the script.
    void serialize(ZynStream& stream) const override
    {
        serializeHead(stream);
        stream << value;
        serializeTail(stream);
    }
    void deserialize(ZynStream& stream) override
    {
        deserializeHead(stream);
        stream >> value;
        deserializeTail(stream);
    }

    const T& getValue() const { return value; }
    void setValue(const T& v) { value = v; }

private:
    T value {};
};

template <typename T>
class PropertyInstanceDefinition : public PropertyInstanceDefinitionBase {
public:
    PropertyInstanceDefinition() : value() {}
    PropertyInstanceDefinition(const ZynString& propertyName, bool scripted, const ZynString& script, const T& value)
        : PropertyInstanceDefinitionBase(propertyName, scripted, script), value(value)
    {
    }
    ~PropertyInstanceDefinition() override = default;

    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    // Runs the script (numbers for the numeric types, text for the text and block types and
    // the 64-bit integers), converts the result to T and hands it to the structure; the
    // stored value is not used.
    void expand(ZynObjectStructure* structure, ExpandInfo, MemberInfo&, bool evaluate) override
    {
        if (!evaluateCondition(evaluate))
            return;
        ZynValue result(scriptValue());
        structure->onPropertyInstance(propertyName, result, this);
    }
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
    static constexpr bool TEXT_BASED = std::is_same<T, ZynString>::value || std::is_same<T, ZynBlock>::value ||
                                       std::is_same<T, ZynBigBlock>::value || std::is_same<T, long long>::value ||
                                       std::is_same<T, unsigned long long>::value;

    // Integers round half away from zero and saturate at the ends of T (NaN gives 0);
    // error codes truncate toward zero and saturate.
    T scriptValue()
    {
        T converted {};
        if constexpr (TEXT_BASED) {
            ZynString text;
            ScriptEngine::getScriptEngine()->evaluate(script, this, text);
            if constexpr (std::is_same<T, ZynString>::value)
                converted = text;
            else
                fromString(converted, text);
        } else {
            double number = ScriptEngine::getScriptEngine()->evaluate(script, this, 0.0);
            lawdetail::fromDoubleSaturating(number, converted);
        }
        return converted;
    }

    T value;
};

template <typename T>
class DAParameterDefinition : public DAParameterDefinitionBase, public TypedRange<T> {
public:
    DAParameterDefinition() = default;
    DAParameterDefinition(unsigned int id, const ZynString& name, unsigned int flags, unsigned int width,
                          unsigned int height, const ZynString& widthOption, const ZynString& heightOption,
                          unsigned int portType, const T& min, const T& max, const T& defaultValue)
        : DAParameterDefinitionBase(id, name, flags, width, height, widthOption, heightOption),
          TypedRange<T>(min, max, defaultValue)
    {
        setPortType(portType);
        checkElementTotals();
    }
    ~DAParameterDefinition() override = default;

    // Shape, flags, options and port type of the definition; every element is the default
    // and clean.
    DAParameterBase* createParameter() override
    {
        return new DAParameter<T>(id, name, flags, portType, width, height, widthOption, heightOption, this->min,
                                  this->max, this->defaultValue);
    }
    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    unsigned long long getElementBytes() const override { return elementBytes(this->defaultValue); }
    // The untyped fields, then minimum, maximum and default in T's encoding.
    void serialize(ZynStream& stream) const override
    {
        DAParameterDefinitionBase::serialize(stream);
        this->serializeRange(stream);
    }
    // A shape beyond the element bound throws ZynStreamReadException; elements beyond the
    // byte bound (with the default read) throw VornException.
    void deserialize(ZynStream& stream) override
    {
        DAParameterDefinitionBase::deserialize(stream);
        if (getElementCount() > DAParameterBase::MAX_ELEMENT_COUNT)
            throw ZynStreamReadException();
        this->deserializeRange(stream);
        checkElementTotals();
    }
};

// One factory per data type, reached through getTypeFactory; every product is new, owned
// by the caller and ready for its deserialize.
template <typename T>
class ZynTypeFactory : public ZynTypeFactoryBase {
public:
    explicit ZynTypeFactory(const char* typeName) : typeName(typeName) {}

    AttributeBase* createAttribute() override { return new Attribute<T>(); }
    ZynValueEntryBase* createZynValueEntry() override { return new ZynValueEntry<T>(); }
    AttributeDefinitionBase* createAttributeDefinition() override { return new AttributeDefinition<T>(); }
    DAParameterValueDefinitionBase* createDAParameterValueDefinition() override
    {
        return new DAParameterValueDefinition<T>();
    }
    SVDefinitionBase* createSVDefinition() override { return new SVDefinition<T>(); }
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

#define VORN_TYPED_DEFINITIONS_EXTERN(T)                                                                               \
    extern template class SVDefinition<T>;                                                                             \
    extern template class AttributeDefinition<T>;                                                                      \
    extern template class DAParameterValueDefinition<T>;                                                               \
    extern template class PropertyInstanceDefinition<T>;
VORN_TYPED_DEFINITIONS_EXTERN(signed char)
VORN_TYPED_DEFINITIONS_EXTERN(unsigned char)
VORN_TYPED_DEFINITIONS_EXTERN(short)
VORN_TYPED_DEFINITIONS_EXTERN(unsigned short)
VORN_TYPED_DEFINITIONS_EXTERN(int)
VORN_TYPED_DEFINITIONS_EXTERN(unsigned int)
VORN_TYPED_DEFINITIONS_EXTERN(float)
VORN_TYPED_DEFINITIONS_EXTERN(double)
VORN_TYPED_DEFINITIONS_EXTERN(ZynBlock)
VORN_TYPED_DEFINITIONS_EXTERN(ZynString)
VORN_TYPED_DEFINITIONS_EXTERN(long long)
VORN_TYPED_DEFINITIONS_EXTERN(unsigned long long)
VORN_TYPED_DEFINITIONS_EXTERN(ZynBigBlock)
VORN_TYPED_DEFINITIONS_EXTERN(ZynUnits)
VORN_TYPED_DEFINITIONS_EXTERN(ZynPercent)
VORN_TYPED_DEFINITIONS_EXTERN(ZynError)
#undef VORN_TYPED_DEFINITIONS_EXTERN

}
