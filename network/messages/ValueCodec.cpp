#include "network/messages/ValueCodec.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace zynbuslibrary {

namespace {

constexpr unsigned int REPLACEMENT = 0x3F; // '?', as the framework's UTF-8 reader uses

bool isAscii(const STRING& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// Hands the UTF-16 code units of one code point to the sink.
template <class Sink>
void toUtf16(unsigned int cp, Sink&& sink)
{
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = REPLACEMENT; // a lone surrogate cannot be carried as one
    if (cp > 0x10FFFF)
        cp = REPLACEMENT;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        sink(static_cast<unsigned short>(0xD800 + (cp >> 10)));
        sink(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
    } else {
        sink(static_cast<unsigned short>(cp));
    }
}

} // namespace

void checkCount(std::size_t count, std::size_t max, const char* what)
{
    if (count > max)
        throw NetworkExceptionImpl(std::string(what) + " too long for its count");
}

void ValueDecoder::tooShort(const bytes& buffer, unsigned int position, std::size_t needed)
{
    repeatedTrace("ValueDecoder Buffer too short for value", "ValueDecoder Buffer too short for value: %zu : %zu : %u\n", needed, buffer.size(), position);
    throw NetworkExceptionImpl(BUFFER_TOO_SHORT);
}

std::size_t wireStringUnits(const STRING& text)
{
    if (isAscii(text))
        return text.size();
    std::wstring cps = convertWString(text);
    std::size_t units = 0;
    for (wchar_t c : cps)
        toUtf16(static_cast<unsigned int>(c), [&units](unsigned short) { ++units; });
    return units;
}

template <>
void ValueEncoder::encode<STRING>(const STRING& value, bytes& out)
{
    if (isAscii(value)) {
        checkCount(value.size(), MAX_WIRE_STRING_UNITS, "String");
        putU16(out, static_cast<unsigned short>(2 * (value.size() + 1)));
        std::size_t at = out.size();
        out.resize(at + 2 * value.size() + 2);
        unsigned char* p = out.data() + at;
        for (unsigned char c : value) {
            *p++ = 0;
            *p++ = c;
        }
        p[0] = 0;
        p[1] = 0;
        return;
    }
    std::wstring cps = convertWString(value);
    std::vector<unsigned short> units;
    units.reserve(cps.size() + 1);
    for (wchar_t c : cps)
        toUtf16(static_cast<unsigned int>(c), [&units](unsigned short u) { units.push_back(u); });
    checkCount(units.size(), MAX_WIRE_STRING_UNITS, "String");
    putU16(out, static_cast<unsigned short>(2 * (units.size() + 1)));
    for (unsigned short u : units)
        putU16(out, u);
    putU16(out, 0);
}

template <>
void ValueEncoder::encode<BLOCK>(const BLOCK& value, bytes& out)
{
    checkCount(value.byteCount(), MAX_U16_COUNT, "Block");
    putU16(out, static_cast<unsigned short>(value.byteCount()));
    out.insert(out.end(), value.getData().begin(), value.getData().end());
}

template <>
void ValueEncoder::encode<BIGBLOCK>(const BIGBLOCK& value, bytes& out)
{
    checkCount(value.byteCount(), 0xFFFFFFFFu, "Big block");
    putU32(out, static_cast<unsigned int>(value.byteCount()));
    out.insert(out.end(), value.getData().begin(), value.getData().end());
}

template <>
void ValueDecoder::decode<STRING>(const bytes& buffer, unsigned int& position, STRING& value)
{
    unsigned int pos = position;
    unsigned short count = readU16(buffer, pos);
    if (count < 2)
        throw NetworkExceptionImpl("Invalid string length");
    std::size_t n = count / 2 - 1;
    require(buffer, pos, 2 * n + 2); // the characters and the terminator
    const unsigned char* p = buffer.data() + pos;

    bool ascii = true;
    for (std::size_t i = 0; i < n && ascii; ++i)
        ascii = p[2 * i] == 0 && p[2 * i + 1] < 0x80;
    if (ascii) {
        STRING text;
        text.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            text[i] = static_cast<char>(p[2 * i + 1]);
        value = text;
    } else {
        std::wstring cps;
        cps.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            unsigned int u = (static_cast<unsigned int>(p[2 * i]) << 8) | p[2 * i + 1];
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
                unsigned int lo = (static_cast<unsigned int>(p[2 * i + 2]) << 8) | p[2 * i + 3];
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    cps.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                    ++i;
                    continue;
                }
            }
            if (u >= 0xD800 && u <= 0xDFFF)
                u = REPLACEMENT; // unpaired surrogate
            cps.push_back(static_cast<wchar_t>(u));
        }
        value = STRING(cps);
    }
    position = pos + static_cast<unsigned int>(2 * n + 2);
}

template <>
void ValueDecoder::decode<BLOCK>(const bytes& buffer, unsigned int& position, BLOCK& value)
{
    unsigned int pos = position;
    unsigned short length = readU16(buffer, pos);
    require(buffer, pos, length);
    value.setData(bytes(buffer.begin() + pos, buffer.begin() + pos + length));
    position = pos + length;
}

template <>
void ValueDecoder::decode<BIGBLOCK>(const bytes& buffer, unsigned int& position, BIGBLOCK& value)
{
    unsigned int pos = position;
    unsigned int length = readU32(buffer, pos);
    require(buffer, pos, length);
    value.setData(bytes(buffer.begin() + pos, buffer.begin() + pos + length));
    position = pos + length;
}

STRING BLOCK::getValueAsString() const
{
    std::string text;
    for (std::size_t i = 0; i < _data.size(); ++i) {
        if (i)
            text += ' ';
        text += std::to_string(static_cast<unsigned int>(_data[i]));
    }
    return STRING(text);
}

void BLOCK::setValueFromString(const STRING& text)
{
    _data.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos)
            end = text.size();
        // Read the piece as atoi does; only the low eight bits are kept, so the digits are
        // accumulated modulo 2^32.
        std::size_t k = i;
        while (k < end && std::isspace(static_cast<unsigned char>(text[k])))
            ++k;
        bool negative = false;
        if (k < end && (text[k] == '+' || text[k] == '-'))
            negative = text[k++] == '-';
        unsigned int number = 0;
        while (k < end && text[k] >= '0' && text[k] <= '9')
            number = number * 10u + static_cast<unsigned int>(text[k++] - '0');
        if (negative)
            number = 0u - number;
        _data.insert(_data.begin(), static_cast<unsigned char>(number & 0xFF));
        i = end;
    }
}

} // namespace zynbuslibrary

namespace zynbuslibrary {

int int32FromDouble(double value)
{
    long long wide;
    if (!(value == value))
        wide = 0;
    else if (value >= 9223372036854775807.0)
        wide = 9223372036854775807LL;
    else if (value <= -9223372036854775808.0)
        wide = -9223372036854775807LL - 1;
    else
        wide = static_cast<long long>(value);
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(wide)));
}

unsigned short percentWordFromNormalized(double normalized)
{
    if (!(normalized > 0.0))
        return 0; // also NaN
    if (normalized > 1.0)
        normalized = 1.0;
    return static_cast<unsigned short>(normalized * 32767.0);
}

} // namespace zynbuslibrary
