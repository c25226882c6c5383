// Byte order, value encoder and value decoder of the protocol library.
// Every multi-byte value travels big-endian; the encoder and decoder move raw bytes and
// callers toggle multi-byte values, except for the string and block forms, which write and
// read their big-endian length fields themselves.
#pragma once

#include "network/messages/NetworkException.h"
#include "network/messages/Types.h"

#include <cstring>
#include <type_traits>

namespace zynbuslibrary {

class ByteOrder {
public:
    // Reverses the bytes of the value in place.
    template <class T>
    static void toggle(T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "toggle needs a plain value");
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
            unsigned char b = raw[i];
            raw[i] = raw[sizeof(T) - 1 - i];
            raw[sizeof(T) - 1 - i] = b;
        }
        std::memcpy(&value, raw, sizeof(T));
    }
};

// Appends big-endian numbers without going through a toggled copy.
inline void putU8(bytes& out, unsigned char v) { out.push_back(v); }
inline void putU16(bytes& out, unsigned short v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}
inline void putU32(bytes& out, unsigned int v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}
inline void putU64(bytes& out, unsigned long long v)
{
    putU32(out, static_cast<unsigned int>(v >> 32));
    putU32(out, static_cast<unsigned int>(v));
}

// Largest count or length each wire width can carry.
constexpr std::size_t MAX_U8_COUNT = 0xFF;
constexpr std::size_t MAX_U16_COUNT = 0xFFFF;
// A wire string's byte count 2 x (n + 1) must fit in 16 bits.
constexpr std::size_t MAX_WIRE_STRING_UNITS = 32766;

// Throws the library exception when `count` does not fit a field of `max`; `what` names
// the field in the text ("... too long for its count").
void checkCount(std::size_t count, std::size_t max, const char* what);

class ValueEncoder {
public:
    // Appends the bytes of a plain value as they lie in memory.
    template <class T>
    static void encode(const T& value, bytes& out)
    {
        static_assert(std::is_trivially_copyable<T>::value, "encode needs a plain value");
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        // Byte by byte: for the few bytes of a number this beats a range insert.
        for (unsigned char b : raw)
            out.push_back(b);
    }
};

// Wire string: u16 byte count 2 x (n + 1), n UTF-16 code units big-endian, 0x0000.
template <>
void ValueEncoder::encode<STRING>(const STRING& value, bytes& out);
// Wire block: u16 length and the bytes.
template <>
void ValueEncoder::encode<BLOCK>(const BLOCK& value, bytes& out);
// Wire big block: u32 length and the bytes.
template <>
void ValueEncoder::encode<BIGBLOCK>(const BIGBLOCK& value, bytes& out);

class ValueDecoder {
public:
    // Copies sizeof(T) bytes at the position unchanged and advances the position.
    template <class T>
    static void decode(const bytes& buffer, unsigned int& position, T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "decode needs a plain value");
        require(buffer, position, sizeof(T));
        std::memcpy(&value, buffer.data() + position, sizeof(T));
        position += static_cast<unsigned int>(sizeof(T));
    }

    // Prints the short-buffer line and throws unless `needed` bytes remain at the position.
    static void require(const bytes& buffer, unsigned int position, std::size_t needed)
    {
        if (position > buffer.size() || buffer.size() - position < needed)
            tooShort(buffer, position, needed);
    }

    [[noreturn]] static void tooShort(const bytes& buffer, unsigned int position, std::size_t needed);

    // Big-endian readers built on decode.
    static unsigned char readU8(const bytes& buffer, unsigned int& position)
    {
        require(buffer, position, 1);
        return buffer[position++];
    }
    static unsigned short readU16(const bytes& buffer, unsigned int& position)
    {
        require(buffer, position, 2);
        unsigned short v = static_cast<unsigned short>((buffer[position] << 8) | buffer[position + 1]);
        position += 2;
        return v;
    }
    static unsigned int readU32(const bytes& buffer, unsigned int& position)
    {
        require(buffer, position, 4);
        const unsigned char* p = buffer.data() + position;
        unsigned int v = (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
                         (static_cast<unsigned int>(p[2]) << 8) | p[3];
        position += 4;
        return v;
    }
    static unsigned long long readU64(const bytes& buffer, unsigned int& position)
    {
        require(buffer, position, 8);
        unsigned long long hi = readU32(buffer, position);
        unsigned long long lo = readU32(buffer, position);
        return (hi << 32) | lo;
    }
};

template <>
void ValueDecoder::decode<STRING>(const bytes& buffer, unsigned int& position, STRING& value);
template <>
void ValueDecoder::decode<BLOCK>(const bytes& buffer, unsigned int& position, BLOCK& value);
template <>
void ValueDecoder::decode<BIGBLOCK>(const bytes& buffer, unsigned int& position, BIGBLOCK& value);

// Number of UTF-16 code units of the text on the wire (surrogate pairs count two).
std::size_t wireStringUnits(const STRING& text);
// Encoded size of a wire string: 4 + 2 x units.
inline unsigned int wireStringSize(const STRING& text)
{
    return static_cast<unsigned int>(4 + 2 * wireStringUnits(text));
}

// Typed big-endian helpers for the value groups: write or read a value of T in its wire form.
template <class T>
void putValue(bytes& out, const T& value)
{
    static_assert(std::is_arithmetic<T>::value, "putValue needs a number");
    T copy = value;
    ByteOrder::toggle(copy);
    ValueEncoder::encode(copy, out);
}
inline void putValue(bytes& out, const char& value) { out.push_back(static_cast<unsigned char>(value)); }
inline void putValue(bytes& out, const signed char& value) { out.push_back(static_cast<unsigned char>(value)); }
inline void putValue(bytes& out, const unsigned char& value) { out.push_back(value); }
inline void putValue(bytes& out, const STRING& value) { ValueEncoder::encode(value, out); }
inline void putValue(bytes& out, const BIGBLOCK& value) { ValueEncoder::encode(value, out); }
inline void putValue(bytes& out, const BLOCK& value) { ValueEncoder::encode(value, out); }

template <class T>
void getValue(const bytes& buffer, unsigned int& position, T& value)
{
    static_assert(std::is_arithmetic<T>::value, "getValue needs a number");
    ValueDecoder::decode(buffer, position, value);
    ByteOrder::toggle(value);
}
inline void getValue(const bytes& buffer, unsigned int& position, STRING& value)
{
    ValueDecoder::decode(buffer, position, value);
}
inline void getValue(const bytes& buffer, unsigned int& position, BLOCK& value)
{
    ValueDecoder::decode(buffer, position, value);
}
inline void getValue(const bytes& buffer, unsigned int& position, BIGBLOCK& value)
{
    ValueDecoder::decode(buffer, position, value);
}

// Encoded size of a value of T in its wire form.
template <class T>
unsigned int valueSize(const T&)
{
    return sizeof(T);
}
inline unsigned int valueSize(const BLOCK& v) { return static_cast<unsigned int>(v.byteCount()) + 2; }
inline unsigned int valueSize(const BIGBLOCK& v) { return static_cast<unsigned int>(v.byteCount()) + 4; }
inline unsigned int valueSize(const STRING& v) { return wireStringSize(v); }

} // namespace zynbuslibrary

namespace zynbuslibrary {

// A double to a 32-bit integer: truncated toward zero through a signed 64-bit integer (NaN
// gives 0, values beyond the 64-bit range saturate), then its low 32 bits, so that an
// unsigned 32-bit number keeps its bit pattern and a negative one its two's complement.
int int32FromDouble(double value);

// A normalised value (0 to 1) to the 16-bit percent word: clamped to 0..1 (NaN gives 0),
// times 32767, truncated toward zero.
unsigned short percentWordFromNormalized(double normalized);

} // namespace zynbuslibrary
