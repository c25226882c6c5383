#include "dspbrowser/TxMessageStream.h"

#include "dspbrowser/Trace.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

void TxMessageStream::Clear()
{
    _length = 0;
    _overflow = false;
}

void TxMessageStream::WriteString(char const* text)
{
    if (!text)
        text = "";
    unsigned length = static_cast<unsigned>(std::strlen(text));
    unsigned room = kCapacity - _length;
    if (length + 1 > room) {
        dspbrowser::trace("Buffer full", "Buffer full, discarding bytes");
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
        dspbrowser::trace("Buffer full", "Buffer full, discarding bytes");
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
