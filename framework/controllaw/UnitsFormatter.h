#pragma once
// The unit of one physical quantity at up to five decimal scales: the name printed
// after a number at each scale and the alias words a user may type to mean it.
#include <map>

#include "framework/core/ZynString.h"

namespace Vorn {

class UnitsFormatter {
public:
    // The numbering is fixed: the scale table is indexed by it and the letters of a
    // format text map onto it.
    enum UnitsType { MEGA = 0, KILO = 1, NORMAL = 2, MILLI = 3, MICRO = 4, AUTO = 5 };
    static constexpr int NUM_UNITS_TYPES = 6;

    // No aliases and no scale: every format() result is empty.
    UnitsFormatter();
    // One comma-separated alias list for the plain unit.
    explicit UnitsFormatter(ZynString normal);
    // Alias lists for the plain unit, kilo, mega, milli and micro, tokenised in this
    // order; an empty list leaves its scale unsupported.
    UnitsFormatter(ZynString normal, ZynString kilo, ZynString mega, ZynString milli, ZynString micro);
    UnitsFormatter(const UnitsFormatter&) = default;
    UnitsFormatter& operator=(const UnitsFormatter&) = default;
    virtual ~UnitsFormatter();

    virtual bool supportsType(UnitsType type) const;
    // The unit name of a scale; empty when the scale is unsupported. The flag does
    // not change the result.
    virtual ZynString format(UnitsType type, bool unused) const;
    // The scale of which the text is an exact alias; NORMAL for any other text.
    virtual UnitsType getType(const ZynString& text) const;
    // True exactly when the text is one of the aliases.
    virtual bool isUnits(const ZynString& text) const;

    // Adds a comma-separated alias list for one scale. Nothing is trimmed; empty
    // pieces are skipped; an alias already known moves to this scale; the first
    // piece ever given for a scale becomes its unit name.
    void tokeniseUnits(const ZynString& list, UnitsType type);

private:
    struct Scale {
        ZynString unitName;
        bool supported = false;
    };
    static bool validScale(int type) { return type >= 0 && type < NUM_UNITS_TYPES; }

    std::map<ZynString, UnitsType> aliases;
    Scale scales[NUM_UNITS_TYPES];
};

} // namespace Vorn
