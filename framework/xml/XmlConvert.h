#pragma once
// Text conversions between XML text and the framework's values: stream operators that
// the XML wrapper's generic conversion finds for the framework's types, 8-bit numbers
// read and written as numbers, and the location text of an element.
#include "framework/core/ZynBlock.h"
#include "framework/core/ZynDataType.h"
#include "framework/core/ZynString.h"
#include "framework/xml/Ticpp.h"

#include <istream>
#include <ostream>
#include <type_traits>

namespace Vorn {

// Reads an unsigned 32-bit number into the code; a failed read leaves the stream failed.
std::istream& operator>>(std::istream& in, ZynError& value);
// Read a 64-bit floating-point number; a failed read leaves the stream failed.
std::istream& operator>>(std::istream& in, ZynPercent& value);
std::istream& operator>>(std::istream& in, ZynUnits& value);
// Block text up to the first line end (the line end is consumed); the stream is always
// left good, so a malformed text gives the bytes before the first malformed item.
// Also serves big blocks.
std::istream& operator>>(std::istream& in, ZynBlock& value);

// Range-checked 8-bit reads: a 16-bit number of the target's signedness is read; one
// outside the target's range throws VornException with the conversion message for that
// number and leaves the target as it was. A read that fails (no number, or none that
// fits 16 bits) stores 0 and leaves the stream failed.
std::istream& operator>>(std::istream& in, unsigned char& value);
std::istream& operator>>(std::istream& in, signed char& value);

std::ostream& operator<<(std::ostream& out, unsigned char value);
std::ostream& operator<<(std::ostream& out, signed char value);
std::ostream& operator<<(std::ostream& out, const ZynError& value);
std::ostream& operator<<(std::ostream& out, const ZynPercent& value);
std::ostream& operator<<(std::ostream& out, const ZynUnits& value);
// Each byte as an unsigned number, "," between two bytes; an empty block writes nothing.
std::ostream& operator<<(std::ostream& out, const ZynBlock& value);

// Writes a value for a message: 8-bit values as numbers, floating point in the stream's
// current form, the framework's types with the operators above.
template <typename T>
std::ostream& writeValue(std::ostream& out, const T& value)
{
    if constexpr (std::is_same<T, signed char>::value)
        return out << static_cast<int>(value);
    else if constexpr (std::is_same<T, unsigned char>::value)
        return out << static_cast<unsigned int>(value);
    else if constexpr (std::is_arithmetic<T>::value)
        return out << value;
    else if constexpr (std::is_same<T, ZynString>::value)
        return out << static_cast<const std::string&>(value);
    else
        return Vorn::operator<<(out, value);
}

// Replaces the text by "@ LINE : " and the element's line (the first line counts as 1).
void createDebugInfo(const ticpp::Element& element, ZynString& text);
ZynString createDebugInfo(const ticpp::Element& element);

}
