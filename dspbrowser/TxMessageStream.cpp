#include "dspbrowser/TxMessageStream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
void putLE32(unsigned char* out, uint32_t v)
{
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
}
}

TxMessageStream::TxMessageStream() : _buffer(new char[kCapacity]) {}

TxMessageStream::~TxMessageStream()
{
    delete[] _buffer;
}

void TxMessageStream::Clear()
{
    _length = 0;
    _overflow = false;
}

bool TxMessageStream::fixed(const void* bytes, unsigned count)
{
    if (kCapacity - _length < count) {
        _overflow = true;
        return false;
    }
    std::memcpy(_buffer + _length, bytes, count);
    _length += count;
    return true;
}

void TxMessageStream::WriteByte(char value)
{
    fixed(&value, 1);
}

void TxMessageStream::WriteBool(bool value)
{
    char b = value ? 1 : 0;
    fixed(&b, 1);
}

void TxMessageStream::WriteInt16(short value)
{
    uint16_t v = static_cast<uint16_t>(value);
    unsigned char bytes[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    fixed(bytes, 2);
}

void TxMessageStream::WriteInt32(int value)
{
    unsigned char bytes[4];
    putLE32(bytes, static_cast<uint32_t>(value));
    fixed(bytes, 4);
}

void TxMessageStream::WriteFloat(float const& value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    unsigned char bytes[4];
    putLE32(bytes, bits);
    fixed(bytes, 4);
}

void TxMessageStream::WriteCoordinate(Coordinate const& value)
{
    unsigned char bytes[8];
    putLE32(bytes, static_cast<uint32_t>(value.row));
    putLE32(bytes + 4, static_cast<uint32_t>(value.column));
    fixed(bytes, 8);
}

void TxMessageStream::WriteString(char const* text)
{
    if (!text)
        text = "";
    unsigned length = static_cast<unsigned>(std::strlen(text));
    unsigned room = kCapacity - _length;
    if (length + 1 > room) {
        std::printf("Buffer full, discarding bytes\n");
        if (room == 0) {
            _overflow = true;
            return;
        }
        length = room - 1;
    }
    std::memcpy(_buffer + _length, text, length);
    _length += length;
    _buffer[_length++] = '\0';
}

void TxMessageStream::WriteString(std::string const& text)
{
    WriteString(text.c_str());
}

void TxMessageStream::WriteAddress(CTindershotAddress const& address, bool withCount)
{
    char bytes[CTindershotAddress::kMaxBytes + 1];
    unsigned n = 0;
    if (withCount)
        bytes[n++] = static_cast<char>(address.GetSize());
    n += address.Serialize(bytes + n);
    fixed(bytes, n);
}

unsigned TxMessageStream::Write(void const* bytes, unsigned count)
{
    unsigned room = kCapacity - _length;
    if (count > room) {
        std::printf("Buffer full, discarding bytes\n");
        _overflow = true;
        count = room;
    }
    if (count)
        std::memcpy(_buffer + _length, bytes, count);
    _length += count;
    return count;
}

void TxMessageStream::UpdateSize(unsigned position, unsigned value)
{
    if (position + 4 > _length)
        return;
    putLE32(reinterpret_cast<unsigned char*>(_buffer + position), value);
}
