#include "framework/controllaw/ControlLawStringFormat.h"

namespace Vorn {

ControlLawStringFormat::ControlLawStringFormat()
    : unitsType(UnitsFormatter::AUTO)
{
    precision = 6;
    flags = STRIP_ZEROS | APPEND_UNITS | USE_DEFAULT;
}

void ControlLawStringFormat::parseString(ZynStringIStream& in)
{
    StringFormat::parseString(in);
    // The text comes from console users: keep the printf precision within what a
    // number text can sensibly show.
    if (precision < 0)
        precision = 0;
    else if (precision > MAX_PRECISION)
        precision = MAX_PRECISION;
}

void ControlLawStringFormat::parseFlag(char letter, ZynStringIStream& in)
{
    StringFormat::parseFlag(letter, in);
    switch (letter) {
    case 'U':
        flags |= APPEND_UNITS;
        break;
    case 'D':
        flags |= USE_DEFAULT;
        break;
    case '[': {
        char c;
        while (in >> c) {
            if (c == ']')
                break;
            switch (c) {
            case 'M': unitsType = UnitsFormatter::MEGA; break;
            case 'K': unitsType = UnitsFormatter::KILO; break;
            case 'N': unitsType = UnitsFormatter::NORMAL; break;
            case 'm': unitsType = UnitsFormatter::MILLI; break;
            case 'u': unitsType = UnitsFormatter::MICRO; break;
            case 'A': unitsType = UnitsFormatter::AUTO; break;
            default: break;
            }
        }
        break;
    }
    default:
        break;
    }
}

void ControlLawStringFormat::writeFlags(ZynStringOStream& out)
{
    StringFormat::writeFlags(out);
    if (flags & APPEND_UNITS)
        out << 'U';
    if (flags & USE_DEFAULT)
        out << 'D';
    static const char letters[] = {'M', 'K', 'N', 'm', 'u', 'A'};
    int type = static_cast<int>(unitsType);
    if (type >= 0 && type < UnitsFormatter::NUM_UNITS_TYPES)
        out << '[' << letters[type] << ']';
}

} // namespace Vorn
