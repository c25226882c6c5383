#pragma once
// The typed state variable: one value of one of the sixteen data types. Range, default,
// enumeration names, flags, control law and owner come from its definition, or from its
// own override record once the instance changed any of range, default or names.
//
// Every change made for a caller ends in setValue: the owner's write check, the enabled
// gate, the owner's validation, the control law's range check, the store and the owner's
// change report, in that order.
#include "framework/controllaw/ControlLaw.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"
#include "framework/typed/DefinitionInterfaces.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Vorn {

// Permission bits of a state variable asked of its owner.
constexpr unsigned int SV_READ_PERMISSION = 0x10000;
constexpr unsigned int SV_WRITE_PERMISSION = 0x20000;

// The text forms of the refusals.
constexpr const char* SV_CANNOT_SET = "user cannot set sv";
constexpr const char* SV_CANNOT_READ = "user cannot read sv";

// The enumeration index of a number: its truncation when it is finite, not negative and
// below count; false (no name) otherwise.
bool enumIndexOf(double number, size_t count, size_t& index);

// One instance's own minimum, maximum, default and enumeration names.
template <typename T>
class SVOverride {
public:
    SVOverride() : min(), max(), defaultValue() {}
    SVOverride(const T& min, const T& max, const T& defaultValue, const std::vector<ZynString>& enums)
        : min(min), max(max), defaultValue(defaultValue), enums(enums)
    {
    }
    virtual ~SVOverride() = default;

    virtual T getMin() const { return min; }
    virtual T getMax() const { return max; }
    virtual T getDefault() const { return defaultValue; }
    virtual const std::vector<ZynString>& getEnums() const { return enums; }
    // Minimum, maximum and default in T's encoding; the names are not streamed.
    virtual void serialize(ZynStream& stream) const { stream << min << max << defaultValue; }
    virtual void deserialize(ZynStream& stream) { stream >> min >> max >> defaultValue; }

    T min;
    T max;
    T defaultValue;
    std::vector<ZynString> enums;
};

template <typename T>
class SV : public SVBase {
public:
    static constexpr bool NUMERICAL = lawdetail::IsNumerical<T>::value;

    // The value starts as the definition's default, stored as it is; the definition is
    // not owned.
    SV(unsigned short id, unsigned short instanceFlags, ISVDefinition<T>* definition)
        : SVBase(id, instanceFlags), value(definition->getDefault()), definition(definition)
    {
    }
    ~SV() override = default;

    // Accessors: no permission check, no report.
    unsigned short getClassId() const override { return definition->getClassId(); }
    ControlLawBase* getControlLawBase() const override { return getControlLaw(); }
    ZynObject* getOwner() const override { return definition->getOwner(); }
    ZynString getName() const override { return hasName() ? SVBase::getName() : definition->getName(id); }
    ZynDataType getZynDataType() const override { return zynDataTypeOf<T>(); }
    const ISVDefinitionBase* getDefinition() const override { return definition; }
    const ISVDefinition<T>* getTypedDefinition() const { return definition; }
    // The definition's flags as the owner adjusts them; without an owner, the definition's.
    unsigned int getFlags() const override
    {
        unsigned int flags = definition->getFlags();
        if (ZynObject* owner = definition->getOwner())
            owner->overrideSvFlags(*this, flags);
        return flags;
    }
    bool valueIsDefault() const override { return value == getDefault(); }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) override
    {
        return definition->getProperty(name, defaultValue);
    }
    void getProperties(std::map<ZynString, ZynValue>& out) override { definition->getProperties(out); }

    // Enabling and disabling need the caller's set permission.
    void setEnabled(bool enabled, const GlobalAddress& caller) override
    {
        requireWrite(caller);
        SVBase::setEnabled(enabled, caller);
    }

    // The write road and its relatives.
    virtual ControlLaw<T>* getControlLaw() const { return definition->getControlLaw(); }
    virtual void setValue(const T& newValue, const GlobalAddress& caller, bool notify);
    // Replaces newValue by what setValue would store; stores and reports nothing. A
    // caller without the read permission gets the value back unchanged.
    virtual void peekSetValue(T& newValue, const GlobalAddress& caller);
    virtual T getValue(const GlobalAddress& caller, bool notifyRead) const;
    virtual T getMin() const { return overrideRecord ? overrideRecord->getMin() : definition->getMin(); }
    virtual T getMax() const { return overrideRecord ? overrideRecord->getMax() : definition->getMax(); }
    virtual T getDefault() const
    {
        return overrideRecord ? overrideRecord->getDefault() : definition->getDefault();
    }
    // The new limit goes into the override record, then the stored value is re-checked
    // against it as the administrator.
    virtual void setMin(const T& min);
    virtual void setMax(const T& max);
    // Only stored: the value is not re-checked.
    virtual void setDefault(const T& defaultValue);
    virtual T getMinOut() const
    {
        ControlLaw<T>* law = getControlLaw();
        return law->hasMinOut() ? law->getMinOut().value : getMin();
    }
    virtual T getMaxOut() const
    {
        ControlLaw<T>* law = getControlLaw();
        return law->hasMaxOut() ? law->getMaxOut().value : getMax();
    }

    // Moves value into the current range and through the law's validator; true when
    // either changed it.
    bool rangeCheckValue(T& candidate) const;
    void pokeValue(const GlobalAddress& caller) override;

    void setValueFromZynValue(const ZynValue& newValue, const GlobalAddress& caller, bool notify) override;
    void peekSetValueFromZynValue(ZynValue& newValue, const GlobalAddress& caller) override;
    void setValueFromUnits(double units, const GlobalAddress& caller, bool notify) override;
    void bumpValueFromUnits(double amount, const GlobalAddress& caller, bool notify) override;
    void setValueFromNormalized(double fraction, const GlobalAddress& caller, bool notify) override;
    void bumpValueFromNormalized(double amount, const GlobalAddress& caller, bool notify) override;
    void setValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify) override;
    void bumpValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify) override;
    void bumpValueFromSteps(int steps, const GlobalAddress& caller, bool notify) override;

    // Reads through getValue (read permission, optional read report).
    double getValueAsUnits(const GlobalAddress& caller, bool notifyRead) override
    {
        T current = getValue(caller, notifyRead);
        return getControlLaw()->toUnits(current);
    }
    double getValueAsNormalized(const GlobalAddress& caller, bool notifyRead) override
    {
        ControlLaw<T>* law = getControlLaw();
        T current = getValue(caller, notifyRead);
        return law->toNormalized(current, getMin(), getMax());
    }
    ZynValue getValueAsZynValue(const GlobalAddress& caller, bool notifyRead) override
    {
        return ZynValue(getValue(caller, notifyRead));
    }
    ZynString getValueAsString(const GlobalAddress& caller, const ControlLawStringFormat& format,
                               bool notifyRead) override;
    // Whether the stored value is the law's min-out (max-out) value; read as the
    // administrator, whatever the instance flags say.
    bool isMinOut() override;
    bool isMaxOut() override;

    // Conversions of a supplied value: nothing is read or changed, no permission asked.
    double getNormalizedFromZynValue(const ZynValue& v) override;
    ZynString getStringFromZynValue(const ZynValue& v, const ControlLawStringFormat& format) override;
    double getUnitsFromZynValue(const ZynValue& v) override;
    ZynValue getZynValueFromNormalized(double fraction) override
    {
        return ZynValue(getControlLaw()->fromNormalized(fraction, getMin(), getMax(), getDefault()));
    }
    ZynValue getZynValueFromUnits(double units) override { return ZynValue(getControlLaw()->fromUnits(units)); }
    ZynValue getZynValueFromString(const ZynString& text) override;

    const std::vector<ZynString>& getEnums() override
    {
        return overrideRecord ? overrideRecord->getEnums() : definition->getEnums();
    }
    // The definition's names leave an instance without override as it is; any other list
    // becomes the instance's own.
    void setEnums(std::vector<ZynString>& names) override;

    // The record: common head, value, override flag and override record.
    void serialize(ZynStream& stream) override;
    // Stores what it reads without any check or report; the override flag is read from
    // version 10 on.
    void deserialize(ZynStream& stream) override;
    // The value as a typed value, read as the administrator.
    void serializeValue(ZynStream& stream) override;
    // A typed value of the state variable's own type, set for the caller with a report.
    void deserializeValue(ZynStream& stream, const GlobalAddress& caller) override;

    // The fixed attributes by id: 0 data type, 1 name, 2 min, 3 max, 4 class id, 5 flags,
    // 6 default, 7 the constant 0, 10 a free byte, 0xFFFF the instance flags.
    ZynValue getAttributeAsZynValue(unsigned short attributeId) override;
    // Writes need the caller's set permission; a value of the wrong type is ignored.
    void setAttributeFromZynValue(unsigned short attributeId, const ZynValue& v, const GlobalAddress& caller) override;
    using SVBase::getAttributeAsZynValue;
    using SVBase::setAttributeFromZynValue;

    unsigned int getMemoryUse() override;

    // The override record, created from the definition on first need.
    SVOverride<T>* getOverride();
    bool hasOverride() const { return overrideRecord != nullptr; }

    // The stored value itself, for the definition that builds the state variable and for
    // tests; no permission, no report.
    const T& peekStoredValue() const { return value; }
    // The first store after creation: through setValue as the administrator without a
    // report when the definition has an owner, else range-checked and stored directly.
    void initialiseValue(const T& initial);

private:
    // The owner; a state variable whose definition has none throws ParentPoNotSetException.
    ZynObject& requireOwner() const;
    void requireWrite(const GlobalAddress& caller) const;

    T value;
    ISVDefinition<T>* definition;
    std::unique_ptr<SVOverride<T>> overrideRecord;
};

// ---------------------------------------------------------------------------------------

template <typename T>
ZynObject& SV<T>::requireOwner() const
{
    ZynObject* owner = definition->getOwner();
    if (!owner)
        throw ParentPoNotSetException();
    return *owner;
}

template <typename T>
void SV<T>::requireWrite(const GlobalAddress& caller) const
{
    if (!requireOwner().checkSVPermissions(caller, id, SV_WRITE_PERMISSION))
        throw SecurityException(SV_CANNOT_SET);
}

template <typename T>
void SV<T>::setValue(const T& newValue, const GlobalAddress& caller, bool notify)
{
    ZynObject& owner = requireOwner();
    if (!owner.checkSVPermissions(caller, id, SV_WRITE_PERMISSION))
        throw SecurityException(SV_CANNOT_SET);
    if (owner.isValidationEnabled() && !isEnabled())
        return;
    FastZynValue<T> working(newValue);
    if (notify && owner.isValidationEnabled() && !isSensor())
        owner.validateSVChange(*this, working, caller);
    T result = working.template getRef<T>();
    rangeCheckValue(result);
    bool changed = !(value == result);
    value = result;
    if (notify)
        owner.onSVChange(*this, changed, caller);
}

template <typename T>
void SV<T>::peekSetValue(T& newValue, const GlobalAddress& caller)
{
    ZynObject& owner = requireOwner();
    if (!owner.checkSVPermissions(caller, id, SV_READ_PERMISSION))
        return;
    if (owner.isValidationEnabled() && !isEnabled())
        return;
    FastZynValue<T> working(newValue);
    rangeCheckValue(working.template getRef<T>());
    if (owner.isValidationEnabled())
        owner.validateSVChange(*this, working, caller);
    newValue = working.template getRef<T>();
}

template <typename T>
T SV<T>::getValue(const GlobalAddress& caller, bool notifyRead) const
{
    ZynObject& owner = requireOwner();
    if (!owner.checkSVPermissions(caller, id, SV_READ_PERMISSION))
        throw SecurityException(SV_CANNOT_READ);
    if (notifyRead)
        owner.onSVRead(id, *this);
    return value;
}

template <typename T>
bool SV<T>::rangeCheckValue(T& candidate) const
{
    ControlLaw<T>* law = getControlLaw();
    bool changed = law->rangeCheckValue(getMin(), getMax(), usesMinOut(), usesMaxOut(), candidate);
    changed = law->validateValue(getMin(), getMax(), usesMinOut(), usesMaxOut(), candidate) || changed;
    return changed;
}

template <typename T>
void SV<T>::pokeValue(const GlobalAddress& caller)
{
    T copy = value;
    if (rangeCheckValue(copy))
        setValue(copy, caller, true);
}

template <typename T>
void SV<T>::initialiseValue(const T& initial)
{
    if (definition->getOwner()) {
        setValue(initial, Admin, false);
        return;
    }
    T checked = initial;
    rangeCheckValue(checked);
    value = checked;
}

template <typename T>
void SV<T>::setMin(const T& min)
{
    getOverride()->min = min;
    pokeValue(Admin);
}

template <typename T>
void SV<T>::setMax(const T& max)
{
    getOverride()->max = max;
    pokeValue(Admin);
}

template <typename T>
void SV<T>::setDefault(const T& defaultValue)
{
    getOverride()->defaultValue = defaultValue;
}

template <typename T>
SVOverride<T>* SV<T>::getOverride()
{
    if (!overrideRecord) {
        // Filled completely before it is kept: a failing getter leaves no record behind.
        T min = definition->getMin();
        T max = definition->getMax();
        T defaultValue = definition->getDefault();
        overrideRecord.reset(new SVOverride<T>(min, max, defaultValue, definition->getEnums()));
    }
    return overrideRecord.get();
}

template <typename T>
void SV<T>::setEnums(std::vector<ZynString>& names)
{
    if (!overrideRecord && names == definition->getEnums())
        return;
    getOverride()->enums = names;
}

template <typename T>
void SV<T>::setValueFromZynValue(const ZynValue& newValue, const GlobalAddress& caller, bool notify)
{
    try {
        ZynDataType type = newValue.getZynDataType();
        if (type == getZynDataType())
            setValue(newValue.get<T>(), caller, notify);
        else if (type == UNITS)
            setValueFromUnits(newValue.get<ZynUnits>().value, caller, notify);
        else if (type == PERCENT)
            setValueFromNormalized(newValue.get<ZynPercent>().value / 100.0, caller, notify);
        else
            setValueFromString(newValue.toString(), caller, notify);
    } catch (const ZynValueTypeException&) {
        throw BadSVTypeException(id);
    }
}

template <typename T>
void SV<T>::peekSetValueFromZynValue(ZynValue& newValue, const GlobalAddress& caller)
{
    try {
        peekSetValue(newValue.getRef<T>(), caller);
    } catch (const ZynValueTypeException&) {
        throw BadSVTypeException(id);
    }
}

template <typename T>
void SV<T>::setValueFromUnits(double units, const GlobalAddress& caller, bool notify)
{
    setValue(getControlLaw()->fromUnits(units), caller, notify);
}

template <typename T>
void SV<T>::bumpValueFromUnits(double amount, const GlobalAddress& caller, bool notify)
{
    double current = getValueAsUnits(caller, notify);
    setValue(getControlLaw()->fromUnits(current + amount), caller, notify);
}

template <typename T>
void SV<T>::setValueFromNormalized(double fraction, const GlobalAddress& caller, bool notify)
{
    setValue(getControlLaw()->fromNormalized(fraction, getMin(), getMax(), value), caller, notify);
}

template <typename T>
void SV<T>::bumpValueFromNormalized(double amount, const GlobalAddress& caller, bool notify)
{
    double current = getValueAsNormalized(caller, notify);
    T min = getMin();
    T max = getMax();
    setValue(getControlLaw()->fromNormalized(current + amount, min, max, value), caller, notify);
}

template <typename T>
void SV<T>::setValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify)
{
    if constexpr (NUMERICAL) {
        const std::vector<ZynString>& names = getEnums();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == text) {
                setValueFromUnits(static_cast<double>(i), caller, notify);
                return;
            }
        }
    }
    setValue(getControlLaw()->fromString(text), caller, notify);
}

template <typename T>
void SV<T>::bumpValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify)
{
    ControlLaw<T>* law = getControlLaw();
    double amount = law->toUnits(law->fromString(text));
    double current = getValueAsUnits(caller, notify);
    setValueFromUnits(amount + current, caller, notify);
}

template <typename T>
void SV<T>::bumpValueFromSteps(int steps, const GlobalAddress& caller, bool notify)
{
    T copy = value;
    getControlLaw()->step(steps, getMin(), getMax(), usesMinOut(), usesMaxOut(), copy);
    setValue(copy, caller, notify);
}

template <typename T>
ZynString SV<T>::getValueAsString(const GlobalAddress& caller, const ControlLawStringFormat& format, bool notifyRead)
{
    ControlLaw<T>* law = getControlLaw();
    T current = getValue(caller, notifyRead);
    if constexpr (NUMERICAL) {
        const std::vector<ZynString>& names = getEnums();
        if (!names.empty()) {
            size_t index = 0;
            if (enumIndexOf(getValueAsUnits(caller, notifyRead), names.size(), index))
                return names[index];
        }
    }
    return law->toString(current, getMin(), getMax(), usesMinOut(), usesMaxOut(), format);
}

template <typename T>
ZynString SV<T>::getStringFromZynValue(const ZynValue& v, const ControlLawStringFormat& format)
{
    ControlLaw<T>* law = getControlLaw();
    if (v.getZynDataType() != law->getZynDataType())
        return ZynString();
    if constexpr (NUMERICAL) {
        const std::vector<ZynString>& names = getEnums();
        if (!names.empty()) {
            size_t index = 0;
            if (enumIndexOf(v.toDouble(), names.size(), index))
                return names[index];
        }
    }
    return law->toString(v, getMin(), getMax(), usesMinOut(), usesMaxOut(), format);
}

template <typename T>
double SV<T>::getUnitsFromZynValue(const ZynValue& v)
{
    ControlLaw<T>* law = getControlLaw();
    if (v.getZynDataType() != law->getZynDataType())
        return 0.0;
    return law->toUnits(v);
}

template <typename T>
double SV<T>::getNormalizedFromZynValue(const ZynValue& v)
{
    ControlLaw<T>* law = getControlLaw();
    if (v.getZynDataType() != law->getZynDataType())
        return 0.0;
    return law->toNormalized(v.get<T>(), getMin(), getMax());
}

template <typename T>
ZynValue SV<T>::getZynValueFromString(const ZynString& text)
{
    if constexpr (NUMERICAL) {
        const std::vector<ZynString>& names = getEnums();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == text)
                return getZynValueFromUnits(static_cast<double>(i));
    }
    return ZynValue(getControlLaw()->fromString(text));
}

template <typename T>
bool SV<T>::isMinOut()
{
    ControlLaw<T>* law = getControlLaw();
    if (!law->hasMinOut())
        return false;
    return getValue(Admin, true) == law->getMinOut().value;
}

template <typename T>
bool SV<T>::isMaxOut()
{
    ControlLaw<T>* law = getControlLaw();
    if (!law->hasMaxOut())
        return false;
    return getValue(Admin, true) == law->getMaxOut().value;
}

template <typename T>
void SV<T>::serialize(ZynStream& stream)
{
    serializeHead(stream);
    stream << value;
    stream.writeZynUByte(overrideRecord ? 1 : 0);
    if (overrideRecord)
        overrideRecord->serialize(stream);
}

template <typename T>
void SV<T>::deserialize(ZynStream& stream)
{
    deserializeHead(stream);
    stream >> value;
    if (stream.getProperty(PROPERTY_VERSION_ID) <= 9)
        return;
    if (stream.readZynByte() == 0)
        return;
    getOverride()->deserialize(stream);
}

template <typename T>
void SV<T>::serializeValue(ZynStream& stream)
{
    ZynValue(getValue(Admin, true)).serialize(stream);
}

template <typename T>
void SV<T>::deserializeValue(ZynStream& stream, const GlobalAddress& caller)
{
    ZynValue read;
    read.deserialize(stream);
    if (read.getZynDataType() != getZynDataType())
        throw ZynValueTypeException();
    setValue(read.get<T>(), caller, true);
}

template <typename T>
ZynValue SV<T>::getAttributeAsZynValue(unsigned short attributeId)
{
    switch (attributeId) {
    case 0: return ZynValue(static_cast<unsigned char>(getZynDataType()));
    case 1: return ZynValue(getName());
    case 2: return ZynValue(getMin());
    case 3: return ZynValue(getMax());
    case 4: return ZynValue(static_cast<unsigned short>(getClassId()));
    case 5: return ZynValue(static_cast<unsigned short>(getFlags() & 0xFFFF));
    case 6: return ZynValue(getDefault());
    case 7: return ZynValue(static_cast<unsigned char>(0));
    case 10: return ZynValue(static_cast<unsigned char>(attribute10Byte));
    case 0xFFFF: return ZynValue(static_cast<unsigned short>(instanceFlags));
    default: throw BadAttributeException(attributeId);
    }
}

template <typename T>
void SV<T>::setAttributeFromZynValue(unsigned short attributeId, const ZynValue& v, const GlobalAddress& caller)
{
    switch (attributeId) {
    case 1:
    case 2:
    case 3:
    case 6:
    case 10:
    case 0xFFFF: break;
    case 4:
    case 5:
    case 7:
    case 8:
    case 9: return;
    default: throw BadAttributeException(attributeId);
    }
    requireWrite(caller);
    ZynDataType type = v.getZynDataType();
    switch (attributeId) {
    case 1:
        if (type != STRING)
            return;
        setName(v.get<ZynString>());
        break;
    case 2:
        if (type != getZynDataType())
            return;
        setMin(v.get<T>());
        break;
    case 3:
        if (type != getZynDataType())
            return;
        setMax(v.get<T>());
        break;
    case 6:
        if (type != getZynDataType())
            return;
        setDefault(v.get<T>());
        break;
    case 10:
        if (type != UBYTE)
            return;
        attribute10Byte = v.get<unsigned char>();
        break;
    default:
        if (type != UWORD)
            return;
        instanceFlags = v.get<unsigned short>();
        break;
    }
    requireOwner().onSvAttributeChange(*this, attributeId, caller);
}

template <typename T>
unsigned int SV<T>::getMemoryUse()
{
    unsigned int bytes = sizeof(*this);
    if (overrideRecord)
        bytes += sizeof(SVOverride<T>);
    return bytes;
}

extern template class SVOverride<signed char>;
extern template class SVOverride<unsigned char>;
extern template class SVOverride<short>;
extern template class SVOverride<unsigned short>;
extern template class SVOverride<int>;
extern template class SVOverride<unsigned int>;
extern template class SVOverride<float>;
extern template class SVOverride<double>;
extern template class SVOverride<ZynBlock>;
extern template class SVOverride<ZynString>;
extern template class SVOverride<long long>;
extern template class SVOverride<unsigned long long>;
extern template class SVOverride<ZynBigBlock>;
extern template class SVOverride<ZynUnits>;
extern template class SVOverride<ZynPercent>;
extern template class SVOverride<ZynError>;

extern template class SV<signed char>;
extern template class SV<unsigned char>;
extern template class SV<short>;
extern template class SV<unsigned short>;
extern template class SV<int>;
extern template class SV<unsigned int>;
extern template class SV<float>;
extern template class SV<double>;
extern template class SV<ZynBlock>;
extern template class SV<ZynString>;
extern template class SV<long long>;
extern template class SV<unsigned long long>;
extern template class SV<ZynBigBlock>;
extern template class SV<ZynUnits>;
extern template class SV<ZynPercent>;
extern template class SV<ZynError>;

}
