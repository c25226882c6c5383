#pragma once
// The framework's binary stream: every data type in network byte order, a small map of
// numbered properties (format version, string mode) and text lines. The base class on its
// own is a null stream that only counts.
#include "framework/core/VornException.h"
#include "framework/core/ZynBlock.h"
#include "framework/core/ZynDataType.h"
#include "framework/core/ZynString.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace Vorn {

// Property ids.
constexpr unsigned int PROPERTY_VERSION_ID = 0;
constexpr unsigned int PROPERTY_STRING_MODE_ID = 1;
// The newest format version: what this system writes and the highest it accepts.
constexpr unsigned int CURRENT_STREAM_VERSION = 12;
constexpr unsigned int UNKNOWN_PROPERTY = 0xFFFFFFFF;

unsigned short vornswap16(unsigned short v);
unsigned int vornswap32(unsigned int v);
unsigned long long vornswap64(unsigned long long v);

class ZynStream {
public:
    ZynStream() = default;
    ZynStream(const ZynStream&) = delete;
    ZynStream& operator=(const ZynStream&) = delete;

    virtual void read(void* buffer, unsigned int length);
    virtual void write(void* buffer, unsigned int length);
    virtual void flush();
    // 12 for the version, 0 for the string mode, 0xFFFFFFFF for any other id.
    virtual unsigned int getProperty(unsigned int id);
    virtual void discard(unsigned int count);
    virtual ~ZynStream() = default;

    virtual signed char readZynByte();
    virtual unsigned char readZynUByte();
    virtual short readZynWord();
    virtual unsigned short readZynUWord();
    virtual int readZynLong();
    virtual unsigned int readZynULong();
    virtual long long readZynLong64();
    virtual unsigned long long readZynULong64();
    virtual float readZynFloat32();
    virtual double readZynFloat64();
    // The string, block and big-block reads change the target only once all of its
    // bytes were read.
    virtual void readZynString(ZynString& value);
    virtual void readZynBlock(ZynBlock& value);
    virtual void readZynBigBlock(ZynBigBlock& value);

    virtual void writeZynByte(signed char value);
    virtual void writeZynUByte(unsigned char value);
    virtual void writeZynWord(short value);
    virtual void writeZynUWord(unsigned short value);
    virtual void writeZynLong(int value);
    virtual void writeZynULong(unsigned int value);
    virtual void writeZynLong64(long long value);
    virtual void writeZynULong64(unsigned long long value);
    virtual void writeZynFloat32(float value);
    virtual void writeZynFloat64(double value);
    // Mode 1 carries at most 32766 code points; a longer text throws ZynStreamWriteException.
    virtual void writeZynString(const ZynString& value);
    // A block carries at most 65535 bytes; a longer one throws ZynStreamWriteException.
    virtual void writeZynBlock(const ZynBlock& value);
    virtual void writeZynBigBlock(const ZynBigBlock& value);

    // Reads up to and including the delimiter; `line` ends with it.
    virtual void readLine(std::string& line, char delimiter);

    unsigned int getReadCounter() const { return readCounter; }
    unsigned int getWriteCounter() const { return writeCounter; }
    unsigned int setReadCounter(unsigned int value);
    unsigned int setWriteCounter(unsigned int value);

protected:
    // Reads `length` bytes into `out`, growing it step by step so that a corrupt length
    // costs no more memory than the bytes the stream actually delivers.
    void readBytes(std::string& out, unsigned int length);
    void readBytes(ByteString& out, unsigned int length);
    // readLine with a length cap: more than maxLength bytes without the delimiter throw
    // ZynStreamReadException.
    void readLineUpTo(std::string& line, char delimiter, size_t maxLength);

    unsigned int readCounter = 0;
    unsigned int writeCounter = 0;
};

// The property map of streams that carry a property header.
class ZynStreamProperties {
public:
    ZynStreamProperties() = default;
    explicit ZynStreamProperties(const std::map<unsigned int, unsigned int>& properties)
        : properties(properties)
    {
    }
    virtual ~ZynStreamProperties() = default;

    // The stored value, or 0xFFFFFFFF when absent.
    unsigned int getProperty(unsigned int id) const;
    // Writes the header; sets the version to 12 first.
    void serialize(ZynStream& stream);
    // Reads a header and checks the version (ZynStreamVersionException when missing or > 12).
    void deserialize(ZynStream& stream);

    const std::map<unsigned int, unsigned int>& getProperties() const { return properties; }

private:
    std::map<unsigned int, unsigned int> properties;
};

// Stream operators: each type with its typed read or write.
ZynStream& operator<<(ZynStream& s, signed char v);
ZynStream& operator<<(ZynStream& s, unsigned char v);
ZynStream& operator<<(ZynStream& s, short v);
ZynStream& operator<<(ZynStream& s, unsigned short v);
ZynStream& operator<<(ZynStream& s, int v);
ZynStream& operator<<(ZynStream& s, unsigned int v);
ZynStream& operator<<(ZynStream& s, long long v);
ZynStream& operator<<(ZynStream& s, unsigned long long v);
ZynStream& operator<<(ZynStream& s, float v);
ZynStream& operator<<(ZynStream& s, double v);
ZynStream& operator<<(ZynStream& s, const ZynString& v);
ZynStream& operator<<(ZynStream& s, const ZynBlock& v);
ZynStream& operator<<(ZynStream& s, const ZynBigBlock& v);
ZynStream& operator<<(ZynStream& s, const ZynUnits& v);
ZynStream& operator<<(ZynStream& s, const ZynPercent& v);
ZynStream& operator<<(ZynStream& s, const ZynError& v);
ZynStream& operator>>(ZynStream& s, signed char& v);
ZynStream& operator>>(ZynStream& s, unsigned char& v);
ZynStream& operator>>(ZynStream& s, short& v);
ZynStream& operator>>(ZynStream& s, unsigned short& v);
ZynStream& operator>>(ZynStream& s, int& v);
ZynStream& operator>>(ZynStream& s, unsigned int& v);
ZynStream& operator>>(ZynStream& s, long long& v);
ZynStream& operator>>(ZynStream& s, unsigned long long& v);
ZynStream& operator>>(ZynStream& s, float& v);
ZynStream& operator>>(ZynStream& s, double& v);
ZynStream& operator>>(ZynStream& s, ZynString& v);
ZynStream& operator>>(ZynStream& s, ZynBlock& v);
ZynStream& operator>>(ZynStream& s, ZynBigBlock& v);
ZynStream& operator>>(ZynStream& s, ZynUnits& v);
ZynStream& operator>>(ZynStream& s, ZynPercent& v);
ZynStream& operator>>(ZynStream& s, ZynError& v);

// Collections: a ULong count, then each element with its stream operator.
template <typename T>
void deserializeVector(ZynStream& stream, std::vector<T>& vector)
{
    std::vector<T>().swap(vector);
    unsigned int count = stream.readZynULong();
    // No reserve: a corrupt count must not set memory aside before the elements arrive.
    for (unsigned int i = 0; i < count; ++i) {
        T element {};
        stream >> element;
        vector.push_back(std::move(element));
    }
}

template <typename T>
void deserializeList(ZynStream& stream, std::list<T>& list)
{
    list.clear();
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        T element {};
        stream >> element;
        list.push_back(std::move(element));
    }
}

template <typename K, typename V, typename C, typename A>
void serializeMap(ZynStream& stream, const std::map<K, V, C, A>& map)
{
    stream.writeZynULong(static_cast<unsigned int>(map.size()));
    for (const auto& entry : map) {
        stream << entry.first;
        stream << entry.second;
    }
}

template <typename K, typename V, typename C, typename A>
void deserializeMap(ZynStream& stream, std::map<K, V, C, A>& map)
{
    map.clear();
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        K key {};
        V value {};
        stream >> key;
        stream >> value;
        map[key] = value;
    }
}

ZynStream& operator<<(ZynStream& s, const std::list<ZynString>& list);
ZynStream& operator<<(ZynStream& s, const std::vector<ZynString>& vector);
ZynStream& operator>>(ZynStream& s, std::list<ZynString>& list);
ZynStream& operator>>(ZynStream& s, std::vector<ZynString>& vector);

}
