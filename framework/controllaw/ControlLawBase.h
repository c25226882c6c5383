#pragma once
// The untyped part of every control law: its copy of a units formatter, enumeration
// names, suggested scale marks, the linear mapping between raw value and units, the
// range ends in units and the default string format. ControlLaw<T> implements the
// typed operations.
#include <vector>

#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/controllaw/UnitsFormatter.h"
#include "framework/core/ZynString.h"
#include "framework/core/ZynValue.h"

namespace Vorn {

// An optional setting just past one end of a law's range (a gain's "-inf"), with the
// text shown for it. OutValue<T> adds the raw value.
class OutValueBase {
public:
    OutValueBase();
    OutValueBase(const ZynString& text);
    OutValueBase(const OutValueBase&) = default;
    OutValueBase& operator=(const OutValueBase&) = default;
    virtual ~OutValueBase();

    bool enabled;
    ZynString text;
};

template <typename T>
class OutValue : public OutValueBase {
public:
    // No out value at this end.
    OutValue() : value() {}
    // An enabled out value.
    OutValue(const T& v, const ZynString& t) : OutValueBase(t), value(v) {}
    OutValue(const OutValue&) = default;
    OutValue& operator=(const OutValue&) = default;
    ~OutValue() override = default;

    T value;
};

class ControlLawBase {
public:
    explicit ControlLawBase(const UnitsFormatter& formatter);
    ControlLawBase(const ControlLawBase&) = delete;
    ControlLawBase& operator=(const ControlLawBase&) = delete;
    virtual ~ControlLawBase();

    virtual ZynDataType getZynDataType() const = 0;
    virtual ZynValue getZynValueFromString(const ZynString& text) const = 0;
    virtual double toUnits(const ZynValue& value) const = 0;
    virtual ZynValue getZynValueFromUnits(double units) const = 0;
    virtual const std::vector<ZynValue>& getSuggestedScaleMarks() const;
    virtual const std::vector<ZynString>& getEnums() const;
    // Makes the law's min read as unitsAtMin and its max as unitsAtMax.
    virtual void setLinearMapping(double unitsAtMin, double unitsAtMax) = 0;
    virtual void addSuggestedScaleMarkFromString(const ZynString& text) = 0;
    virtual const OutValueBase& getMinOutValue() const = 0;
    virtual const OutValueBase& getMaxOutValue() const = 0;
    virtual ZynValue getMinAsZynValue() const = 0;
    virtual ZynValue getMaxAsZynValue() const = 0;
    virtual const UnitsFormatter& getUnitsFormatter() const;

    void addSuggestedScaleMarks(const std::vector<ZynValue>& marks);
    // Replaces the names and marks the law enumerated, also for an empty list.
    void setEnums(const std::vector<ZynString>& names);
    void addEnum(const ZynString& name);
    bool areEnumsSet() const { return enumsSet; }

    // Sets units = raw × scale + offset directly. A non-finite scale or offset is
    // refused (the mapping stays as it was). The unit bounds follow the new mapping.
    void setLinearMappingMC(double newScale, double newOffset);
    double getScale() const { return scale; }
    double getOffset() const { return offset; }
    // The law's min and max in units under the mapping in force.
    double getMinUnits() const { return minUnits; }
    double getMaxUnits() const { return maxUnits; }

    // The law's default format; adjusted by the code that builds the law.
    ControlLawStringFormat& getFormat() { return defaultFormat; }
    const ControlLawStringFormat& getFormat() const { return defaultFormat; }

    // Clamps a normalised position to 0..1; NaN gives 0.
    static double rangeCheckNormalized(double x);

    bool hasMinOut() const { return getMinOutValue().enabled; }
    bool hasMaxOut() const { return getMaxOutValue().enabled; }

    // How fromString recognises an out value's text: by default anywhere in the input;
    // with whole matching only when the input, blanks at either end removed, is exactly
    // that text (so "-20 dB" is a number even where an out value reads "-").
    void setOutTextWholeMatch(bool whole) { outTextWholeMatch = whole; }
    bool isOutTextWholeMatch() const { return outTextWholeMatch; }

protected:
    // Recomputes minUnits and maxUnits from the law's range ends under the mapping in
    // force; the typed law implements it.
    virtual void updateUnitsBounds() = 0;

    UnitsFormatter unitsFormatter;
    std::vector<ZynValue> suggestedScaleMarks;
    bool enumsSet;
    std::vector<ZynString> enums;
    double scale;
    double offset;
    double minUnits;
    double maxUnits;
    ControlLawStringFormat defaultFormat;
    bool outTextWholeMatch;
};

} // namespace Vorn
