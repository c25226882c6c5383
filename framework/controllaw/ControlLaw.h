#pragma once
// The typed control law: a range, two out values and an optional validator chain
// over one of the sixteen value types, mapping a value between its raw form, its
// units (raw × scale + offset), a normalised fraction 0..1 and text.
//
// Laws are built once at start-up, completed where they are built and only read
// afterwards; every operation but the set-up ones is const and keeps no state.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/controllaw/ControlLawBase.h"
#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/controllaw/LawTraits.h"
#include "framework/controllaw/UnitsFormatter.h"
#include "framework/core/ZynString.h"
#include "framework/core/ZynDataType.h"
#include "framework/core/ZynValue.h"

namespace Vorn {

template <typename T>
class ControlLaw : public ControlLawBase {
public:
    // Corrects a value before a state variable stores it. Validators form a chain
    // owned by the law; deleting one deletes the rest of its chain.
    class Validator {
    public:
        Validator() : next(nullptr) {}
        Validator(const Validator&) = delete;
        Validator& operator=(const Validator&) = delete;
        virtual ~Validator()
        {
            delete next;
            next = nullptr;
        }
        // Returns true when the value was changed.
        virtual bool validate(const ControlLaw<T>& law, const T& min, const T& max, bool useMinOut,
                              bool useMaxOut, T& value) const = 0;
        // This validator, the law's range check, then the rest of the chain; true when
        // any step changed the value.
        virtual bool callValidate(const ControlLaw<T>& law, const T& min, const T& max, bool useMinOut,
                                  bool useMaxOut, T& value) const
        {
            bool changed = validate(law, min, max, useMinOut, useMaxOut, value);
            changed = law.rangeCheckValue(min, max, useMinOut, useMaxOut, value) || changed;
            if (next)
                changed = next->callValidate(law, min, max, useMinOut, useMaxOut, value) || changed;
            return changed;
        }

        Validator* next;
    };

    // Appends numbers in units to the law's suggested scale marks, each clamped into
    // the law's range: ControlLaw<float>::UnitsMarkStream(law) << 20 << 1000;
    class UnitsMarkStream {
    public:
        explicit UnitsMarkStream(ControlLaw<T>& l) : law(l) {}
        UnitsMarkStream& operator<<(double units)
        {
            float mark = static_cast<float>(toDouble(law.fromUnits(units)));
            law.addSuggestedScaleMarks(std::vector<ZynValue>(1, ZynValue(mark)));
            return *this;
        }

    private:
        ControlLaw<T>& law;
    };

    ControlLaw(const UnitsFormatter& formatter, const T& minimum, const T& maximum, OutValue<T> minOutValue,
               OutValue<T> maxOutValue);
    ~ControlLaw() override;

    ZynDataType getZynDataType() const override;
    ZynValue getZynValueFromString(const ZynString& text) const override;
    double toUnits(const ZynValue& value) const override;
    ZynValue getZynValueFromUnits(double units) const override;
    void setLinearMapping(double unitsAtMin, double unitsAtMax) override;
    void addSuggestedScaleMarkFromString(const ZynString& text) override;
    const OutValueBase& getMinOutValue() const override { return minOut; }
    const OutValueBase& getMaxOutValue() const override { return maxOut; }
    ZynValue getMinAsZynValue() const override;
    ZynValue getMaxAsZynValue() const override;

    // Clamps the value to the caller's range, or to an out value where allowed.
    virtual bool rangeCheckValue(const T& min, const T& max, bool useMinOut, bool useMaxOut, T& value) const;
    // Runs the validator chain; false without one.
    virtual bool validateValue(const T& min, const T& max, bool useMinOut, bool useMaxOut, T& value) const;
    // Moves the value by count units, within the law's own range.
    virtual void step(int count, const T& min, const T& max, bool useMinOut, bool useMaxOut, T& value) const;
    virtual ZynString toString(const ZynValue& value, const T& min, const T& max, bool useMinOut, bool useMaxOut,
                               const ControlLawStringFormat& format) const;
    virtual ZynString toString(const T& value, const T& min, const T& max, bool useMinOut, bool useMaxOut,
                               const ControlLawStringFormat& format) const;
    virtual double toUnits(const T& value) const;
    virtual double toNormalized(const T& value, const T& min, const T& max) const;
    virtual T fromString(const ZynString& text) const;
    virtual T fromUnits(double units) const;
    virtual T fromNormalized(double fraction, const T& min, const T& max, const T& fallback) const;

    // Appends a validator to the end of the chain; the law takes ownership.
    void addValidator(Validator* v);
    const Validator* getValidator() const { return validator; }

    const T& getMin() const { return min; }
    const T& getMax() const { return max; }
    const OutValue<T>& getMinOut() const { return minOut; }
    const OutValue<T>& getMaxOut() const { return maxOut; }

protected:
    void updateUnitsBounds() override;
    // Brings a caller's range end into the law's own range (no out values).
    T clampToLaw(const T& v) const;
    // (u - lo) / (hi - lo) without overflowing on ranges wider than a double can
    // span; 0 for an empty range and for NaN, 0 or 1 for an infinite result.
    static double fraction(double u, double uLo, double uHi);
    // lo + f × (hi - lo) without overflowing on very wide ranges.
    static double interpolate(double uLo, double uHi, double f);

    T min;
    T max;
    OutValue<T> minOut;
    OutValue<T> maxOut;
    Validator* validator;
};

template <typename T>
ControlLaw<T>::ControlLaw(const UnitsFormatter& formatter, const T& minimum, const T& maximum,
                          OutValue<T> minOutValue, OutValue<T> maxOutValue)
    : ControlLawBase(formatter), min(minimum), max(maximum), minOut(minOutValue), maxOut(maxOutValue),
      validator(nullptr)
{
    updateUnitsBounds();
}

template <typename T>
ControlLaw<T>::~ControlLaw()
{
    delete validator;
    validator = nullptr;
}

template <typename T>
ZynDataType ControlLaw<T>::getZynDataType() const
{
    return Vorn::getZynDataType(T());
}

template <typename T>
ZynValue ControlLaw<T>::getZynValueFromString(const ZynString& text) const
{
    return ZynValue(fromString(text));
}

template <typename T>
double ControlLaw<T>::toUnits(const ZynValue& value) const
{
    if (value.getZynDataType() != getZynDataType())
        return 0.0;
    return toUnits(value.template get<T>());
}

template <typename T>
ZynValue ControlLaw<T>::getZynValueFromUnits(double units) const
{
    return ZynValue(fromUnits(units));
}

template <typename T>
ZynValue ControlLaw<T>::getMinAsZynValue() const
{
    return ZynValue(min);
}

template <typename T>
ZynValue ControlLaw<T>::getMaxAsZynValue() const
{
    return ZynValue(max);
}

template <typename T>
void ControlLaw<T>::updateUnitsBounds()
{
    minUnits = toUnits(min);
    maxUnits = toUnits(max);
}

template <typename T>
void ControlLaw<T>::setLinearMapping(double unitsAtMin, double unitsAtMax)
{
    const double dMin = Vorn::toDouble(min);
    const double dMax = Vorn::toDouble(max);
    if (dMin == dMax) {
        // Also the string and block laws, whose ends both read as 0.
        setLinearMappingMC(1.0, 0.0);
        return;
    }
    const double s = (unitsAtMax - unitsAtMin) / (dMax - dMin);
    setLinearMappingMC(s, unitsAtMax - dMax * s);
}

template <typename T>
void ControlLaw<T>::addValidator(Validator* v)
{
    if (!v)
        return;
    if (!validator) {
        validator = v;
        return;
    }
    Validator* last = validator;
    while (last->next)
        last = last->next;
    last->next = v;
}

template <typename T>
T ControlLaw<T>::clampToLaw(const T& v) const
{
    T r = v;
    rangeCheckValue(min, max, false, false, r);
    return r;
}

template <typename T>
bool ControlLaw<T>::rangeCheckValue(const T& lo, const T& hi, bool useMinOut, bool useMaxOut, T& value) const
{
    if constexpr (!lawdetail::IsNumerical<T>::value) {
        (void)lo;
        (void)hi;
        (void)useMinOut;
        (void)useMaxOut;
        (void)value;
        return false;
    } else {
        const T v = value;
        T result = v;
        if (lawdetail::lessEq(v, lo))
            result = (useMinOut && hasMinOut()) ? minOut.value : lo;
        if (lawdetail::greaterEq(v, hi))
            result = (useMaxOut && hasMaxOut()) ? maxOut.value : hi;
        value = result;
        return !lawdetail::same(result, v);
    }
}

template <typename T>
bool ControlLaw<T>::validateValue(const T& lo, const T& hi, bool useMinOut, bool useMaxOut, T& value) const
{
    if (!validator)
        return false;
    return validator->callValidate(*this, lo, hi, useMinOut, useMaxOut, value);
}

template <typename T>
void ControlLaw<T>::step(int count, const T&, const T&, bool, bool, T& value) const
{
    value = fromUnits(toUnits(value) + count);
}

template <typename T>
double ControlLaw<T>::toUnits(const T& value) const
{
    return Vorn::toDouble(value) * scale + offset;
}

template <typename T>
double ControlLaw<T>::fraction(double u, double uLo, double uHi)
{
    double d = uHi - uLo;
    double r;
    if (std::isfinite(d)) {
        if (d == 0.0)
            return 0.0;
        r = (u - uLo) / d;
    } else {
        // The ends are further apart than a double can span (the FLOAT64 law):
        // halve everything first.
        d = uHi * 0.5 - uLo * 0.5;
        if (d == 0.0)
            return 0.0;
        r = (u * 0.5 - uLo * 0.5) / d;
    }
    if (std::isnan(r))
        return 0.0;
    if (std::isinf(r))
        return r > 0.0 ? 1.0 : 0.0;
    return r;
}

template <typename T>
double ControlLaw<T>::interpolate(double uLo, double uHi, double f)
{
    const double d = uHi - uLo;
    if (std::isfinite(d))
        return uLo + f * d;
    return uLo * (1.0 - f) + uHi * f;
}

template <typename T>
double ControlLaw<T>::toNormalized(const T& value, const T& lo, const T& hi) const
{
    if constexpr (!lawdetail::IsNumerical<T>::value) {
        (void)value;
        (void)lo;
        (void)hi;
        return 0.0;
    } else {
        const T cLo = clampToLaw(lo);
        const T cHi = clampToLaw(hi);
        const double u = toUnits(value);
        const double uLo = toUnits(cLo);
        const double uHi = toUnits(cHi);
        if (hasMinOut() && lawdetail::equal(value, minOut.value))
            return 0.0;
        if (hasMaxOut() && lawdetail::equal(value, maxOut.value))
            return 1.0;
        return fraction(u, uLo, uHi);
    }
}

template <typename T>
T ControlLaw<T>::fromNormalized(double f, const T& lo, const T& hi, const T& fallback) const
{
    if constexpr (!lawdetail::IsNumerical<T>::value) {
        (void)f;
        (void)lo;
        (void)hi;
        return fallback;
    } else {
        (void)fallback;
        const double cf = rangeCheckNormalized(f);
        const T cLo = clampToLaw(lo);
        const T cHi = clampToLaw(hi);
        if (cf == 0.0 && hasMinOut())
            return minOut.value;
        if (cf == 1.0 && hasMaxOut())
            return maxOut.value;
        return fromUnits(interpolate(toUnits(cLo), toUnits(cHi), cf));
    }
}

template <typename T>
T ControlLaw<T>::fromUnits(double units) const
{
    // NaN units are read as 0 units, so that no NaN reaches a conversion.
    if (std::isnan(units))
        units = 0.0;
    // With a mapping that runs downwards the lower units bound belongs to max.
    const bool inverted = minUnits > maxUnits;
    const double lowUnits = inverted ? maxUnits : minUnits;
    const double highUnits = inverted ? minUnits : maxUnits;
    if (lowUnits > units)
        return inverted ? max : min;
    if (highUnits < units)
        return inverted ? min : max;
    if (scale == 0.0)
        return min;
    T result = T();
    lawdetail::fromDoubleSaturating((units - offset) / scale, result);
    return result;
}

template <typename T>
ZynString ControlLaw<T>::toString(const ZynValue& value, const T& lo, const T& hi, bool useMinOut, bool useMaxOut,
                                  const ControlLawStringFormat& format) const
{
    if (value.getZynDataType() != getZynDataType())
        return value.toString();
    return toString(value.template get<T>(), lo, hi, useMinOut, useMaxOut, format);
}

namespace lawdetail {
// The scaled number text of a units value, with the unit name when asked for.
ZynString formatUnits(double units, const UnitsFormatter& formatter, const ControlLawStringFormat& format);
// Reads a number and an optional unit word; returns the number in the formatter's
// plain unit and whether the word named a scale other than the plain one.
double parseUnits(const ZynString& text, const UnitsFormatter& formatter, bool& scaled);
// Whether the input names an out value's text: anywhere in it, or as the whole input
// with blanks at either end removed.
bool outTextMatches(const ZynString& input, const ZynString& outText, bool whole);
} // namespace lawdetail

template <typename T>
ZynString ControlLaw<T>::toString(const T& value, const T& lo, const T& hi, bool useMinOut, bool useMaxOut,
                                  const ControlLawStringFormat& format) const
{
    const ControlLawStringFormat& chosen = format.useDefault() ? getFormat() : format;
    if constexpr (!lawdetail::IsNumerical<T>::value) {
        (void)lo;
        (void)hi;
        (void)useMinOut;
        (void)useMaxOut;
        return Vorn::toString(value, chosen);
    } else {
        const double units = toUnits(value);
        if (areEnumsSet() && !getEnums().empty()) {
            const std::vector<ZynString>& names = getEnums();
            // The index is the units value truncated toward zero.
            if (units > -1.0 && units < static_cast<double>(names.size()))
                return names[static_cast<std::size_t>(units)];
        }
        const T cLo = clampToLaw(lo);
        const T cHi = clampToLaw(hi);
        if (useMinOut && hasMinOut() && lawdetail::lessEq(value, cLo))
            return minOut.text;
        if (useMaxOut && hasMaxOut() && lawdetail::greaterEq(value, cHi))
            return maxOut.text;
        return lawdetail::formatUnits(units, getUnitsFormatter(), chosen);
    }
}

template <typename T>
T ControlLaw<T>::fromString(const ZynString& text) const
{
    if constexpr (!lawdetail::IsNumerical<T>::value) {
        T result = T();
        Vorn::fromString(result, text);
        return result;
    } else {
        bool scaled = false;
        const double number = lawdetail::parseUnits(text, getUnitsFormatter(), scaled);
        if (!scaled) {
            if (hasMinOut() && lawdetail::outTextMatches(text, minOut.text, isOutTextWholeMatch()))
                return minOut.value;
            if (hasMaxOut() && lawdetail::outTextMatches(text, maxOut.text, isOutTextWholeMatch()))
                return maxOut.value;
        }
        return fromUnits(number);
    }
}

template <typename T>
void ControlLaw<T>::addSuggestedScaleMarkFromString(const ZynString& text)
{
    ZynValue mark(fromString(text));
    addSuggestedScaleMarks(std::vector<ZynValue>(1, mark));
}

// The sixteen instantiations live in ControlLaw.cpp.
extern template class ControlLaw<signed char>;
extern template class ControlLaw<unsigned char>;
extern template class ControlLaw<short>;
extern template class ControlLaw<unsigned short>;
extern template class ControlLaw<int>;
extern template class ControlLaw<unsigned int>;
extern template class ControlLaw<float>;
extern template class ControlLaw<double>;
extern template class ControlLaw<ZynBlock>;
extern template class ControlLaw<ZynString>;
extern template class ControlLaw<long long>;
extern template class ControlLaw<unsigned long long>;
extern template class ControlLaw<ZynBigBlock>;
extern template class ControlLaw<ZynUnits>;
extern template class ControlLaw<ZynPercent>;
extern template class ControlLaw<ZynError>;

} // namespace Vorn
