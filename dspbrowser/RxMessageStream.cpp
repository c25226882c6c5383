#include "dspbrowser/RxMessageStream.h"

#include <cstdio>
#include <cstring>

void RxMessageStream::Clear()
{
    _readPosition = 0;
    _end = 0;
    _start = 0;
    _valid = false;
    _startSeen = false;
    _headerAccepted = false;
    _payloadSize = 0;
    _overrun = false;
}

unsigned RxMessageStream::Write(char const* bytes, unsigned count)
{
    if (_valid)
        return 0;
    unsigned taken = 0;

    while (!_startSeen && taken < count) {
        unsigned char b = static_cast<unsigned char>(bytes[taken]);
        if (b & 0x80) {
            _startSeen = true;
            _start = _end;
            break;
        }
        // Only 10 address bytes fit in front of a message; further ones are dropped.
        if (_end < kMaxAddressBytes)
            _buffer[_end++] = static_cast<char>(b);
        ++taken;
    }

    if (_startSeen && !_headerAccepted) {
        unsigned missing = _start + kHeaderSize - _end;
        unsigned n = count - taken < missing ? count - taken : missing;
        std::memcpy(_buffer + _end, bytes + taken, n);
        _end += n;
        taken += n;
        if (_end - _start < kHeaderSize)
            return taken;
        const unsigned char* header = reinterpret_cast<const unsigned char*>(_buffer + _start);
        unsigned type = header[0];
        uint32_t size = getLE32(header + 1);
        bool ok = true;
        if (type < kFirstType || type > kLastType) {
            std::printf("Invalid message type - %d\n", static_cast<int>(type));
            ok = false;
        }
        if (size > kMaxPayload) {
            std::printf("payload is too big - %d bytes\n", static_cast<int>(size));
            ok = false;
        }
        if (!ok) {
            std::printf("Invalid header - dumping message\n");
            Clear();
            return taken;
        }
        _headerAccepted = true;
        _payloadSize = size;
    }

    if (_headerAccepted) {
        unsigned target = _start + kHeaderSize + _payloadSize;
        unsigned missing = target - _end;
        unsigned n = count - taken < missing ? count - taken : missing;
        std::memcpy(_buffer + _end, bytes + taken, n);
        _end += n;
        taken += n;
        if (_end == target)
            _valid = true;
    }
    return taken;
}

Coordinate RxMessageStream::ReadCoordinate()
{
    Coordinate c;
    c.row = ReadInt32();
    c.column = ReadInt32();
    return c;
}

const char* RxMessageStream::ReadCString()
{
    const char* text = _buffer + _readPosition;
    const void* nul = std::memchr(text, '\0', _end - _readPosition);
    if (nul) {
        _readPosition = static_cast<unsigned>(static_cast<const char*>(nul) - _buffer) + 1;
    } else {
        // The buffer has a spare byte behind the largest message: end the text there.
        _buffer[_end] = '\0';
        _readPosition = _end;
    }
    return text;
}

Kelverstone::String RxMessageStream::ReadString()
{
    return Kelverstone::String(ReadCString());
}

CTindershotAddress RxMessageStream::ReadAddress()
{
    unsigned count = static_cast<unsigned char>(ReadByte());
    return ReadAddress(count);
}

CTindershotAddress RxMessageStream::ReadAddress(unsigned count)
{
    unsigned available = _end - _readPosition;
    if (count > available) {
        count = available;
        _overrun = true;
    }
    unsigned kept = count < CTindershotAddress::kMaxBytes ? count : CTindershotAddress::kMaxBytes;
    CTindershotAddress address(_buffer + _readPosition, kept);
    _readPosition += count;
    return address;
}

unsigned RxMessageStream::Read(void* destination, unsigned count)
{
    unsigned available = _end - _readPosition;
    if (count > available) {
        std::printf("Attempt to read past end of RX message stream\n");
        count = available;
        _overrun = true;
    }
    std::memcpy(destination, _buffer + _readPosition, count);
    _readPosition += count;
    return count;
}

const char* RxMessageStream::ReadRawData(unsigned count)
{
    const char* data = _buffer + _readPosition;
    unsigned available = _end - _readPosition;
    if (count > available)
        _overrun = true;
    _readPosition += count < available ? count : available;
    return data;
}

unsigned char RxMessageStream::PeekByte(unsigned offset) const
{
    if (offset >= _end - _readPosition)
        return 0;
    return static_cast<unsigned char>(_buffer[_readPosition + offset]);
}

int RxMessageStream::PeekInt32(unsigned offset) const
{
    if (_end - _readPosition < 4 || offset > _end - _readPosition - 4)
        return 0;
    return static_cast<int>(getLE32(reinterpret_cast<const unsigned char*>(_buffer + _readPosition + offset)));
}

unsigned RxMessageStream::GetNumBytesWithMsbCleared() const
{
    unsigned n = 0;
    while (_readPosition + n < _end && !(static_cast<unsigned char>(_buffer[_readPosition + n]) & 0x80))
        ++n;
    return n;
}
