#pragma once
// Builds one outgoing frame (at most one port transfer of 128 bytes), little-endian.
#include <string>

#include "dspbrowser/CTindershotAddress.h"
#include "dspbrowser/IModuleBrowser.h"

class TxMessageStream {
public:
    static constexpr unsigned kCapacity = 128;

    TxMessageStream();
    ~TxMessageStream();
    TxMessageStream(const TxMessageStream&) = delete;
    TxMessageStream& operator=(const TxMessageStream&) = delete;

    void Clear();
    bool IsClear() const { return _length == 0; }

    void WriteByte(char value);
    void WriteBool(bool value);
    void WriteInt16(short value);
    void WriteInt32(int value);
    void WriteFloat(float const& value);
    void WriteCoordinate(Coordinate const& value);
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
    bool fixed(const void* bytes, unsigned count);

    char* _buffer;
    unsigned _length = 0;
    bool _overflow = false;
};
