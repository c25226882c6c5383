#pragma once
// Frames of the management protocol: a 6-byte header (uint16 type, uint32 payload length,
// both little-endian) and at most 8186 payload bytes. The receive stream assembles one
// frame from the bytes of the link and reads its fields; the transmit stream builds one.
#include <cstdint>
#include <string>
#include <vector>

namespace tethermux {

constexpr unsigned frameSize = 8192;
constexpr unsigned frameHeaderSize = 6;
constexpr unsigned maxPayloadSize = frameSize - frameHeaderSize;

class AmbervaultRxMessageStream {
public:
    AmbervaultRxMessageStream();

    // One assembling step: takes bytes until the frame is complete and returns how many
    // of the `len` bytes it took (0 once the frame is complete).
    unsigned write(const unsigned char* data, unsigned len);
    bool IsValid() const { return valid; }
    void Clear();

    // Readers of the stored frame, little-endian, from the read position. Every reader
    // stays within the stored frame: one that would pass its end takes nothing, yields 0
    // and marks the stream as overrun.
    int16_t readShort();
    int32_t readInt();
    int64_t readInt64();
    int8_t readByte();
    bool readBool();
    // Copies what is left of `len` bytes (printing a notice when fewer remain); returns the count.
    unsigned read(void* dst, unsigned len);
    // The address of the next `len` bytes, or null (and overrun) when fewer remain.
    const unsigned char* GetRawData(unsigned len);

    bool overrun() const { return overran; }
    unsigned remaining() const { return fill - readPosition; }
    unsigned size() const { return fill; }

    AmbervaultRxMessageStream* next = nullptr;

private:
    bool take(unsigned width, uint64_t& value);

    std::vector<unsigned char> buffer;
    unsigned readPosition = 0;
    unsigned fill = 0;
    bool valid = false;
    bool headerComplete = false;
    bool overran = false;
    unsigned payloadLength = 0;
};

class AmbervaultTxMessageStream {
public:
    AmbervaultTxMessageStream();

    void Clear();
    // Writers append little-endian. A value that does not fit in the frame is not written
    // and marks the stream as overflowed.
    void writeShort(int16_t v);
    void writeInt(int32_t v);
    void writeInt64(int64_t v);
    void writeByte(char v);
    void writeBool(bool v);
    // Appends what fits of `len` bytes (printing a notice and marking the overflow when
    // not all of them do); returns the count appended.
    unsigned write(const void* src, unsigned len);
    void writeString(const std::string& s);
    // One read of up to `len` bytes from `fd` into the free space; the read's result.
    int writeFromFile(int fd, unsigned len);
    // Stores n at offset 2 (the header's length field).
    void UpdateSize(unsigned n);

    const unsigned char* data() const { return buffer.data(); }
    unsigned size() const { return length; }
    unsigned freeSpace() const { return frameSize - length; }
    bool overflowed() const { return overflow; }

private:
    void put(uint64_t value, unsigned width);

    std::vector<unsigned char> buffer;
    unsigned length = 0;
    bool overflow = false;
};

}
