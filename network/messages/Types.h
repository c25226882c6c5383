// Basic types of the control-network protocol library.
#pragma once

#include "framework/core/ZynString.h"

#include <cstdint>
#include <vector>

namespace zynbuslibrary {

// The library's text type is the framework's string.
using STRING = Vorn::ZynString;
using Vorn::convertWString;
using Vorn::operator<<;

// One complete encoded message, or any buffer being read or written.
using bytes = std::vector<unsigned char>;

// The one-byte data-type code written in front of every typed value.
enum DataType : unsigned char {
    DT_BYTE = 0,
    DT_UBYTE = 1,
    DT_WORD = 2,
    DT_UWORD = 3,
    DT_LONG = 4,
    DT_ULONG = 5,
    DT_FLOAT32 = 6,
    DT_FLOAT64 = 7,
    DT_BLOCK = 8,
    DT_STRING = 9,
    DT_LONG64 = 10,
    DT_ULONG64 = 11,
    DT_BIGBLOCK = 12,
};

// The 16-bit flags word of a message header.
using Flags = unsigned short;
// 32-bit mask of event-log categories.
using Category = unsigned int;
// Subscribe-all change mask: 0x01 SV values, 0x02 sensor values, 0x04 attributes.
using ChangeType = unsigned char;
// Subscription flags: bit 0 asks for an initial update.
using SubscriptionFlags = unsigned short;

// A byte block whose length travels in 16 bits.
class BLOCK {
public:
    BLOCK() = default;
    BLOCK(const BLOCK&) = default;
    BLOCK& operator=(const BLOCK&) = default;
    explicit BLOCK(const std::vector<unsigned char>& data) : _data(data) {}
    virtual ~BLOCK() = default;

    virtual void setData(const std::vector<unsigned char>& data) { _data = data; }
    // The byte count cut to 16 bits.
    virtual unsigned short getSize() const { return static_cast<unsigned short>(_data.size()); }
    // The encoded size: the bytes and the 16-bit length field.
    virtual unsigned int getObjectSize() const { return static_cast<unsigned int>(_data.size()) + 2; }

    const std::vector<unsigned char>& getData() const { return _data; }
    std::vector<unsigned char>& getData() { return _data; }
    std::size_t byteCount() const { return _data.size(); }

    // The bytes in decimal, separated by single spaces.
    STRING getValueAsString() const;
    // Reads blank-separated decimal numbers (as atoi does) and inserts the low eight bits of
    // each at the front, so that the block holds them in reverse text order.
    void setValueFromString(const STRING& text);

    bool operator==(const BLOCK& other) const { return _data == other._data; }
    bool operator!=(const BLOCK& other) const { return _data != other._data; }

protected:
    std::vector<unsigned char> _data;
};

// A byte block whose length travels in 32 bits.
class BIGBLOCK : public BLOCK {
public:
    BIGBLOCK() = default;
    BIGBLOCK(const BIGBLOCK&) = default;
    BIGBLOCK& operator=(const BIGBLOCK&) = default;
    explicit BIGBLOCK(const std::vector<unsigned char>& data) : BLOCK(data) {}

    void setData(const std::vector<unsigned char>& data) override { _data = data; }
    unsigned short getSize() const override { return static_cast<unsigned short>(_data.size()); }
    unsigned int getObjectSize() const override { return static_cast<unsigned int>(_data.size()) + 4; }
};

} // namespace zynbuslibrary
