#pragma once
// Assembles one incoming message from the byte runs a port delivers (destination address
// bytes, 7-byte header, payload), then reads its little-endian fields. Every read stays
// inside the bytes held.
#include <cstdint>
#include <cstring>

#include "dspbrowser/CTindershotAddress.h"
#include "dspbrowser/IModuleBrowser.h"

class RxMessageStream {
public:
    static constexpr unsigned kMaxAddressBytes = 10;
    static constexpr unsigned kHeaderSize = 7;
    static constexpr unsigned kMaxPayload = 121;
    static constexpr unsigned kCapacity = kMaxAddressBytes + kHeaderSize + kMaxPayload;  // 138
    static constexpr unsigned char kFirstType = 0x80;
    static constexpr unsigned char kLastType = 0xAB;

    // The buffer is left as it is, also by `new RxMessageStream()`: only the bytes held are read.
    RxMessageStream() {}
    RxMessageStream(const RxMessageStream&) = delete;
    RxMessageStream& operator=(const RxMessageStream&) = delete;

    // Takes bytes into the message being assembled; returns the number of bytes taken.
    unsigned Write(char const* bytes, unsigned count);
    bool IsValid() const { return _valid; }
    bool IsAsynchronous() const { return false; }
    void Clear();

    // The fixed-width fields, read in place: every response has a few of them. A field
    // that is not all held reads as 0 and marks the overrun.
    char ReadByte()
    {
        char b;
        take(&b, 1);
        return b;
    }
    bool ReadBool() { return ReadByte() != 0; }
    short ReadInt16()
    {
        unsigned char b[2];
        take(b, 2);
        return static_cast<short>(static_cast<uint16_t>(b[0] | b[1] << 8));
    }
    int ReadInt32()
    {
        unsigned char b[4];
        take(b, 4);
        return static_cast<int>(getLE32(b));
    }
    float ReadFloat()
    {
        unsigned char b[4];
        take(b, 4);
        uint32_t bits = getLE32(b);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    Coordinate ReadCoordinate();
    // The NUL-terminated text at the read position, inside the buffer. A text without a
    // NUL before the end of the held bytes ends there.
    const char* ReadCString();
    Kelverstone::String ReadString();
    // A count byte, then that many address bytes (at most 10 are kept; all are skipped).
    CTindershotAddress ReadAddress();
    CTindershotAddress ReadAddress(unsigned count);
    unsigned Read(void* destination, unsigned count);
    // The bytes at the read position; moves on by count, at most to the end.
    const char* ReadRawData(unsigned count);
    unsigned char PeekByte(unsigned offset) const;
    int PeekInt32(unsigned offset) const;
    unsigned GetNumBytesWithMsbCleared() const;

    unsigned GetReadPosition() const { return _readPosition; }
    void SetReadPosition(unsigned position) { _readPosition = position <= _end ? position : _end; }
    unsigned GetStart() const { return _start; }
    unsigned GetEnd() const { return _end; }
    unsigned GetRemaining() const { return _end - _readPosition; }
    const char* GetBuffer() const { return _buffer; }

    // Set when a read wanted more bytes than were held: the message was malformed and
    // what was read from it is incomplete.
    bool HasOverrun() const { return _overrun; }
    void MarkOverrun() { _overrun = true; }

    RxMessageStream* GetLink() const { return _link; }
    void SetLink(RxMessageStream* link) { _link = link; }

private:
    static uint32_t getLE32(const unsigned char* in)
    {
        return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
               static_cast<uint32_t>(in[3]) << 24;
    }
    bool take(void* destination, unsigned count)
    {
        if (_end - _readPosition < count) {
            std::memset(destination, 0, count);
            _readPosition = _end;
            _overrun = true;
            return false;
        }
        std::memcpy(destination, _buffer + _readPosition, count);
        _readPosition += count;
        return true;
    }

    // Inside the stream, so that a received message costs one allocation. One spare byte
    // behind the largest message keeps a text at the very end terminated. Only the bytes
    // held (up to _end) are ever read.
    char _buffer[kCapacity + 1];
    unsigned _readPosition = 0;
    unsigned _end = 0;
    unsigned _start = 0;
    bool _valid = false;
    bool _startSeen = false;
    bool _headerAccepted = false;
    unsigned _payloadSize = 0;
    bool _overrun = false;
    RxMessageStream* _link = nullptr;
};
