#pragma once
// Little-endian byte writing and bounded reading for the simulated DSP's side of the link.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace simdsp {

class ByteWriter {
public:
    // Room for any reply of the value traffic, so that writing it byte by byte allocates once.
    ByteWriter() { bytes.reserve(64); }

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        u8(0);
    }
    // A count byte, then the address bytes.
    void address(const std::vector<uint8_t>& a)
    {
        u8(static_cast<uint8_t>(a.size()));
        bytes.insert(bytes.end(), a.begin(), a.end());
    }

    std::vector<uint8_t> bytes;
};

// Reads stay inside the bytes given; a read past them sets `bad` and gives zeros.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : _data(data), _size(size) {}

    uint8_t u8()
    {
        if (_pos >= _size) {
            bad = true;
            return 0;
        }
        return _data[_pos++];
    }
    uint16_t u16()
    {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    float f32()
    {
        uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::string text()
    {
        std::string s;
        for (;;) {
            if (_pos >= _size) {
                bad = true;
                return s;
            }
            char c = static_cast<char>(_data[_pos++]);
            if (c == '\0')
                return s;
            s += c;
        }
    }
    std::vector<uint8_t> address()
    {
        size_t n = u8();
        std::vector<uint8_t> a;
        a.reserve(std::min(n, remaining()));
        for (size_t i = 0; i < n && !bad; ++i)
            a.push_back(u8());
        return a;
    }
    // An address read and dropped.
    void skipAddress()
    {
        size_t n = u8();
        for (size_t i = 0; i < n && !bad; ++i)
            u8();
    }
    size_t remaining() const { return _size - _pos; }

    bool bad = false;

private:
    const uint8_t* _data;
    size_t _size;
    size_t _pos = 0;
};

}
