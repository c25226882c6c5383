#pragma once
// The address of a module, parameter or meter in a DSP's module tree: up to 10 bytes with
// their top bit clear, kept as an opaque, ordered key. Also carries a 32-bit value as five
// 7-bit bytes (the originator tag of a set-value request).
#include <cstdint>

#include "dspbrowser/ZkString.h"

class CTindershotAddress {
public:
    static constexpr unsigned kMaxBytes = 10;

    CTindershotAddress() = default;
    CTindershotAddress(const char* bytes, unsigned count);
    explicit CTindershotAddress(const Kelverstone::String& hex);
    explicit CTindershotAddress(unsigned value);
    explicit CTindershotAddress(const void* pointer);

    // Replaces the content with `count` bytes in wire order; at most 10 are kept.
    void InitFromBytes(const char* bytes, unsigned count);
    // Writes the bytes in wire order; returns their count.
    unsigned Serialize(char* destination) const;
    unsigned GetSize() const { return _count; }
    // The wire byte at `index` (0 is the first byte on the wire).
    unsigned char GetByte(unsigned index) const { return _bytes[_count - 1 - index]; }
    Kelverstone::String GetString() const;
    void Clear() { _count = 0; }

    bool operator==(const CTindershotAddress& other) const;
    bool operator!=(const CTindershotAddress& other) const { return !(*this == other); }
    bool operator<(const CTindershotAddress& other) const;

    unsigned GetUint() const;
    const void* GetPtr() const;
    CTindershotAddress& operator+=(unsigned value);
    CTindershotAddress& operator+=(const void* pointer);

    static unsigned GetCharsRequired(unsigned n);
    static unsigned ComputeExpensiveCharsRequired(unsigned n);

private:
    uint32_t _count = 0;
    unsigned char _bytes[kMaxBytes] = {};  // reversed: the first wire byte at _count - 1
};

char NibbleToAscii(char nibble);
char AsciiToNibble(char c);
