#include "framework/core/ZynConvert.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Vorn {

// ---- StringFormat --------------------------------------------------------------------

void StringFormat::parseString(ZynStringIStream& in)
{
    flags = 0;
    char c;
    if (!(in >> c))
        return;
    if (c == '.') {
        int p;
        if (!(in >> p))
            return;
        precision = p;
        if (!(in >> c))
            return;
    }
    if (c == 'f')
        flags &= ~EXPONENT;
    else if (c == 'e')
        flags |= EXPONENT;
    while (in >> c)
        parseFlag(c, in);
}

void StringFormat::constructString(ZynStringOStream& out)
{
    out << "." << precision << ((flags & EXPONENT) ? "e" : "f");
    writeFlags(out);
}

void StringFormat::parseFlag(char letter, ZynStringIStream&)
{
    if (letter == 'Z')
        flags |= STRIP_ZEROS;
}

void StringFormat::writeFlags(ZynStringOStream& out)
{
    if (flags & STRIP_ZEROS)
        out << "Z";
}

void StringFormat::fromString(const ZynString& text)
{
    ZynStringIStream in(text);
    parseString(in);
}

ZynString StringFormat::toString()
{
    ZynStringOStream out;
    constructString(out);
    return ZynString(out.str());
}

// ---- numbers -------------------------------------------------------------------------

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text printf("%.*f" or "%.*e") gives for x, written by to_chars, which gives the same
// digits (both are exact in the C locale) without the printf machinery; false when to_chars
// cannot stand in: an infinity or NaN, a precision printf reads differently (negative) or
// a text longer than the buffer.
bool printNumber(char* buf, std::size_t capacity, double x, int precision, bool exponent, std::size_t& length)
{
    if (precision < 0 || precision > 100 || !std::isfinite(x))
        return false;
    const std::to_chars_result result = std::to_chars(
        buf, buf + capacity, x, exponent ? std::chars_format::scientific : std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return false;
    length = static_cast<std::size_t>(result.ptr - buf);
    return true;
}

// Fixed or exponent text of a double in a buffer of `size` bytes, as the C library writes it:
// a fixed text that does not fit is written with an exponent, and what still does not fit
// is cut at size - 1 bytes.
std::string formatNumber(double x, const StringFormat& format, int size)
{
    const std::size_t room = static_cast<std::size_t>(size - 1);
    const bool exponent = (format.flags & StringFormat::EXPONENT) != 0;
    char wide[512];
    std::size_t length = 0;
    std::string text;
    if (printNumber(wide, sizeof wide, x, format.precision, exponent, length)) {
        if (!exponent && length > room) {
            if (!printNumber(wide, sizeof wide, x, format.precision, true, length))
                length = static_cast<std::size_t>(std::snprintf(wide, sizeof wide, "%.*e", format.precision, x));
            return std::string(wide, std::min(length, room));
        }
        if (exponent)
            return std::string(wide, std::min(length, room));
        text.assign(wide, length);
    } else {
        char buf[80];
        if (exponent) {
            std::snprintf(buf, size, "%.*e", format.precision, x);
            return buf;
        }
        const int n = std::snprintf(buf, size, "%.*f", format.precision, x);
        if (n < 0 || n > size - 1) {
            std::snprintf(buf, size, "%.*e", format.precision, x);
            return buf;
        }
        text.assign(buf, static_cast<std::size_t>(n));
    }
    if ((format.flags & StringFormat::STRIP_ZEROS) && text.find('.') != std::string::npos) {
        size_t point = text.find('.');
        size_t last = text.find_last_not_of('0');
        if (last == point)
            text.erase(point);
        else
            text.erase(last + 1);
    }
    return text;
}

// The leading decimal integer as a 32-bit atol reads it; beyond the 32-bit range it
// saturates, as the unit's C library does.
int32_t leadingLong(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > int64_t(1) << 32)
            v = int64_t(1) << 32;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool onlyChars(const std::string& text, bool allowMinus)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isDigit(c) && !(allowMinus && c == '-'))
            return false;
    return true;
}

}

// ---- stream-compatible number extraction ----------------------------------------------

namespace convertdetail {

bool extractMagnitude(const char*& p, const char* end, unsigned long long positiveLimit,
                      unsigned long long negativeLimit, bool& negative, unsigned long long& magnitude)
{
    while (p < end && isStreamBlank(*p))
        ++p;
    negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    const unsigned long long limit = negative ? negativeLimit : positiveLimit;
    bool digits = false;
    bool overflow = false;
    unsigned long long v = 0;
    for (; p < end && isDigit(*p); ++p) {
        digits = true;
        const unsigned int digit = static_cast<unsigned int>(*p - '0');
        if (v > (limit - digit) / 10)
            overflow = true;
        else
            v = v * 10 + digit;
    }
    magnitude = v;
    return digits && !overflow;
}

}

namespace {

// The text the stream collects for a floating-point number: [+-]digits[.digits] and an
// exponent mark with optional sign and digits once a digit was seen. Returns its end.
const char* floatText(const char* p, const char* end)
{
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    bool mantissa = false;
    bool point = false;
    for (; p < end; ++p) {
        if (isDigit(*p)) {
            mantissa = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else if ((*p == 'e' || *p == 'E') && mantissa) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            while (p < end && isDigit(*p))
                ++p;
            return p;
        } else {
            break;
        }
    }
    return p;
}

// Converts the collected text as the stream does (strtod/strtof in the C locale): the
// whole text must be a number and an infinite result is a failure.
template <typename T>
bool convertFloat(const char* begin, const char* end, T& value)
{
    // The stream takes a leading '+', from_chars does not.
    const char* first = begin < end && *begin == '+' ? begin + 1 : begin;
    T v;
    const std::from_chars_result r = std::from_chars(first, end, v, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == end) {
        value = v;
        return true;
    }
    if (r.ec != std::errc::result_out_of_range)
        return false;
    // Beyond the type's range: an overflow fails, an underflow gives what strtod gives.
    const std::string text(begin, end);
    char* stop = nullptr;
    const T converted = std::is_same<T, float>::value ? std::strtof(text.c_str(), &stop) : std::strtod(text.c_str(), &stop);
    if (stop != text.c_str() + text.size() || std::isinf(converted))
        return false;
    value = converted;
    return true;
}

template <typename T>
bool extractFloat(const char*& p, const char* end, T& value)
{
    while (p < end && convertdetail::isStreamBlank(*p))
        ++p;
    const char* begin = p;
    p = floatText(p, end);
    return convertFloat(begin, p, value);
}

}

bool extractNumber(const char*& p, const char* end, double& value) { return extractFloat(p, end, value); }
bool extractNumber(const char*& p, const char* end, float& value) { return extractFloat(p, end, value); }

int parseDouble(double& out, const ZynString& text)
{
    const size_t len = text.size();
    size_t i = 0;
    while (i < len && isBlank(text[i]))
        ++i;
    const size_t start = i;
    size_t j = start;
    if (j < len && (text[j] == '+' || text[j] == '-'))
        ++j;
    size_t digits = 0;
    while (j < len && isDigit(text[j])) {
        ++j;
        ++digits;
    }
    if (j < len && text[j] == '.') {
        ++j;
        while (j < len && isDigit(text[j])) {
            ++j;
            ++digits;
        }
    }
    if (digits == 0) {
        out = 0.0;
        return start < len ? static_cast<int>(start) : 0;
    }
    if (j < len && (text[j] == 'e' || text[j] == 'E' || text[j] == 'd' || text[j] == 'D')) {
        size_t k = j + 1;
        if (k < len && (text[k] == '+' || text[k] == '-'))
            ++k;
        size_t expDigits = 0;
        while (k < len && isDigit(text[k])) {
            ++k;
            ++expDigits;
        }
        if (expDigits)
            j = k;
    }
    std::string number = text.substr(start, j - start);
    for (char& c : number)
        if (c == 'd' || c == 'D')
            c = 'e';
    out = std::strtod(number.c_str(), nullptr);
    return static_cast<int>(j);
}

namespace {
ZynString printed(const char* fmt, long long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    return ZynString(buf);
}
ZynString printedU(unsigned long long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", v);
    return ZynString(buf);
}
ZynString bytesText(const ZynBlock& block)
{
    std::string text;
    text.reserve(block.size() * 4);
    char buf[8];
    for (size_t i = 0; i < block.size(); ++i) {
        if (i)
            text.push_back(' ');
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned int>(block[i]));
        text += buf;
    }
    return ZynString(std::move(text));
}
}

ZynString toString(const signed char& v, const StringFormat&) { return printed("%lld", v); }
ZynString toString(const unsigned char& v, const StringFormat&) { return printedU(v); }
ZynString toString(const short& v, const StringFormat&) { return printed("%lld", v); }
ZynString toString(const unsigned short& v, const StringFormat&) { return printedU(v); }
ZynString toString(const int& v, const StringFormat&) { return printed("%lld", v); }
ZynString toString(const unsigned int& v, const StringFormat&) { return printedU(v); }
ZynString toString(const long long& v, const StringFormat&) { return printed("%lld", v); }
ZynString toString(const unsigned long long& v, const StringFormat&) { return printedU(v); }
ZynString toString(const float& v, const StringFormat& format) { return ZynString(formatNumber(v, format, 40)); }
ZynString toString(const double& v, const StringFormat& format) { return ZynString(formatNumber(v, format, 80)); }
ZynString toString(const ZynString& v, const StringFormat&) { return v; }
ZynString toString(const ZynBlock& v, const StringFormat&) { return bytesText(v); }
ZynString toString(const ZynBigBlock& v, const StringFormat&) { return bytesText(v); }
ZynString toString(const ZynUnits& v, const StringFormat&) { return toString(v.value, StringFormat()); }
ZynString toString(const ZynPercent& v, const StringFormat&) { return toString(v.value, StringFormat()); }
ZynString toString(const ZynError& v, const StringFormat&) { return printedU(v.code); }

void toString(const float& value, ZynString& out, const StringFormat& format) { out += toString(value, format); }
void toString(const double& value, ZynString& out, const StringFormat& format) { out += toString(value, format); }

void fromString(signed char& v, const ZynString& text) { v = static_cast<signed char>(leadingLong(text)); }
void fromString(unsigned char& v, const ZynString& text) { v = static_cast<unsigned char>(leadingLong(text)); }
void fromString(short& v, const ZynString& text) { v = static_cast<short>(leadingLong(text)); }
void fromString(unsigned short& v, const ZynString& text) { v = static_cast<unsigned short>(leadingLong(text)); }
void fromString(int& v, const ZynString& text) { v = leadingLong(text); }

void fromString(unsigned int& v, const ZynString& text)
{
    std::istringstream in(text);
    in >> v;
}

void fromString(ZynError& v, const ZynString& text) { fromString(v.code, text); }

void fromString(double& v, const ZynString& text) { parseDouble(v, text); }
void fromString(ZynUnits& v, const ZynString& text) { parseDouble(v.value, text); }
void fromString(ZynPercent& v, const ZynString& text) { parseDouble(v.value, text); }

void fromString(float& v, const ZynString& text)
{
    double d;
    parseDouble(d, text);
    v = static_cast<float>(d);
}

void fromString(unsigned long long& v, const ZynString& text)
{
    std::istringstream in(text);
    unsigned long long read = 0;
    if (in >> read)
        v = read;
    else
        v = onlyChars(text, false) ? std::numeric_limits<unsigned long long>::max() : 0;
}

void fromString(long long& v, const ZynString& text)
{
    std::istringstream in(text);
    long long read = 0;
    if (in >> read)
        v = read;
    else if (onlyChars(text, true))
        v = text[0] == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    else
        v = 0;
}

void fromString(ZynString& v, const ZynString& text) { v = text; }

// ---- block text ----------------------------------------------------------------------

namespace {

void putBigEndian(ByteString& out, uint64_t v, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Reads one item's number and returns its bytes; false when the number cannot be read.
bool readItem(std::istringstream& in, const std::string& name, ByteString& bytes)
{
    bytes.clear();
    if (startsWith(name, "Long64")) {
        long long v;
        if (!(in >> v))
            return false;
        putBigEndian(bytes, static_cast<uint64_t>(v), 8);
    } else if (startsWith(name, "ULong64")) {
        unsigned long long v;
        if (!(in >> v))
            return false;
        putBigEndian(bytes, v, 8);
    } else if (startsWith(name, "Float32")) {
        float v;
        if (!(in >> v))
            return false;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putBigEndian(bytes, bits, 4);
    } else if (startsWith(name, "Float64")) {
        double v;
        if (!(in >> v))
            return false;
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putBigEndian(bytes, bits, 8);
    } else if (startsWith(name, "ULong")) {
        unsigned int v;
        if (!(in >> v))
            return false;
        putBigEndian(bytes, v, 4);
    } else {
        int v;
        if (!(in >> v))
            return false;
        int width = 1;
        if (startsWith(name, "Byte") || startsWith(name, "UByte"))
            width = 1;
        else if (startsWith(name, "Word") || startsWith(name, "UWord"))
            width = 2;
        else if (startsWith(name, "Long"))
            width = 4;
        putBigEndian(bytes, static_cast<uint32_t>(v), width);
    }
    return true;
}

void appendRepeated(ByteString& out, const ByteString& bytes, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        out += bytes;
}

}

void fromString(ZynBlock& block, const ZynString& text)
{
    block.clear();
    std::istringstream in(text);
    ByteString out;
    ByteString bytes;
    for (;;) {
        in >> std::ws;
        if (in.peek() == std::char_traits<char>::eof())
            break;
        std::string name;
        if (in.peek() == '(') {
            in.get();
            int c;
            while ((c = in.get()) != std::char_traits<char>::eof() && c != ')')
                name.push_back(static_cast<char>(c));
            if (c != ')')
                break;
        }
        if (!readItem(in, name, bytes))
            break;
        unsigned int count = 1;
        in >> std::ws;
        if (in.peek() == '[') {
            in.get();
            if (!(in >> count))
                break;
            in >> std::ws;
            if (in.get() != ']')
                break;
        }
        if (out.size() + static_cast<uint64_t>(bytes.size()) * count > maxBlockTextBytes)
            break;
        appendRepeated(out, bytes, count);
    }
    block.assign(out);
}

void fromString(ZynBigBlock& block, const ZynString& text)
{
    block.clear();
    std::istringstream in(text);
    for (;;) {
        int v;
        if (!(in >> v))
            break;
        unsigned int count = 1;
        if (in.peek() == '[') {
            in.get();
            if (!(in >> count))
                break;
            if (in.get() != ']')
                break;
        }
        if (block.size() + static_cast<uint64_t>(count) > maxBigBlockTextBytes)
            break;
        block.append(count, static_cast<unsigned char>(v));
    }
}

std::ostringstream& operator<<(std::ostringstream& out, const ZynBlock& block)
{
    out << static_cast<const std::string&>(toString(block, StringFormat(6, StringFormat::STRIP_ZEROS)));
    return out;
}

std::ostringstream& operator<<(std::ostringstream& out, const ZynBigBlock& block)
{
    out << static_cast<const std::string&>(toString(block, StringFormat(6, StringFormat::STRIP_ZEROS)));
    return out;
}

}
