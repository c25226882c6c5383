#pragma once
// Byte blocks behind the data types Block (16-bit stream length) and BigBlock (32-bit).
#include "framework/core/ZynString.h"

#include <string>

namespace Vorn {

using ByteString = std::basic_string<unsigned char>;

class ZynBlock : public ByteString {
public:
    ZynBlock() = default;
    ZynBlock(const ZynBlock&) = default;
    ZynBlock(ZynBlock&&) = default;
    ZynBlock& operator=(const ZynBlock&) = default;
    ZynBlock& operator=(ZynBlock&&) = default;
    explicit ZynBlock(const ByteString& bytes)
        : ByteString(bytes)
    {
    }
    virtual ~ZynBlock() = default;

    static ZynBlock fromData(const unsigned char* data, unsigned short length);
    // The text's UTF-8 bytes as they are: no parsing, no terminator.
    static ZynBlock fromString(const ZynString& text);
    static ZynBlock fromString(const char* text);
};

class ZynBigBlock : public ZynBlock {
public:
    ZynBigBlock() = default;
    ZynBigBlock(const ZynBigBlock&) = default;
    ZynBigBlock(ZynBigBlock&&) = default;
    ZynBigBlock& operator=(const ZynBigBlock&) = default;
    ZynBigBlock& operator=(ZynBigBlock&&) = default;
    explicit ZynBigBlock(const ByteString& bytes)
        : ZynBlock(bytes)
    {
    }
    ~ZynBigBlock() override = default;

    static ZynBigBlock fromData(const unsigned char* data, unsigned int length);
};

}
