#pragma once
// The typed device-abstraction parameter: a width x height array of elements of one data
// type with a minimum, a maximum and a default. Every write checks the index, clamps the
// numerical types, marks the element dirty (unless a sensor) and calls the listeners.
#include "framework/controllaw/LawTraits.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/DAParameterBase.h"
#include "framework/objects/DeviceAbstraction.h"

#include <string>
#include <type_traits>
#include <vector>

namespace Vorn {

// The parts of a parameter's stream form that every type shares, read and checked before
// anything is kept: the element count must equal width x height (each at least 1) and
// stay within DAParameterBase::MAX_ELEMENT_COUNT, and the dirty-bit count must equal it.
// Any disagreement throws ZynStreamReadException.
struct DAParameterDescription {
    ZynString name;
    unsigned int id = 0;
    unsigned int elementCount = 1;
    unsigned int width = 1;
    unsigned int height = 1;
    std::vector<bool> dirtyBits;
    unsigned int flags = 0;
    ZynString widthOption;
    ZynString heightOption;
    unsigned int portType = 0;

    void read(ZynStream& stream);
};

// The element count of a shape (0 taken as 1), or throws BadDAParameterIndexException with
// the parameter id and the shape when it exceeds DAParameterBase::MAX_ELEMENT_COUNT, or
// VornException when that many elements of `elementBytes` bytes exceed
// DAParameterBase::MAX_ELEMENT_BYTES.
unsigned int checkedElementCount(unsigned int id, unsigned int width, unsigned int height,
                                 unsigned long long elementBytes);

// What an element holding `value` takes: the element itself and the bytes of a Block or
// String.
template <typename T>
unsigned long long elementBytes(const T& value)
{
    if constexpr (std::is_base_of_v<std::string, T> || std::is_base_of_v<ByteString, T>)
        return sizeof(T) + value.size();
    else
        return sizeof(T);
}

template <typename T>
class DAParameter : public DAParameterBase {
public:
    static constexpr bool NUMERICAL = lawdetail::IsNumerical<T>::value;

    // 1 x 1, id 0, no flags; bounds, default and the element value-initialised.
    DAParameter() : min(), max(), defaultValue(), values(1, T()) {}
    // Every element holds defaultValue and is clean; a width or height of 0 is 1.
    DAParameter(unsigned int id, const ZynString& name, unsigned int flags, unsigned int portType, unsigned int width,
                unsigned int height, const ZynString& widthOption, const ZynString& heightOption, const T& min,
                const T& max, const T& defaultValue)
        : DAParameterBase(id, name, flags, portType, width,
                          (static_cast<void>(checkedElementCount(id, width, height, elementBytes(defaultValue))), height),
                          widthOption, heightOption),
          min(min), max(max), defaultValue(defaultValue), values(elementCount, defaultValue)
    {
    }
    ~DAParameter() override = default;

    // Keeps the elements with the lowest numbers; new ones take the default and start
    // clean. A shape beyond the element bound throws and changes nothing.
    void setSize(unsigned int newWidth, unsigned int newHeight) override;
    bool setValueFromDouble(double d, const DAParameterIndex& index) override;
    double getValueAsDouble(const DAParameterIndex& index) const override { return toDouble(getValue(index)); }
    bool setValueFromString(const ZynString& text, const DAParameterIndex& index) override;
    ZynString getValueAsString(const DAParameterIndex& index) const override
    {
        return toString(getValue(index), StringFormat());
    }
    ZynValue getValueAsZynValue(const DAParameterIndex& index) const override { return ZynValue(getValue(index)); }
    // Only a value of the parameter's own type; any other throws BadDAParameterTypeException.
    bool setValueFromZynValue(const ZynValue& v, const DAParameterIndex& index) override;
    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    unsigned long long getElementBytes() const override { return elementBytes(defaultValue); }
    // The description, the bounds and default, then the element count and the elements.
    void serialize(ZynStream& stream) const override;
    // Reads what serialize writes; counts that disagree throw ZynStreamReadException and
    // leave the parameter as it was. Listeners are kept.
    void deserialize(ZynStream& stream) override;
    void serializeValue(ZynStream& stream, const DAParameterIndex& index) const override
    {
        ZynValue(getValue(index)).serialize(stream);
    }
    // A typed value of another type throws ZynValueTypeException and changes nothing.
    void deserializeValue(ZynStream& stream, const DAParameterIndex& index) override;

    // Returns whether the stored element changed.
    virtual bool setValue(const T& v, const DAParameterIndex& index);
    virtual T getValue(const DAParameterIndex& index) const { return values[elementNumber(index)]; }

    const T& getMin() const { return min; }
    const T& getMax() const { return max; }
    const T& getDefault() const { return defaultValue; }

private:
    // column + width x row without wrapping; throws BadDAParameterIndexException when it is
    // not below the element count.
    unsigned int elementNumber(const DAParameterIndex& index) const
    {
        unsigned long long n = index.column + static_cast<unsigned long long>(width) * index.row;
        if (n >= elementCount || n >= values.size())
            throw BadDAParameterIndexException(id, index);
        return static_cast<unsigned int>(n);
    }

    T min;
    T max;
    T defaultValue;
    std::vector<T> values;
};

template <typename T>
bool DAParameter<T>::setValue(const T& v, const DAParameterIndex& index)
{
    unsigned int n = elementNumber(index);
    T stored = v;
    if constexpr (NUMERICAL) {
        if (v < min)
            stored = min;
        else if (v > max)
            stored = max;
    }
    bool changed = !(values[n] == stored);
    values[n] = stored;
    if (!isSensor() && n < dirtyBits.size())
        dirtyBits[n] = true;
    callListeners(index, changed);
    return changed;
}

template <typename T>
bool DAParameter<T>::setValueFromZynValue(const ZynValue& v, const DAParameterIndex& index)
{
    if (v.getZynDataType() != getZynDataType())
        throw BadDAParameterTypeException(id);
    return setValue(v.get<T>(), index);
}

template <typename T>
bool DAParameter<T>::setValueFromDouble(double d, const DAParameterIndex& index)
{
    T converted {};
    fromDouble(d, converted);
    return setValue(converted, index);
}

template <typename T>
bool DAParameter<T>::setValueFromString(const ZynString& text, const DAParameterIndex& index)
{
    T converted {};
    fromString(converted, text);
    return setValue(converted, index);
}

template <typename T>
void DAParameter<T>::setSize(unsigned int newWidth, unsigned int newHeight)
{
    unsigned int count = checkedElementCount(id, newWidth, newHeight, elementBytes(defaultValue));
    width = newWidth == 0 ? 1 : newWidth;
    height = newHeight == 0 ? 1 : newHeight;
    if (count == elementCount)
        return;
    values.resize(count, defaultValue);
    dirtyBits.resize(count, false);
    elementCount = count;
}

template <typename T>
void DAParameter<T>::serialize(ZynStream& stream) const
{
    serializeDescription(stream);
    stream << min << max << defaultValue;
    stream.writeZynULong(static_cast<unsigned int>(values.size()));
    for (const T& element : values)
        stream << element;
}

template <typename T>
void DAParameter<T>::deserialize(ZynStream& stream)
{
    DAParameterDescription description;
    description.read(stream);
    T newMin {};
    T newMax {};
    T newDefault {};
    stream >> newMin >> newMax >> newDefault;
    unsigned int count = stream.readZynULong();
    if (count != description.elementCount)
        throw ZynStreamReadException();
    std::vector<T> newValues;
    for (unsigned int i = 0; i < count; ++i) {
        T element {};
        stream >> element;
        newValues.push_back(std::move(element));
    }
    name = description.name;
    id = description.id;
    elementCount = description.elementCount;
    width = description.width;
    height = description.height;
    dirtyBits.swap(description.dirtyBits);
    flags = description.flags;
    widthOption = description.widthOption;
    heightOption = description.heightOption;
    portType = description.portType;
    min = newMin;
    max = newMax;
    defaultValue = newDefault;
    values.swap(newValues);
}

template <typename T>
void DAParameter<T>::deserializeValue(ZynStream& stream, const DAParameterIndex& index)
{
    ZynValue read;
    read.deserialize(stream);
    if (read.getZynDataType() != getZynDataType())
        throw ZynValueTypeException();
    setValue(read.get<T>(), index);
}

// The typed lookups of a device abstraction's parameters: an unknown id throws
// BadDAParameterException, a parameter of another data type BadDAParameterTypeException,
// an index outside the parameter BadDAParameterIndexException.
template <typename T>
DAParameter<T>& DeviceAbstraction::getParameter(unsigned int parameterId)
{
    DAParameterBase& base = getParameterBase(parameterId);
    auto* typed = base.getZynDataType() == zynDataTypeOf<T>() ? dynamic_cast<DAParameter<T>*>(&base) : nullptr;
    if (!typed)
        throw BadDAParameterTypeException(parameterId);
    return *typed;
}

template <typename T>
T DeviceAbstraction::getParameterValue(unsigned int parameterId, const DAParameterIndex& index)
{
    return getParameter<T>(parameterId).getValue(index);
}

extern template class DAParameter<signed char>;
extern template class DAParameter<unsigned char>;
extern template class DAParameter<short>;
extern template class DAParameter<unsigned short>;
extern template class DAParameter<int>;
extern template class DAParameter<unsigned int>;
extern template class DAParameter<float>;
extern template class DAParameter<double>;
extern template class DAParameter<ZynBlock>;
extern template class DAParameter<ZynString>;
extern template class DAParameter<long long>;
extern template class DAParameter<unsigned long long>;
extern template class DAParameter<ZynBigBlock>;
extern template class DAParameter<ZynUnits>;
extern template class DAParameter<ZynPercent>;
extern template class DAParameter<ZynError>;

}
