#pragma once
// Builds one outgoing frame (at most one port transfer of 128 bytes), little-endian.
#include <cstdint>
#include <cstring>
#include <string>

#include "dspbrowser/CTindershotAddress.h"
#include "dspbrowser/IModuleBrowser.h"

class TxMessageStream {
public:
    static constexpr unsigned kCapacity = 128;

    TxMessageStream() {}
    TxMessageStream(const TxMessageStream&) = delete;
    TxMessageStream& operator=(const TxMessageStream&) = delete;

    void Clear();
    bool IsClear() const { return _length == 0; }

    // The fixed-width fields, written in place: every request has a few of them.
    void WriteByte(char value) { fixed(&value, 1); }
    void WriteBool(bool value)
    {
        char b = value ? 1 : 0;
        fixed(&b, 1);
    }
    void WriteInt16(short value)
    {
        uint16_t v = static_cast<uint16_t>(value);
        unsigned char bytes[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        fixed(bytes, 2);
    }
    void WriteInt32(int value)
    {
        unsigned char bytes[4];
        putLE32(bytes, static_cast<uint32_t>(value));
        fixed(bytes, 4);
    }
    void WriteFloat(float const& value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        unsigned char bytes[4];
        putLE32(bytes, bits);
        fixed(bytes, 4);
    }
    void WriteCoordinate(Coordinate const& value)
    {
        unsigned char bytes[8];
        putLE32(bytes, static_cast<uint32_t>(value.row));
        putLE32(bytes + 4, static_cast<uint32_t>(value.column));
        fixed(bytes, 8);
    }
    // The text and its NUL; a text that does not fit is cut so that its NUL still fits.
    void WriteString(char const* text);
    void WriteString(std::string const& text);
    void WriteAddress(CTindershotAddress const& address, bool withCount);
    // Appends raw bytes, cut to the room left; returns the number appended.
    unsigned Write(void const* bytes, unsigned count);
    void UpdateSize(unsigned position, unsigned value);

    const char* GetBuffer() const { return _buffer; }
    unsigned GetLength() const { return _length; }
    // True when something since the last Clear did not fit: the frame is incomplete.
    bool HasOverflowed() const { return _overflow; }

private:
    static void putLE32(unsigned char* out, uint32_t v)
    {
        out[0] = static_cast<unsigned char>(v);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v >> 16);
        out[3] = static_cast<unsigned char>(v >> 24);
    }
    // Appends a field whole, or nothing and marks the frame overflowed.
    bool fixed(const void* bytes, unsigned count)
    {
        if (kCapacity - _length < count) {
            _overflow = true;
            return false;
        }
        std::memcpy(_buffer + _length, bytes, count);
        _length += count;
        return true;
    }

    char _buffer[kCapacity];
    unsigned _length = 0;
    bool _overflow = false;
};
