#include "framework/controllaw/ControlLaw.h"

#include <cmath>

namespace Vorn {
namespace lawdetail {

namespace {

double scaleFactor(UnitsFormatter::UnitsType type)
{
    switch (type) {
    case UnitsFormatter::MEGA: return 1.0e-6;
    case UnitsFormatter::KILO: return 1.0e-3;
    case UnitsFormatter::MILLI: return 1.0e3;
    case UnitsFormatter::MICRO: return 1.0e6;
    default: return 1.0;
    }
}

UnitsFormatter::UnitsType chooseScale(double units, const UnitsFormatter& formatter,
                                      UnitsFormatter::UnitsType asked)
{
    if (asked != UnitsFormatter::AUTO && formatter.supportsType(asked))
        return asked;
    const double magnitude = std::fabs(units);
    if (magnitude >= 1000.0) {
        if (magnitude >= 1000000.0 && formatter.supportsType(UnitsFormatter::MEGA))
            return UnitsFormatter::MEGA;
        if (formatter.supportsType(UnitsFormatter::KILO))
            return UnitsFormatter::KILO;
        return UnitsFormatter::NORMAL;
    }
    if (magnitude > 0.0 && magnitude < 1.0) {
        if (magnitude < 0.001 && formatter.supportsType(UnitsFormatter::MICRO))
            return UnitsFormatter::MICRO;
        if (formatter.supportsType(UnitsFormatter::MILLI))
            return UnitsFormatter::MILLI;
    }
    return UnitsFormatter::NORMAL;
}

} // namespace

ZynString formatUnits(double units, const UnitsFormatter& formatter, const ControlLawStringFormat& format)
{
    const UnitsFormatter::UnitsType type = chooseScale(units, formatter, format.unitsType);
    // A format built in code may carry any precision; keep the printf precision
    // within what a number text can sensibly show.
    ControlLawStringFormat numberFormat(format);
    if (numberFormat.precision < 0)
        numberFormat.precision = 0;
    else if (numberFormat.precision > ControlLawStringFormat::MAX_PRECISION)
        numberFormat.precision = ControlLawStringFormat::MAX_PRECISION;
    const double scaled = units * scaleFactor(type);
    ZynString text = Vorn::toString(scaled, static_cast<const StringFormat&>(numberFormat));
    if (format.appendUnits())
        text += formatter.format(type, false);
    return text;
}

double parseUnits(const ZynString& text, const UnitsFormatter& formatter, bool& scaled)
{
    scaled = false;
    const char* p = text.data();
    const char* const end = p + text.size();
    double number = 0.0;
    if (!extractNumber(p, end, number))
        return 0.0;
    // A unit word of at most 19 characters, right after the number or after blanks; a
    // NUL ends it.
    while (p < end && convertdetail::isStreamBlank(*p))
        ++p;
    const char* word = p;
    while (p < end && p - word < 19 && !convertdetail::isStreamBlank(*p) && *p != '\0')
        ++p;
    switch (formatter.getType(ZynString(word, static_cast<std::string::size_type>(p - word)))) {
    case UnitsFormatter::MEGA:
        scaled = true;
        return number * 1000000.0;
    case UnitsFormatter::KILO:
        scaled = true;
        return number * 1000.0;
    case UnitsFormatter::MILLI:
        scaled = true;
        return number / 1000.0;
    case UnitsFormatter::MICRO:
        scaled = true;
        return number / 1000000.0;
    default:
        return number;
    }
}

bool outTextMatches(const ZynString& input, const ZynString& outText, bool whole)
{
    if (!whole)
        return input.find(outText) != std::string::npos;
    const char* blanks = " \t\n\v\f\r";
    const std::string::size_type first = input.find_first_not_of(blanks);
    if (first == std::string::npos)
        return outText.empty();
    const std::string::size_type last = input.find_last_not_of(blanks);
    return input.compare(first, last - first + 1, outText) == 0;
}

} // namespace lawdetail

template class ControlLaw<signed char>;
template class ControlLaw<unsigned char>;
template class ControlLaw<short>;
template class ControlLaw<unsigned short>;
template class ControlLaw<int>;
template class ControlLaw<unsigned int>;
template class ControlLaw<float>;
template class ControlLaw<double>;
template class ControlLaw<ZynBlock>;
template class ControlLaw<ZynString>;
template class ControlLaw<long long>;
template class ControlLaw<unsigned long long>;
template class ControlLaw<ZynBigBlock>;
template class ControlLaw<ZynUnits>;
template class ControlLaw<ZynPercent>;
template class ControlLaw<ZynError>;

} // namespace Vorn
