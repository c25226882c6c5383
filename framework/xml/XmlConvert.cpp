#include "framework/xml/XmlConvert.h"

#include "framework/core/VornException.h"
#include "framework/core/ZynConvert.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace Vorn {

std::istream& operator>>(std::istream& in, ZynError& value)
{
    return in >> value.code;
}

std::istream& operator>>(std::istream& in, ZynPercent& value)
{
    return in >> value.value;
}

std::istream& operator>>(std::istream& in, ZynUnits& value)
{
    return in >> value.value;
}

std::istream& operator>>(std::istream& in, ZynBlock& value)
{
    std::string line;
    in.clear();
    std::getline(in, line);
    fromString(value, ZynString(line));
    in.clear();
    return in;
}

namespace {

template <typename Wide, typename Narrow>
std::istream& extractChecked(std::istream& in, Narrow& value)
{
    Wide wide = 0;
    in >> wide;
    // A failed read (no number, or one beyond 16 bits, which the stream would clamp)
    // stores 0 and leaves the stream failed.
    if (in.fail()) {
        value = 0;
        return in;
    }
    if (wide < static_cast<Wide>(std::numeric_limits<Narrow>::min())
        || wide > static_cast<Wide>(std::numeric_limits<Narrow>::max()))
        throw VornException(ticpp::conversionMessage(std::to_string(wide)));
    value = static_cast<Narrow>(wide);
    return in;
}

}

std::istream& operator>>(std::istream& in, unsigned char& value)
{
    return extractChecked<unsigned short>(in, value);
}

std::istream& operator>>(std::istream& in, signed char& value)
{
    return extractChecked<short>(in, value);
}

std::ostream& operator<<(std::ostream& out, unsigned char value)
{
    return out << static_cast<unsigned int>(value);
}

std::ostream& operator<<(std::ostream& out, signed char value)
{
    return out << static_cast<int>(value);
}

std::ostream& operator<<(std::ostream& out, const ZynError& value)
{
    return out << value.code;
}

std::ostream& operator<<(std::ostream& out, const ZynPercent& value)
{
    return out << value.value;
}

std::ostream& operator<<(std::ostream& out, const ZynUnits& value)
{
    return out << value.value;
}

std::ostream& operator<<(std::ostream& out, const ZynBlock& value)
{
    bool first = true;
    for (unsigned char byte : value) {
        if (!first)
            out << ',';
        out << static_cast<unsigned int>(byte);
        first = false;
    }
    return out;
}

void createDebugInfo(const ticpp::Element& element, ZynString& text)
{
    static const char prefix[] = "@ LINE : ";
    char line[sizeof prefix + 12];
    std::memcpy(line, prefix, sizeof prefix - 1);
    char* const end = std::to_chars(line + sizeof prefix - 1, line + sizeof line, element.Row()).ptr;
    text.assign(line, static_cast<std::size_t>(end - line));
}

ZynString createDebugInfo(const ticpp::Element& element)
{
    ZynString text;
    createDebugInfo(element, text);
    return text;
}

}
