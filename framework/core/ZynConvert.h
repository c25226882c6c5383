#pragma once
// Text forms of values: the number format, the decimal reader and toString/fromString for
// every data type. None of these functions throws on content: unreadable text gives 0,
// 0.0, the bytes read so far, or for the 64-bit types the saturated extreme.
#include "framework/core/ZynBlock.h"
#include "framework/core/ZynDataType.h"
#include "framework/core/ZynString.h"

#include <limits>
#include <sstream>
#include <type_traits>

namespace Vorn {

class StringFormat {
public:
    enum : unsigned int {
        STRIP_ZEROS = 0x1, // letter Z
        EXPONENT = 0x2, // "e" instead of "f"
    };

    StringFormat() = default;
    StringFormat(int precision, unsigned int flags)
        : precision(precision)
        , flags(flags)
    {
    }
    StringFormat(const StringFormat&) = default;
    StringFormat& operator=(const StringFormat&) = default;
    virtual ~StringFormat() = default;

    // Reads ".<precision>", "e" or "f", then flag letters; the flags are cleared first.
    virtual void parseString(ZynStringIStream& in);
    // Writes ".<precision>", "e" or "f", then the flag letters.
    virtual void constructString(ZynStringOStream& out);
    virtual void parseFlag(char letter, ZynStringIStream& in);
    virtual void writeFlags(ZynStringOStream& out);

    void fromString(const ZynString& text);
    ZynString toString();

    int precision = 6;
    unsigned int flags = STRIP_ZEROS;
};

// Reads the decimal number at the start of the text ("d" and "D" mark an exponent like
// "e"); returns the number of characters taken, leading white space included, or the
// index of the first non-blank character (0 for a blank text) when there is no number.
int parseDouble(double& out, const ZynString& text);

// Numbers read from text exactly as a standard input stream in the C locale extracts them
// (`stream >> value`), without building a stream: blanks are skipped, the longest prefix
// the stream would take is read and `p` ends after it. False, as the stream fails, when
// no number is there or it lies outside what the stream accepts for the type.
bool extractNumber(const char*& p, const char* end, double& value);
bool extractNumber(const char*& p, const char* end, float& value);

namespace convertdetail {
inline bool isStreamBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Sign and decimal digits as the stream reads an integer; false without a digit or when
// the magnitude exceeds `limit` (given for a positive and for a negative number).
bool extractMagnitude(const char*& p, const char* end, unsigned long long positiveLimit,
                      unsigned long long negativeLimit, bool& negative, unsigned long long& magnitude);
}

// Integers: short and int are read as a long and must fit; the unsigned types take a
// leading '-' and wrap, as the stream does.
template <typename T>
bool extractNumber(const char*& p, const char* end, T& value)
{
    static_assert(std::is_integral<T>::value && !std::is_same<T, bool>::value && sizeof(T) >= 2,
                  "a stream reads these as numbers");
    bool negative = false;
    unsigned long long magnitude = 0;
    if constexpr (std::is_signed<T>::value) {
        using Read = typename std::conditional<(sizeof(T) < sizeof(long)), long, T>::type;
        const unsigned long long max = static_cast<unsigned long long>(std::numeric_limits<Read>::max());
        if (!convertdetail::extractMagnitude(p, end, max, max + 1, negative, magnitude))
            return false;
        const long long read = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
        if (read < std::numeric_limits<T>::min() || read > std::numeric_limits<T>::max())
            return false;
        value = static_cast<T>(read);
    } else {
        const unsigned long long max = std::numeric_limits<T>::max();
        if (!convertdetail::extractMagnitude(p, end, max, max, negative, magnitude))
            return false;
        value = negative ? static_cast<T>(0ULL - magnitude) : static_cast<T>(magnitude);
    }
    return true;
}

ZynString toString(const signed char& value, const StringFormat& format = StringFormat());
ZynString toString(const unsigned char& value, const StringFormat& format = StringFormat());
ZynString toString(const short& value, const StringFormat& format = StringFormat());
ZynString toString(const unsigned short& value, const StringFormat& format = StringFormat());
ZynString toString(const int& value, const StringFormat& format = StringFormat());
ZynString toString(const unsigned int& value, const StringFormat& format = StringFormat());
ZynString toString(const float& value, const StringFormat& format = StringFormat());
ZynString toString(const double& value, const StringFormat& format = StringFormat());
ZynString toString(const long long& value, const StringFormat& format = StringFormat());
ZynString toString(const unsigned long long& value, const StringFormat& format = StringFormat());
ZynString toString(const ZynString& value, const StringFormat& format = StringFormat());
ZynString toString(const ZynBlock& value, const StringFormat& format = StringFormat());
ZynString toString(const ZynBigBlock& value, const StringFormat& format = StringFormat());
// Units and percent ignore the format: always precision 6 with zero stripping.
ZynString toString(const ZynUnits& value, const StringFormat& format = StringFormat());
ZynString toString(const ZynPercent& value, const StringFormat& format = StringFormat());
ZynString toString(const ZynError& value, const StringFormat& format = StringFormat());
// Append the text of the two-argument forms to out.
void toString(const float& value, ZynString& out, const StringFormat& format);
void toString(const double& value, ZynString& out, const StringFormat& format);

void fromString(signed char& value, const ZynString& text);
void fromString(unsigned char& value, const ZynString& text);
void fromString(short& value, const ZynString& text);
void fromString(unsigned short& value, const ZynString& text);
void fromString(int& value, const ZynString& text);
void fromString(unsigned int& value, const ZynString& text);
void fromString(float& value, const ZynString& text);
void fromString(double& value, const ZynString& text);
void fromString(long long& value, const ZynString& text);
void fromString(unsigned long long& value, const ZynString& text);
void fromString(ZynString& value, const ZynString& text);
// Items "(Type)number[count]"; a block never grows beyond 65535 bytes: an item that
// would take it further ends the reading like an unreadable item.
void fromString(ZynBlock& value, const ZynString& text);
// Plain numbers "number[count]", one byte each; at most maxBigBlockTextBytes in all.
void fromString(ZynBigBlock& value, const ZynString& text);
void fromString(ZynUnits& value, const ZynString& text);
void fromString(ZynPercent& value, const ZynString& text);
void fromString(ZynError& value, const ZynString& text);

// The largest block and big block that block text can build.
constexpr unsigned int maxBlockTextBytes = 65535;
constexpr unsigned int maxBigBlockTextBytes = 16u * 1024u * 1024u;

std::ostringstream& operator<<(std::ostringstream& out, const ZynBlock& block);
std::ostringstream& operator<<(std::ostringstream& out, const ZynBigBlock& block);

}
