#pragma once
// The typed attribute: a value of one of the sixteen data types with a minimum and a
// maximum, the definition that created it and a table of instance properties. It checks
// no permission and reports nothing; its object does both.
#include "framework/controllaw/LawTraits.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/AttributeBase.h"
#include "framework/typed/DefinitionInterfaces.h"

#include <map>

namespace Vorn {

template <typename T>
class Attribute : public AttributeBase {
public:
    static constexpr bool NUMERICAL = lawdetail::IsNumerical<T>::value;

    // Id 0, an empty name, no definition: ready for deserialize.
    Attribute() : AttributeBase(0, ZynString()), min(), max(), value(), definition(nullptr) {}
    // Id 0, an empty name; minimum, maximum and value all equal to v.
    explicit Attribute(const T& v) : AttributeBase(0, ZynString()), min(v), max(v), value(v), definition(nullptr)
    {
    }
    // The value is taken as given, not range-checked.
    Attribute(unsigned short id, const ZynString& name, const T& min, const T& max, const T& value,
              const IAttributeDefinition* definition = nullptr)
        : AttributeBase(id, name), min(min), max(max), value(value), definition(definition)
    {
    }
    ~Attribute() override = default;

    const IAttributeDefinition* getDefinition() const override { return definition; }
    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    double getValueAsDouble() const override { return toDouble(value); }
    ZynString getValueAsString() const override { return toString(value, StringFormat()); }
    ZynValue getValueAsZynValue() const override { return ZynValue(value); }
    double getMinAsUnits() const override { return toDouble(min); }
    double getMaxAsUnits() const override { return toDouble(max); }
    ZynString getMinAsString() const override { return toString(min, StringFormat()); }
    ZynString getMaxAsString() const override { return toString(max, StringFormat()); }
    ZynValue getMinAsZynValue() const override { return ZynValue(min); }
    ZynValue getMaxAsZynValue() const override { return ZynValue(max); }

    // UWord id, String name, minimum, maximum and value in T's encoding, the enumeration
    // texts, then the instance properties in name order.
    void serialize(ZynStream& stream) const override;
    // Reads what serialize writes, the properties only from version 9 on; values are
    // stored as read.
    void deserialize(ZynStream& stream) override;
    // The value as a typed value of the attribute's own type.
    void serializeValue(ZynStream& stream) const override { ZynValue(value).serialize(stream); }
    // A typed value of any type, applied through setValueFromZynValue.
    void deserializeValue(ZynStream& stream) override;

    // The instance property, else the definition's, else defaultValue.
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override;
    // The definition's properties, then the instance properties whose names it lacks;
    // without a definition a copy of the instance properties.
    void getProperties(std::map<ZynString, ZynValue>& out) const override;
    void setInstanceProperty(const ZynString& name, const ZynValue& v) override;

    // A value of the attribute's own type is stored through setValue, any other through
    // its text.
    void setValueFromZynValue(const ZynValue& v) override;
    // Integers round half away from zero and saturate; blocks and strings become empty.
    void setValueFromDouble(double d) override;
    void setValueFromString(const ZynString& text) override;
    // The numerical types are clamped to [min, max] (below min first); the 64-bit
    // integers, strings and blocks are stored as given.
    virtual void setValue(const T& v);

    const T& getValue() const { return value; }
    const T& getMin() const { return min; }
    const T& getMax() const { return max; }
    const std::map<ZynString, ZynValue>& getInstanceProperties() const { return properties; }

private:
    T min;
    T max;
    T value;
    const IAttributeDefinition* definition;
    std::map<ZynString, ZynValue> properties;
};

template <typename T>
void Attribute<T>::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(id);
    stream.writeZynString(name);
    stream << min << max << value;
    stream.writeZynULong(static_cast<unsigned int>(enums.size()));
    for (const ZynString& text : enums)
        stream.writeZynString(text);
    stream.writeZynULong(static_cast<unsigned int>(properties.size()));
    for (const auto& entry : properties) {
        stream.writeZynString(entry.first);
        entry.second.serialize(stream);
    }
}

template <typename T>
void Attribute<T>::deserialize(ZynStream& stream)
{
    id = stream.readZynUWord();
    stream.readZynString(name);
    stream >> min >> max >> value;
    deserializeVector(stream, enums);
    if (stream.getProperty(PROPERTY_VERSION_ID) < 9)
        return;
    properties.clear();
    unsigned int count = stream.readZynULong();
    // One entry at a time: a corrupt count ends with the stream's data.
    for (unsigned int i = 0; i < count; ++i) {
        ZynString propertyName;
        stream.readZynString(propertyName);
        ZynValue propertyValue;
        propertyValue.deserialize(stream);
        properties.erase(propertyName);
        properties.emplace(propertyName, propertyValue);
    }
}

template <typename T>
void Attribute<T>::deserializeValue(ZynStream& stream)
{
    ZynValue read;
    read.deserialize(stream);
    try {
        setValueFromZynValue(read);
    } catch (const ZynValueTypeException&) {
        throw BadAttributeTypeException(id);
    }
}

template <typename T>
ZynValue Attribute<T>::getProperty(const ZynString& propertyName, const ZynValue& defaultValue) const
{
    auto it = properties.find(propertyName);
    if (it != properties.end())
        return it->second;
    if (definition)
        return definition->getProperty(propertyName, defaultValue);
    return defaultValue;
}

template <typename T>
void Attribute<T>::getProperties(std::map<ZynString, ZynValue>& out) const
{
    if (!definition) {
        if (&out != &properties)
            out = properties;
        return;
    }
    std::map<ZynString, ZynValue> merged;
    definition->getProperties(merged);
    for (const auto& entry : properties)
        merged.emplace(entry.first, entry.second);
    out.swap(merged);
}

template <typename T>
void Attribute<T>::setInstanceProperty(const ZynString& propertyName, const ZynValue& v)
{
    properties.erase(propertyName);
    properties.emplace(propertyName, v);
}

template <typename T>
void Attribute<T>::setValueFromZynValue(const ZynValue& v)
{
    if (v.getZynDataType() == getZynDataType())
        setValue(v.get<T>());
    else
        setValueFromString(v.toString());
}

template <typename T>
void Attribute<T>::setValueFromDouble(double d)
{
    T converted {};
    fromDouble(d, converted);
    setValue(converted);
}

template <typename T>
void Attribute<T>::setValueFromString(const ZynString& text)
{
    T converted {};
    fromString(converted, text);
    setValue(converted);
}

template <typename T>
void Attribute<T>::setValue(const T& v)
{
    if constexpr (NUMERICAL) {
        if (v < min)
            value = min;
        else if (v > max)
            value = max;
        else
            value = v;
    } else {
        value = v;
    }
}

extern template class Attribute<signed char>;
extern template class Attribute<unsigned char>;
extern template class Attribute<short>;
extern template class Attribute<unsigned short>;
extern template class Attribute<int>;
extern template class Attribute<unsigned int>;
extern template class Attribute<float>;
extern template class Attribute<double>;
extern template class Attribute<ZynBlock>;
extern template class Attribute<ZynString>;
extern template class Attribute<long long>;
extern template class Attribute<unsigned long long>;
extern template class Attribute<ZynBigBlock>;
extern template class Attribute<ZynUnits>;
extern template class Attribute<ZynPercent>;
extern template class Attribute<ZynError>;

}
