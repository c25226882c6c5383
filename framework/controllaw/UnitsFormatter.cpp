#include "framework/controllaw/UnitsFormatter.h"

namespace Vorn {

UnitsFormatter::UnitsFormatter() = default;

UnitsFormatter::UnitsFormatter(ZynString normal)
{
    tokeniseUnits(normal, NORMAL);
}

UnitsFormatter::UnitsFormatter(ZynString normal, ZynString kilo, ZynString mega, ZynString milli,
                               ZynString micro)
{
    tokeniseUnits(normal, NORMAL);
    tokeniseUnits(kilo, KILO);
    tokeniseUnits(mega, MEGA);
    tokeniseUnits(milli, MILLI);
    tokeniseUnits(micro, MICRO);
}

UnitsFormatter::~UnitsFormatter() = default;

bool UnitsFormatter::supportsType(UnitsType type) const
{
    // A scale outside the table is a caller's error; answer as for an unnamed scale
    // rather than reading past the table.
    return validScale(type) && scales[type].supported;
}

ZynString UnitsFormatter::format(UnitsType type, bool) const
{
    if (!supportsType(type))
        return ZynString();
    return scales[type].unitName;
}

UnitsFormatter::UnitsType UnitsFormatter::getType(const ZynString& text) const
{
    auto it = aliases.find(text);
    return it == aliases.end() ? NORMAL : it->second;
}

bool UnitsFormatter::isUnits(const ZynString& text) const
{
    return aliases.find(text) != aliases.end();
}

void UnitsFormatter::tokeniseUnits(const ZynString& list, UnitsType type)
{
    if (!validScale(type))
        return;
    std::string::size_type start = 0;
    while (start <= list.size()) {
        std::string::size_type comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start) {
            ZynString piece(list.substr(start, comma - start));
            aliases[piece] = type;
            if (!scales[type].supported) {
                scales[type].unitName = piece;
                scales[type].supported = true;
            }
        }
        start = comma + 1;
    }
}

} // namespace Vorn
