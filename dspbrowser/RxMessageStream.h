#pragma once
// Assembles one incoming message from the byte runs a port delivers (destination address
// bytes, 7-byte header, payload), then reads its little-endian fields. Every read stays
// inside the bytes held.
#include <cstdint>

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

    RxMessageStream();
    ~RxMessageStream();
    RxMessageStream(const RxMessageStream&) = delete;
    RxMessageStream& operator=(const RxMessageStream&) = delete;

    // Takes bytes into the message being assembled; returns the number of bytes taken.
    unsigned Write(char const* bytes, unsigned count);
    bool IsValid() const { return _valid; }
    bool IsAsynchronous() const { return false; }
    void Clear();

    char ReadByte();
    bool ReadBool();
    short ReadInt16();
    int ReadInt32();
    float ReadFloat();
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
    bool take(void* destination, unsigned count);

    char* _buffer;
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
