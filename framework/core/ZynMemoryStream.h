#pragma once
// A growable byte buffer written at its end and read from a read position, and the same
// with a property header at its start.
#include "framework/core/ZynStream.h"

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace Vorn {

class ZynMemoryStream : public ZynStream {
public:
    explicit ZynMemoryStream(unsigned int reserve = 0);
    ~ZynMemoryStream() override = default;

    // Reading past the data copies what is left, moves to the end and throws
    // ZynStreamReadException with the offset (the number of bytes held).
    void read(void* buffer, unsigned int length) override;
    void write(void* buffer, unsigned int length) override;
    void discard(unsigned int count) override;

    signed char readZynByte() override;
    unsigned char readZynUByte() override;
    short readZynWord() override;
    unsigned short readZynUWord() override;
    int readZynLong() override;
    unsigned int readZynULong() override;
    float readZynFloat32() override;
    long long readZynLong64() override;
    unsigned long long readZynULong64() override;
    double readZynFloat64() override;

    void writeZynUByte(unsigned char value) override;
    void writeZynUWord(unsigned short value) override;
    void writeZynULong(unsigned int value) override;
    void writeZynULong64(unsigned long long value) override;

    unsigned int getSize() const { return static_cast<unsigned int>(data.size()); }
    unsigned int getReadPosition() const { return readPosition; }
    void resetReadPosition() { readPosition = 0; }
    // Releases the data; the counters stay.
    void clear();
    // Empties the data and rewinds the read position but keeps the memory, for a stream
    // written again; the counters stay.
    void reset();
    // Adds `length` bytes at the end (counted as written) and returns where they start,
    // for the caller to fill.
    unsigned char* extend(unsigned int length);
    // Drops the bytes from `size` on, which the caller added with extend() and did not
    // fill; they no longer count as written.
    void truncate(unsigned int size)
    {
        if (size < data.size()) {
            writeCounter -= static_cast<unsigned int>(data.size() - size);
            data.resize(size);
        }
    }
    // Moves the read position over `count` bytes the caller has read in place from
    // getData(); the caller has checked that they are there.
    void consume(unsigned int count)
    {
        readPosition += count;
        readCounter += count;
    }
    // Writes every held byte, from the first, to `out` in one write.
    void serialize(ZynStream& out) const;
    // Replaces the data by `count` bytes read one by one from `in`.
    void deserialize(ZynStream& in, unsigned int count);

    const std::vector<unsigned char>& getData() const { return data; }
    // Hands the held bytes over, leaving the stream empty and rewound; the counters stay.
    std::vector<unsigned char> takeData()
    {
        readPosition = 0;
        return std::move(data);
    }

private:
    // Adds the bytes at the end, counted as written: copied straight in, where extend()
    // would first fill the new room with zeros.
    template <std::size_t N>
    void append(const unsigned char (&bytes)[N])
    {
        data.insert(data.end(), bytes, bytes + N);
        writeCounter += N;
    }
    // Takes `width` bytes at the read position, or moves to the end and throws.
    const unsigned char* take(unsigned int width);

    unsigned int readPosition = 0;
    std::vector<unsigned char> data;
};

class ZynMemoryPropertyStream : public ZynMemoryStream {
public:
    // Writes the property header (version 12 added) as the first bytes.
    ZynMemoryPropertyStream(const std::map<unsigned int, unsigned int>& properties, unsigned int reserve);
    // Holds a copy of the bytes and reads the header from their start.
    ZynMemoryPropertyStream(const unsigned char* data, unsigned int length);
    ~ZynMemoryPropertyStream() override = default;

    // The stored value; the stream default when absent or 0xFFFFFFFF.
    unsigned int getProperty(unsigned int id) override;

private:
    ZynStreamProperties properties;
};

}
