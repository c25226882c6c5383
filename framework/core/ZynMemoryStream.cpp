#include "framework/core/ZynMemoryStream.h"

#include <cstring>

namespace Vorn {

ZynMemoryStream::ZynMemoryStream(unsigned int reserve)
{
    if (reserve)
        data.reserve(reserve);
}

void ZynMemoryStream::read(void* buffer, unsigned int length)
{
    if (length == 0)
        return;
    unsigned int available = getSize() - readPosition;
    if (available < length) {
        if (available)
            std::memcpy(buffer, data.data() + readPosition, available);
        readPosition += available;
        readCounter += available;
        throw ZynStreamReadException(static_cast<int>(readPosition));
    }
    std::memcpy(buffer, data.data() + readPosition, length);
    readPosition += length;
    readCounter += length;
}

void ZynMemoryStream::write(void* buffer, unsigned int length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
    data.insert(data.end(), bytes, bytes + length);
    writeCounter += length;
}

void ZynMemoryStream::discard(unsigned int count)
{
    unsigned int available = getSize() - readPosition;
    if (available < count) {
        readPosition += available;
        readCounter += available;
        throw ZynStreamReadException(static_cast<int>(readPosition));
    }
    readPosition += count;
    readCounter += count;
}

const unsigned char* ZynMemoryStream::take(unsigned int width)
{
    unsigned int available = getSize() - readPosition;
    if (available < width) {
        readPosition += available;
        readCounter += available;
        throw ZynStreamReadException(static_cast<int>(readPosition));
    }
    const unsigned char* p = data.data() + readPosition;
    readPosition += width;
    readCounter += width;
    return p;
}

signed char ZynMemoryStream::readZynByte() { return static_cast<signed char>(*take(1)); }
unsigned char ZynMemoryStream::readZynUByte() { return *take(1); }
short ZynMemoryStream::readZynWord() { return static_cast<short>(readZynUWord()); }

unsigned short ZynMemoryStream::readZynUWord()
{
    const unsigned char* p = take(2);
    return static_cast<unsigned short>((p[0] << 8) | p[1]);
}

int ZynMemoryStream::readZynLong() { return static_cast<int>(readZynULong()); }

unsigned int ZynMemoryStream::readZynULong()
{
    const unsigned char* p = take(4);
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16)
        | (static_cast<unsigned int>(p[2]) << 8) | p[3];
}

float ZynMemoryStream::readZynFloat32()
{
    unsigned int bits = readZynULong();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

long long ZynMemoryStream::readZynLong64() { return static_cast<long long>(readZynULong64()); }

unsigned long long ZynMemoryStream::readZynULong64()
{
    const unsigned char* p = take(8);
    unsigned long long v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

double ZynMemoryStream::readZynFloat64()
{
    unsigned long long bits = readZynULong64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void ZynMemoryStream::writeZynUByte(unsigned char value)
{
    data.push_back(value);
    ++writeCounter;
}

void ZynMemoryStream::writeZynUWord(unsigned short value)
{
    const unsigned char bytes[2] = { static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value) };
    append(bytes);
}

void ZynMemoryStream::writeZynULong(unsigned int value)
{
    unsigned char bytes[4];
    for (int i = 3; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value);
    append(bytes);
}

void ZynMemoryStream::writeZynULong64(unsigned long long value)
{
    unsigned char bytes[8];
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value);
    append(bytes);
}

unsigned char* ZynMemoryStream::extend(unsigned int length)
{
    const std::size_t start = data.size();
    data.resize(start + length);
    writeCounter += length;
    return data.data() + start;
}

void ZynMemoryStream::reset()
{
    data.clear();
    readPosition = 0;
}

void ZynMemoryStream::clear()
{
    std::vector<unsigned char>().swap(data);
    readPosition = 0;
}

void ZynMemoryStream::serialize(ZynStream& out) const
{
    if (!data.empty())
        out.write(const_cast<unsigned char*>(data.data()), getSize());
}

void ZynMemoryStream::deserialize(ZynStream& in, unsigned int count)
{
    std::vector<unsigned char> bytes;
    for (unsigned int i = 0; i < count; ++i)
        bytes.push_back(in.readZynUByte());
    data.swap(bytes);
    readPosition = 0;
}

ZynMemoryPropertyStream::ZynMemoryPropertyStream(const std::map<unsigned int, unsigned int>& map,
                                                 unsigned int reserve)
    : ZynMemoryStream(reserve)
    , properties(map)
{
    properties.serialize(*this);
}

ZynMemoryPropertyStream::ZynMemoryPropertyStream(const unsigned char* bytes, unsigned int length)
{
    if (length)
        write(const_cast<unsigned char*>(bytes), length);
    properties.deserialize(*this);
}

unsigned int ZynMemoryPropertyStream::getProperty(unsigned int id)
{
    unsigned int value = properties.getProperty(id);
    if (value == UNKNOWN_PROPERTY)
        return ZynStream::getProperty(id);
    return value;
}

}
