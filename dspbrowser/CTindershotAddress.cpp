#include "dspbrowser/CTindershotAddress.h"

#include "dspbrowser/Trace.h"

#include <cstdio>
#include <string>

namespace {
const unsigned kCharsRequired[9] = {0, 2, 3, 4, 5, 6, 7, 8, 10};

void encodeValue(uint32_t v, char (&out)[5])
{
    out[0] = static_cast<char>((v >> 28) & 0x7F);
    out[1] = static_cast<char>((v >> 21) & 0x7F);
    out[2] = static_cast<char>((v >> 14) & 0x7F);
    out[3] = static_cast<char>((v >> 7) & 0x7F);
    out[4] = static_cast<char>(v & 0x7F);
}
}

char NibbleToAscii(char nibble)
{
    return "0123456789abcdef"[nibble & 0x0F];
}

char AsciiToNibble(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<char>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<char>(c - 'A' + 10);
    return 0;
}

CTindershotAddress::CTindershotAddress(const char* bytes, unsigned count)
{
    InitFromBytes(bytes, count);
}

CTindershotAddress::CTindershotAddress(const Kelverstone::String& hex)
{
    unsigned pairs = hex.length() / 2;
    if (pairs > kMaxBytes)
        pairs = kMaxBytes;
    char bytes[kMaxBytes];
    const char* text = hex.c_str();
    for (unsigned i = 0; i < pairs; ++i)
        bytes[i] = static_cast<char>(AsciiToNibble(text[2 * i]) * 16 + AsciiToNibble(text[2 * i + 1]));
    InitFromBytes(bytes, pairs);
}

CTindershotAddress::CTindershotAddress(unsigned value)
{
    // The five groups alone, as `*this += value` on an empty address gives them, without
    // serialising the empty address first: every set request carries one.
    char groups[5];
    encodeValue(value, groups);
    InitFromBytes(groups, 5);
}

CTindershotAddress::CTindershotAddress(const void* pointer)
    : CTindershotAddress(static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer) & 0xFFFFFFFFu))
{
}

void CTindershotAddress::InitFromBytes(const char* bytes, unsigned count)
{
    unsigned kept = count < kMaxBytes ? count : kMaxBytes;
    bool highBit = false;
    for (unsigned i = 0; i < count; ++i)
        if (static_cast<unsigned char>(bytes[i]) & 0x80)
            highBit = true;
    if (highBit) {
        std::string listing;
        char item[8];
        for (unsigned i = 0; i < count; ++i) {
            std::snprintf(item, sizeof item, "%02x, ", static_cast<unsigned char>(bytes[i]));
            listing += item;
        }
        dspbrowser::trace("InitFromBytes", "InitFromBytes: " + listing, true);
    }
    _count = kept;
    for (unsigned i = 0; i < kept; ++i)
        _bytes[kept - 1 - i] = static_cast<unsigned char>(bytes[i]);
}

unsigned CTindershotAddress::Serialize(char* destination) const
{
    for (unsigned i = 0; i < _count; ++i)
        destination[i] = static_cast<char>(GetByte(i));
    return _count;
}

Kelverstone::String CTindershotAddress::GetString() const
{
    if (_count == 0)
        return Kelverstone::String();
    char text[2 * kMaxBytes];
    for (unsigned i = 0; i < _count; ++i) {
        text[2 * i] = NibbleToAscii(static_cast<char>(GetByte(i) >> 4));
        text[2 * i + 1] = NibbleToAscii(static_cast<char>(GetByte(i)));
    }
    return Kelverstone::String(text, 2 * _count);
}

bool CTindershotAddress::operator==(const CTindershotAddress& other) const
{
    if (_count != other._count)
        return false;
    for (unsigned i = 0; i < _count; ++i)
        if (_bytes[i] != other._bytes[i])
            return false;
    return true;
}

bool CTindershotAddress::operator<(const CTindershotAddress& other) const
{
    if (_count != other._count)
        return _count < other._count;
    for (unsigned i = 0; i < _count; ++i) {
        unsigned char a = GetByte(i);
        unsigned char b = other.GetByte(i);
        if (a != b)
            return a < b;
    }
    return false;
}

unsigned CTindershotAddress::GetUint() const
{
    if (_count < 5)
        return 0;
    uint32_t value = 0;
    value |= static_cast<uint32_t>(GetByte(0)) << 28;
    value |= static_cast<uint32_t>(GetByte(1)) << 21;
    value |= static_cast<uint32_t>(GetByte(2)) << 14;
    value |= static_cast<uint32_t>(GetByte(3)) << 7;
    value |= static_cast<uint32_t>(GetByte(4));
    return value;
}

const void* CTindershotAddress::GetPtr() const
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(GetUint()));
}

CTindershotAddress& CTindershotAddress::operator+=(unsigned value)
{
    char groups[5];
    encodeValue(value, groups);
    char bytes[kMaxBytes + 5];
    unsigned n = Serialize(bytes);
    for (char g : groups)
        bytes[n++] = g;
    InitFromBytes(bytes, n);
    return *this;
}

CTindershotAddress& CTindershotAddress::operator+=(const void* pointer)
{
    // The tag is the low 32 bits of the pointer value.
    return *this += static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer) & 0xFFFFFFFFu);
}

unsigned CTindershotAddress::GetCharsRequired(unsigned n)
{
    return n <= 8 ? kCharsRequired[n] : ComputeExpensiveCharsRequired(n);
}

unsigned CTindershotAddress::ComputeExpensiveCharsRequired(unsigned n)
{
    return (8 * n + 6) / 7;
}
