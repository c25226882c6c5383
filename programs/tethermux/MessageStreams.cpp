#include "programs/tethermux/MessageStreams.h"

#include "programs/tethermux/Console.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace tethermux {

AmbervaultRxMessageStream::AmbervaultRxMessageStream()
    : buffer(frameSize)
{
}

unsigned AmbervaultRxMessageStream::write(const unsigned char* data, unsigned len)
{
    if (valid)
        return 0;
    unsigned taken = 0;
    if (!headerComplete) {
        unsigned n = std::min(len, frameHeaderSize - fill);
        std::memcpy(buffer.data() + fill, data, n);
        fill += n;
        taken = n;
        if (fill < frameHeaderSize)
            return taken;
        payloadLength = static_cast<unsigned>(buffer[2]) | (static_cast<unsigned>(buffer[3]) << 8)
            | (static_cast<unsigned>(buffer[4]) << 16) | (static_cast<unsigned>(buffer[5]) << 24);
        if (payloadLength > maxPayloadSize) {
            consolePrint("invalid size read - %d\n", static_cast<int>(payloadLength));
            consolePrint("Invalid header - dumping message\n");
            Clear();
            return taken;
        }
        headerComplete = true;
    }
    unsigned n = std::min(payloadLength + frameHeaderSize - fill, len - taken);
    std::memcpy(buffer.data() + fill, data + taken, n);
    fill += n;
    taken += n;
    if (fill == payloadLength + frameHeaderSize)
        valid = true;
    return taken;
}

void AmbervaultRxMessageStream::Clear()
{
    headerComplete = false;
    readPosition = 0;
    fill = 0;
    valid = false;
    overran = false;
    payloadLength = 0;
}

bool AmbervaultRxMessageStream::take(unsigned width, uint64_t& value)
{
    value = 0;
    if (overran || width > remaining()) {
        overran = true;
        return false;
    }
    for (unsigned i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(buffer[readPosition + i]) << (8 * i);
    readPosition += width;
    return true;
}

int16_t AmbervaultRxMessageStream::readShort()
{
    uint64_t v;
    take(2, v);
    return static_cast<int16_t>(v);
}

int32_t AmbervaultRxMessageStream::readInt()
{
    uint64_t v;
    take(4, v);
    return static_cast<int32_t>(v);
}

int64_t AmbervaultRxMessageStream::readInt64()
{
    uint64_t v;
    take(8, v);
    return static_cast<int64_t>(v);
}

int8_t AmbervaultRxMessageStream::readByte()
{
    uint64_t v;
    take(1, v);
    return static_cast<int8_t>(v);
}

bool AmbervaultRxMessageStream::readBool()
{
    uint64_t v;
    take(1, v);
    return v != 0;
}

unsigned AmbervaultRxMessageStream::read(void* dst, unsigned len)
{
    unsigned n = std::min(len, remaining());
    if (n < len)
        consolePrint("Attempt to read past end of RX message stream\n");
    std::memcpy(dst, buffer.data() + readPosition, n);
    readPosition += n;
    return n;
}

const unsigned char* AmbervaultRxMessageStream::GetRawData(unsigned len)
{
    if (overran || len > remaining()) {
        overran = true;
        return nullptr;
    }
    const unsigned char* p = buffer.data() + readPosition;
    readPosition += len;
    return p;
}

AmbervaultTxMessageStream::AmbervaultTxMessageStream()
    : buffer(frameSize)
{
}

void AmbervaultTxMessageStream::Clear()
{
    length = 0;
    overflow = false;
}

void AmbervaultTxMessageStream::put(uint64_t value, unsigned width)
{
    if (width > freeSpace()) {
        overflow = true;
        return;
    }
    for (unsigned i = 0; i < width; ++i)
        buffer[length + i] = static_cast<unsigned char>(value >> (8 * i));
    length += width;
}

void AmbervaultTxMessageStream::writeShort(int16_t v)
{
    put(static_cast<uint16_t>(v), 2);
}

void AmbervaultTxMessageStream::writeInt(int32_t v)
{
    put(static_cast<uint32_t>(v), 4);
}

void AmbervaultTxMessageStream::writeInt64(int64_t v)
{
    put(static_cast<uint64_t>(v), 8);
}

void AmbervaultTxMessageStream::writeByte(char v)
{
    put(static_cast<unsigned char>(v), 1);
}

void AmbervaultTxMessageStream::writeBool(bool v)
{
    put(v ? 1 : 0, 1);
}

unsigned AmbervaultTxMessageStream::write(const void* src, unsigned len)
{
    unsigned n = std::min(len, freeSpace());
    if (n < len) {
        consolePrint("Buffer full, discarding bytes\n");
        overflow = true;
    }
    if (n > 0)
        std::memcpy(buffer.data() + length, src, n);
    length += n;
    return n;
}

void AmbervaultTxMessageStream::writeString(const std::string& s)
{
    if (s.size() + 4 > freeSpace()) {
        overflow = true;
        return;
    }
    writeInt(static_cast<int32_t>(s.size()));
    write(s.data(), static_cast<unsigned>(s.size()));
}

int AmbervaultTxMessageStream::writeFromFile(int fd, unsigned len)
{
    unsigned n = std::min(len, freeSpace());
    ssize_t got = ::read(fd, buffer.data() + length, n);
    if (got > 0)
        length += static_cast<unsigned>(got);
    return static_cast<int>(got);
}

void AmbervaultTxMessageStream::UpdateSize(unsigned n)
{
    for (unsigned i = 0; i < 4; ++i)
        buffer[2 + i] = static_cast<unsigned char>(n >> (8 * i));
}

}
