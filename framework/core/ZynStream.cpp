#include "framework/core/ZynStream.h"

#include <cstdint>
#include <cstring>

namespace Vorn {

unsigned short vornswap16(unsigned short v) { return static_cast<unsigned short>((v >> 8) | (v << 8)); }

unsigned int vornswap32(unsigned int v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

unsigned long long vornswap64(unsigned long long v)
{
    return (static_cast<unsigned long long>(vornswap32(static_cast<unsigned int>(v))) << 32)
        | vornswap32(static_cast<unsigned int>(v >> 32));
}

namespace {
constexpr unsigned int readChunk = 64 * 1024;

template <int N>
uint64_t fromBigEndian(const unsigned char (&b)[N])
{
    uint64_t v = 0;
    for (int i = 0; i < N; ++i)
        v = (v << 8) | b[i];
    return v;
}

template <int N>
void toBigEndian(uint64_t v, unsigned char (&b)[N])
{
    for (int i = N - 1; i >= 0; --i) {
        b[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}
}

// ---- raw operations ------------------------------------------------------------------

void ZynStream::read(void*, unsigned int length) { readCounter += length; }
void ZynStream::write(void*, unsigned int length) { writeCounter += length; }
void ZynStream::flush() {}

unsigned int ZynStream::getProperty(unsigned int id)
{
    if (id == PROPERTY_VERSION_ID)
        return CURRENT_STREAM_VERSION;
    if (id == PROPERTY_STRING_MODE_ID)
        return 0;
    return UNKNOWN_PROPERTY;
}

void ZynStream::discard(unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        readZynByte();
}

unsigned int ZynStream::setReadCounter(unsigned int value)
{
    unsigned int old = readCounter;
    readCounter = value;
    return old;
}

unsigned int ZynStream::setWriteCounter(unsigned int value)
{
    unsigned int old = writeCounter;
    writeCounter = value;
    return old;
}

void ZynStream::readBytes(std::string& out, unsigned int length)
{
    out.clear();
    unsigned int done = 0;
    while (done < length) {
        unsigned int step = std::min(length - done, readChunk);
        out.resize(done + step);
        read(&out[done], step);
        done += step;
    }
}

void ZynStream::readBytes(ByteString& out, unsigned int length)
{
    out.clear();
    unsigned int done = 0;
    while (done < length) {
        unsigned int step = std::min(length - done, readChunk);
        out.resize(done + step);
        read(&out[done], step);
        done += step;
    }
}

// ---- typed reads ---------------------------------------------------------------------

signed char ZynStream::readZynByte() { return static_cast<signed char>(readZynUByte()); }

unsigned char ZynStream::readZynUByte()
{
    unsigned char b[1] = { 0 };
    read(b, 1);
    return b[0];
}

short ZynStream::readZynWord() { return static_cast<short>(readZynUWord()); }

unsigned short ZynStream::readZynUWord()
{
    unsigned char b[2] = { 0, 0 };
    read(b, 2);
    return static_cast<unsigned short>(fromBigEndian(b));
}

int ZynStream::readZynLong() { return static_cast<int>(readZynULong()); }

unsigned int ZynStream::readZynULong()
{
    unsigned char b[4] = { 0, 0, 0, 0 };
    read(b, 4);
    return static_cast<unsigned int>(fromBigEndian(b));
}

long long ZynStream::readZynLong64() { return static_cast<long long>(readZynULong64()); }

unsigned long long ZynStream::readZynULong64()
{
    unsigned char b[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    read(b, 8);
    return fromBigEndian(b);
}

float ZynStream::readZynFloat32()
{
    uint32_t bits = readZynULong();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double ZynStream::readZynFloat64()
{
    uint64_t bits = readZynULong64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void ZynStream::readZynString(ZynString& value)
{
    unsigned int mode = getProperty(PROPERTY_STRING_MODE_ID);
    if (mode == 0 || mode == 2) {
        unsigned int n = readZynULong();
        std::string bytes;
        readBytes(bytes, n);
        value.assign(std::move(bytes));
    } else if (mode == 1) {
        unsigned short count = readZynUWord();
        unsigned short k = static_cast<unsigned short>(count / 2 - 1);
        std::wstring text;
        for (unsigned int i = 0; i < k; ++i)
            text.push_back(static_cast<wchar_t>(readZynUWord()));
        if (readZynUWord() != 0)
            throw ZynStreamReadException();
        value = ZynString(text);
    }
}

void ZynStream::readZynBlock(ZynBlock& value)
{
    unsigned short n = readZynUWord();
    ByteString bytes;
    readBytes(bytes, n);
    value.assign(std::move(bytes));
}

void ZynStream::readZynBigBlock(ZynBigBlock& value)
{
    unsigned int n = readZynULong();
    ByteString bytes;
    readBytes(bytes, n);
    value.assign(std::move(bytes));
}

// ---- typed writes --------------------------------------------------------------------

void ZynStream::writeZynByte(signed char value) { writeZynUByte(static_cast<unsigned char>(value)); }

void ZynStream::writeZynUByte(unsigned char value)
{
    unsigned char b[1] = { value };
    write(b, 1);
}

void ZynStream::writeZynWord(short value) { writeZynUWord(static_cast<unsigned short>(value)); }

void ZynStream::writeZynUWord(unsigned short value)
{
    unsigned char b[2];
    toBigEndian(value, b);
    write(b, 2);
}

void ZynStream::writeZynLong(int value) { writeZynULong(static_cast<unsigned int>(value)); }

void ZynStream::writeZynULong(unsigned int value)
{
    unsigned char b[4];
    toBigEndian(value, b);
    write(b, 4);
}

void ZynStream::writeZynLong64(long long value) { writeZynULong64(static_cast<unsigned long long>(value)); }

void ZynStream::writeZynULong64(unsigned long long value)
{
    unsigned char b[8];
    toBigEndian(value, b);
    write(b, 8);
}

void ZynStream::writeZynFloat32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeZynULong(bits);
}

void ZynStream::writeZynFloat64(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    writeZynULong64(bits);
}

void ZynStream::writeZynString(const ZynString& value)
{
    unsigned int mode = getProperty(PROPERTY_STRING_MODE_ID);
    if (mode == 0) {
        writeZynULong(static_cast<unsigned int>(value.size()));
        if (!value.empty())
            write(const_cast<char*>(value.data()), static_cast<unsigned int>(value.size()));
    } else if (mode == 2) {
        writeZynULong(static_cast<unsigned int>(value.size()));
        for (char c : value)
            writeZynUByte(static_cast<unsigned char>(c));
    } else if (mode == 1) {
        std::wstring text = convertWString(value);
        if (text.size() > 32766)
            throw ZynStreamWriteException();
        unsigned short k = static_cast<unsigned short>(text.size());
        writeZynUWord(static_cast<unsigned short>(2 * (k + 1)));
        for (wchar_t c : text)
            writeZynUWord(static_cast<unsigned short>(c));
        writeZynUWord(0);
    }
}

void ZynStream::writeZynBlock(const ZynBlock& value)
{
    if (value.size() > 0xFFFF)
        throw ZynStreamWriteException();
    writeZynUWord(static_cast<unsigned short>(value.size()));
    if (!value.empty())
        write(const_cast<unsigned char*>(value.data()), static_cast<unsigned int>(value.size()));
}

void ZynStream::writeZynBigBlock(const ZynBigBlock& value)
{
    if (value.size() > 0xFFFFFFFFu)
        throw ZynStreamWriteException();
    writeZynULong(static_cast<unsigned int>(value.size()));
    if (!value.empty())
        write(const_cast<unsigned char*>(value.data()), static_cast<unsigned int>(value.size()));
}

// ---- lines ---------------------------------------------------------------------------

void ZynStream::readLine(std::string& line, char delimiter) { readLineUpTo(line, delimiter, std::string::npos); }

void ZynStream::readLineUpTo(std::string& line, char delimiter, size_t maxLength)
{
    line.clear();
    char buffer[100];
    unsigned int held = 0;
    try {
        for (;;) {
            char c = static_cast<char>(readZynUByte());
            buffer[held++] = c;
            if (held == sizeof buffer) {
                line.append(buffer, held);
                held = 0;
            }
            if (c == delimiter)
                break;
            if (line.size() + held >= maxLength)
                throw ZynStreamReadException();
        }
    } catch (...) {
        line.append(buffer, held);
        throw;
    }
    line.append(buffer, held);
}

// ---- properties ----------------------------------------------------------------------

unsigned int ZynStreamProperties::getProperty(unsigned int id) const
{
    auto it = properties.find(id);
    return it == properties.end() ? UNKNOWN_PROPERTY : it->second;
}

void ZynStreamProperties::serialize(ZynStream& stream)
{
    properties[PROPERTY_VERSION_ID] = CURRENT_STREAM_VERSION;
    stream.writeZynULong(1);
    stream.writeZynULong(static_cast<unsigned int>(properties.size()));
    for (const auto& p : properties) {
        stream.writeZynULong(p.first);
        stream.writeZynULong(p.second);
    }
}

void ZynStreamProperties::deserialize(ZynStream& stream)
{
    unsigned int marker = stream.readZynULong();
    if (marker != 0) {
        properties.clear();
        unsigned int m = stream.readZynULong();
        for (unsigned int i = 0; i < m; ++i) {
            unsigned int id = stream.readZynULong();
            unsigned int value = stream.readZynULong();
            properties[id] = value;
        }
    }
    auto it = properties.find(PROPERTY_VERSION_ID);
    if (it == properties.end() || it->second > CURRENT_STREAM_VERSION)
        throw ZynStreamVersionException();
}

// ---- operators -----------------------------------------------------------------------

ZynStream& operator<<(ZynStream& s, signed char v) { return s.writeZynByte(v), s; }
ZynStream& operator<<(ZynStream& s, unsigned char v) { return s.writeZynUByte(v), s; }
ZynStream& operator<<(ZynStream& s, short v) { return s.writeZynWord(v), s; }
ZynStream& operator<<(ZynStream& s, unsigned short v) { return s.writeZynUWord(v), s; }
ZynStream& operator<<(ZynStream& s, int v) { return s.writeZynLong(v), s; }
ZynStream& operator<<(ZynStream& s, unsigned int v) { return s.writeZynULong(v), s; }
ZynStream& operator<<(ZynStream& s, long long v) { return s.writeZynLong64(v), s; }
ZynStream& operator<<(ZynStream& s, unsigned long long v) { return s.writeZynULong64(v), s; }
ZynStream& operator<<(ZynStream& s, float v) { return s.writeZynFloat32(v), s; }
ZynStream& operator<<(ZynStream& s, double v) { return s.writeZynFloat64(v), s; }
ZynStream& operator<<(ZynStream& s, const ZynString& v) { return s.writeZynString(v), s; }
ZynStream& operator<<(ZynStream& s, const ZynBlock& v) { return s.writeZynBlock(v), s; }
ZynStream& operator<<(ZynStream& s, const ZynBigBlock& v) { return s.writeZynBigBlock(v), s; }
ZynStream& operator<<(ZynStream& s, const ZynUnits& v) { return s.writeZynFloat64(v.value), s; }
ZynStream& operator<<(ZynStream& s, const ZynPercent& v) { return s.writeZynFloat64(v.value), s; }
ZynStream& operator<<(ZynStream& s, const ZynError& v) { return s.writeZynULong(v.code), s; }

ZynStream& operator>>(ZynStream& s, signed char& v) { return v = s.readZynByte(), s; }
ZynStream& operator>>(ZynStream& s, unsigned char& v) { return v = s.readZynUByte(), s; }
ZynStream& operator>>(ZynStream& s, short& v) { return v = s.readZynWord(), s; }
ZynStream& operator>>(ZynStream& s, unsigned short& v) { return v = s.readZynUWord(), s; }
ZynStream& operator>>(ZynStream& s, int& v) { return v = s.readZynLong(), s; }
ZynStream& operator>>(ZynStream& s, unsigned int& v) { return v = s.readZynULong(), s; }
ZynStream& operator>>(ZynStream& s, long long& v) { return v = s.readZynLong64(), s; }
ZynStream& operator>>(ZynStream& s, unsigned long long& v) { return v = s.readZynULong64(), s; }
ZynStream& operator>>(ZynStream& s, float& v) { return v = s.readZynFloat32(), s; }
ZynStream& operator>>(ZynStream& s, double& v) { return v = s.readZynFloat64(), s; }
ZynStream& operator>>(ZynStream& s, ZynString& v) { return s.readZynString(v), s; }
ZynStream& operator>>(ZynStream& s, ZynBlock& v) { return s.readZynBlock(v), s; }
ZynStream& operator>>(ZynStream& s, ZynBigBlock& v) { return s.readZynBigBlock(v), s; }
ZynStream& operator>>(ZynStream& s, ZynUnits& v) { return v.value = s.readZynFloat64(), s; }
ZynStream& operator>>(ZynStream& s, ZynPercent& v) { return v.value = s.readZynFloat64(), s; }
ZynStream& operator>>(ZynStream& s, ZynError& v) { return v.code = s.readZynULong(), s; }

ZynStream& operator<<(ZynStream& s, const std::list<ZynString>& list)
{
    s.writeZynULong(static_cast<unsigned int>(list.size()));
    for (const auto& e : list)
        s.writeZynString(e);
    return s;
}

ZynStream& operator<<(ZynStream& s, const std::vector<ZynString>& vector)
{
    s.writeZynULong(static_cast<unsigned int>(vector.size()));
    for (const auto& e : vector)
        s.writeZynString(e);
    return s;
}

ZynStream& operator>>(ZynStream& s, std::list<ZynString>& list)
{
    deserializeList(s, list);
    return s;
}

ZynStream& operator>>(ZynStream& s, std::vector<ZynString>& vector)
{
    deserializeVector(s, vector);
    return s;
}

// ---- DAParameterIndex ----------------------------------------------------------------

void DAParameterIndex::serialize(ZynStream& stream) const
{
    stream.writeZynULong(column);
    stream.writeZynULong(row);
}

void DAParameterIndex::deserialize(ZynStream& stream)
{
    column = stream.readZynULong();
    row = stream.readZynULong();
}

ZynStream& operator<<(ZynStream& stream, const DAParameterIndex& index)
{
    index.serialize(stream);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, DAParameterIndex& index)
{
    index.deserialize(stream);
    return stream;
}

}
