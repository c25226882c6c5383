#pragma once
// The format with which a caller asks a control law for a value as text: the number
// precision and notation of StringFormat, whether to append the unit name, whether to
// use the law's own default format instead, and the scale to print at.
//
// Text form: ".", the precision, "e" or "f", then "Z", "U", "D" as set, then the scale
// in brackets ("[M]", "[K]", "[N]", "[m]", "[u]" or "[A]").
#include <cstdint>

#include "framework/controllaw/UnitsFormatter.h"
#include "framework/core/ZynConvert.h"

namespace Vorn {

class ControlLawStringFormat : public StringFormat {
public:
    static constexpr uint32_t STRIP_ZEROS = 0x1;
    static constexpr uint32_t EXPONENT = 0x2;
    static constexpr uint32_t USE_DEFAULT = 0x10000;
    static constexpr uint32_t APPEND_UNITS = 0x20000;

    // The largest number of decimals a format can ask for: a precision read from a
    // format text is clamped to 0..MAX_PRECISION.
    static constexpr int MAX_PRECISION = 20;

    // Precision 6, flags Z, U and D, scale AUTO: the law's own format decides.
    ControlLawStringFormat();

    void parseString(ZynStringIStream& in) override;
    void parseFlag(char letter, ZynStringIStream& in) override;
    void writeFlags(ZynStringOStream& out) override;

    bool useDefault() const { return (flags & USE_DEFAULT) != 0; }
    bool appendUnits() const { return (flags & APPEND_UNITS) != 0; }
    bool stripZeros() const { return (flags & STRIP_ZEROS) != 0; }
    bool exponent() const { return (flags & EXPONENT) != 0; }

    UnitsFormatter::UnitsType unitsType;
};

} // namespace Vorn
