#include "network/messages/ConvertInternetAddress.h"
#include "network/messages/NetworkInfo.h"
#include "network/messages/ValueCodec.h"
#include "network/messages/ZynbusAddress.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/messages/TestBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace zynbuslibrary;
using zbtest::hex;
using zbtest::toHex;

TEST(NetworkExceptionTest, TracesItsTextVerbatimAsOneLine)
{
    for (const char* text : {"Buffer too short for value", "100% done %d %s"}) {
        nettest::captureOutput();
        NetworkExceptionImpl e(text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(text) + "\n");
        EXPECT_EQ(e.getErrorText(), text);
        const Exception& base = e;
        EXPECT_EQ(base.getErrorText(), text);
    }
}

TEST(NetworkExceptionTest, DebugTraceFormatsWithoutAddingAnything)
{
    nettest::captureOutput();
    debugTrace("a%db", 5);
    debugTrace(STRING("[%s]"), "100%");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a5b[100%]");
}

TEST(ValueDecoderTest, ShortReadsPrintTheLineThrowAndKeepThePosition)
{
    const bytes buffer = hex("01 02 03");
    struct Case {
        unsigned int position;
        int width;
        const char* line;
    } cases[] = {
        {2, 2, "ValueDecoder Buffer too short for value: 2 : 3 : 2\n"},
        {1, 4, "ValueDecoder Buffer too short for value: 4 : 3 : 1\n"},
        {3, 1, "ValueDecoder Buffer too short for value: 1 : 3 : 3\n"},
        {9, 1, "ValueDecoder Buffer too short for value: 1 : 3 : 9\n"},
    };
    for (const Case& c : cases) {
        unsigned int position = c.position;
        nettest::captureOutput();
        try {
            if (c.width == 1) {
                unsigned char v;
                ValueDecoder::decode(buffer, position, v);
            } else if (c.width == 2) {
                unsigned short v;
                ValueDecoder::decode(buffer, position, v);
            } else {
                unsigned int v;
                ValueDecoder::decode(buffer, position, v);
            }
            ADD_FAILURE() << "no exception at " << c.position;
        } catch (const NetworkException& e) {
            EXPECT_EQ(e.getErrorText(), "Buffer too short for value");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.line) + "Buffer too short for value\n");
        EXPECT_EQ(position, c.position);
    }
    unsigned int position = 2;
    unsigned char last = 0;
    ValueDecoder::decode(buffer, position, last);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(position, 3u);
}

TEST(WireStringTest, EncodesAndDecodesUtf16WithSurrogatePairs)
{
    struct Case {
        const char* utf8;
        const char* wire;
    } cases[] = {
        {"abc", "00 08 00 61 00 62 00 63 00 00"},
        {"", "00 02 00 00"},
        {"AB", "00 06 00 41 00 42 00 00"},
        {"\xC3\xA9", "00 04 00 E9 00 00"},                 // U+00E9
        {"\xE2\x82\xAC", "00 04 20 AC 00 00"},             // U+20AC
        {"a\xF0\x9F\x98\x80z", "00 0A 00 61 D8 3D DE 00 00 7A 00 00"}, // U+1F600 as a pair
    };
    for (const Case& c : cases) {
        STRING text(c.utf8);
        bytes out = hex("EE");
        ValueEncoder::encode(text, out);
        EXPECT_EQ(toHex(out), "EE " + toHex(hex(c.wire))) << c.wire;
        EXPECT_EQ(wireStringSize(text), out.size() - 1);

        STRING back("old");
        unsigned int position = 1;
        ValueDecoder::decode(out, position, back);
        EXPECT_EQ(back, text) << c.wire;
        EXPECT_EQ(position, out.size());
    }
}

TEST(WireStringTest, UnpairedSurrogatesAndHighCharactersDecodeSafely)
{
    struct Case {
        const char* wire;
        const char* utf8;
    } cases[] = {
        {"00 04 D8 00 00 00", "?"},               // lone high surrogate at the end
        {"00 06 D8 3D 00 41 00 00", "?A"},        // high surrogate not followed by a low one
        {"00 04 DC 00 00 00", "?"},               // lone low surrogate
        {"00 06 00 41 01 42 00 00", "A\xC5\x82"}, // U+0142 keeps its high byte
    };
    for (const Case& c : cases) {
        STRING text;
        unsigned int position = 0;
        ValueDecoder::decode(hex(c.wire), position, text);
        EXPECT_EQ(text, STRING(c.utf8)) << c.wire;
    }
}

TEST(WireStringTest, RefusesCountsBelowTwoAndShortText)
{
    for (const char* wire : {"00 00 00 00", "00 01 00 00", "00 08 00 61 00 62", "00 06 00 61 00 62"}) {
        STRING text("keep");
        unsigned int position = 0;
        nettest::captureOutput();
        EXPECT_THROW(ValueDecoder::decode(hex(wire), position, text), NetworkException) << wire;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(position, 0u);
        EXPECT_EQ(text, "keep");
    }
}

TEST(WireStringTest, RefusesTextTooLongForItsByteCount)
{
    bytes out;
    ValueEncoder::encode(STRING(std::string(32766, 'x')), out);
    EXPECT_EQ(out.size(), 4u + 2 * 32766);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFE);

    bytes refused = hex("01");
    nettest::captureOutput();
    EXPECT_THROW(ValueEncoder::encode(STRING(std::string(32767, 'x')), refused), NetworkException);
    // A supplementary character counts two units.
    std::string pairs;
    for (int i = 0; i < 16384; ++i)
        pairs += "\xF0\x9F\x98\x80";
    EXPECT_THROW(ValueEncoder::encode(STRING(pairs), refused), NetworkException);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(refused, hex("01"));
}

TEST(BlockTest, WireFormsAndLimits)
{
    bytes out;
    ValueEncoder::encode(BLOCK(hex("0A 0B")), out);
    ValueEncoder::encode(BIGBLOCK(hex("0C")), out);
    EXPECT_EQ(toHex(out), "00 02 0A 0B 00 00 00 01 0C");

    unsigned int position = 0;
    BLOCK block;
    BIGBLOCK big;
    ValueDecoder::decode(out, position, block);
    ValueDecoder::decode(out, position, big);
    EXPECT_EQ(block.getData(), hex("0A 0B"));
    EXPECT_EQ(big.getData(), hex("0C"));
    EXPECT_EQ(position, out.size());

    nettest::captureOutput();
    bytes tooLong;
    EXPECT_THROW(ValueEncoder::encode(BLOCK(bytes(65536, 1)), tooLong), NetworkException);
    EXPECT_TRUE(tooLong.empty());
    // A length running past the end of the buffer fails as a short read.
    position = 0;
    EXPECT_THROW(ValueDecoder::decode(hex("00 03 01 02"), position, block), NetworkException);
    EXPECT_EQ(position, 0u);
    EXPECT_THROW(ValueDecoder::decode(hex("00 00 00 09 01"), position, big), NetworkException);
    EXPECT_EQ(position, 0u);
    testing::internal::GetCapturedStdout();
}

TEST(BlockTest, TextForms)
{
    EXPECT_EQ(BLOCK(hex("01 02 FF")).getValueAsString(), "1 2 255");
    EXPECT_EQ(BLOCK().getValueAsString(), "");

    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"1 2 3", "03 02 01"}, {"256 -1", "FF 00"}, {"", ""}, {"   ", ""}, {"  7x  abc ", "00 07"}, {"+5\t 9", "09 05"},
    };
    for (const Case& c : cases) {
        BLOCK block(hex("AA"));
        block.setValueFromString(STRING(c.text));
        EXPECT_EQ(toHex(block.getData()), toHex(hex(c.bytes))) << c.text;
    }
}

TEST(ValueConversionTest, DoubleToInt32GoesThroughSixtyFourBits)
{
    struct Case {
        double in;
        int out;
    } cases[] = {
        {3.9, 3},
        {-3.9, -3},
        {4294967295.0, -1},                       // ULONG keeps its bit pattern
        {2147483648.0, std::numeric_limits<int>::min()},
        {-2147483648.0, std::numeric_limits<int>::min()},
        {1e30, -1},                               // saturates at the 64-bit maximum
        {-1e30, 0},
        {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int32FromDouble(c.in), c.out) << c.in;
}

TEST(ValueConversionTest, PercentWordIsClampedBeforeConversion)
{
    struct Case {
        double in;
        unsigned short out;
    } cases[] = {{1.0, 32767}, {0.5, 16383}, {0.0, 0}, {1.5, 32767}, {2.0, 32767}, {-0.2, 0}, {std::nan(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(percentWordFromNormalized(c.in), c.out) << c.in;
}

namespace {
class OtherAddress : public ZynbusAddress {
public:
    unsigned short getNode() const override { return 0xBEEF; }
    unsigned char getVD() const override { return 9; }
    unsigned int getObject() const override { return 0xABCDEF; }
};
}

TEST(ZynbusAddressTest, SixByteWireForm)
{
    bytes out;
    ZynbusAddressImpl(0x1234, 5, 0x102).encode(out);
    ZynbusAddressImpl(7).encode(out);
    EXPECT_EQ(toHex(out), "12 34 05 00 01 02 00 07 00 00 00 00");

    ZynbusAddressImpl a;
    unsigned int position = 0;
    a.decode(out, position);
    EXPECT_EQ(a.getNode(), 0x1234);
    EXPECT_EQ(a.getVD(), 5);
    EXPECT_EQ(a.getObject(), 0x102u);
    EXPECT_EQ(position, 6u);

    position = static_cast<unsigned int>(out.size() - 5);
    nettest::captureOutput();
    EXPECT_THROW(a.decode(out, position), NetworkException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ValueDecoder Buffer too short for value: 6 : 12 : 7\nBuffer too short for value\n");
    EXPECT_EQ(a, ZynbusAddressImpl(0x1234, 5, 0x102));
    EXPECT_EQ(position, 7u);

    a.setObject(0x12345678);
    EXPECT_EQ(a.getObject(), 0x345678u);

    ZynbusAddressImpl copied{OtherAddress()};
    EXPECT_EQ(copied, ZynbusAddressImpl(0xBEEF, 9, 0xABCDEF));
}

TEST(ConvertInternetAddressTest, TextToNumber)
{
    using util::ConvertInternetAddress;
    struct Case {
        const char* text;
        unsigned int value;
    } cases[] = {
        {"192.168.1.20", 0xC0A80114}, {"10.0.0.5.99", 0x0A000005}, {".10.0.0.5", 0x0A000005},
        {"10..0.0.5", 0x0A000005},    {"192.168.1.300", 0xC0A8012C}, {"a.b.c.d", 0},
        {"1..2.3.4.", 0x01020304},    {"7x.0.0.1", 0x07000001},
    };
    for (const Case& c : cases) {
        unsigned int value = 0xDEADBEEF;
        ConvertInternetAddress::stringToULong(STRING(c.text), value);
        EXPECT_EQ(value, c.value) << c.text;
    }
    for (const char* bad : {"192.168.1", "", "..."}) {
        unsigned int value = 42;
        EXPECT_THROW(ConvertInternetAddress::stringToULong(STRING(bad), value), std::out_of_range) << bad;
        EXPECT_EQ(value, 42u);
    }
}

TEST(ConvertInternetAddressTest, NumberToText)
{
    using util::ConvertInternetAddress;
    struct Case {
        unsigned int value;
        const char* text;
    } cases[] = {{0xC0A80114, "192.168.1.20"}, {0x7F010101, "127.1.1.1"}, {0, "0.0.0.0"}, {0xFFFFFFFF, "255.255.255.255"}};
    for (const Case& c : cases) {
        STRING text("old");
        ConvertInternetAddress::ulongToString(c.value, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(NetworkInfoTest, NineteenByteRecord)
{
    const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    NetworkInfo info(true, mac, 0xC0A80114, 0xFFFFFF00, 0xC0A80101);
    bytes out(25, 0xAB);
    info.encode(out);
    ASSERT_EQ(out.size(), 44u);
    EXPECT_EQ(bytes(out.begin(), out.begin() + 25), bytes(25, 0xAB));
    const bytes wire = hex("00 11 22 33 44 55 01 C0 A8 01 14 FF FF FF 00 C0 A8 01 01");
    EXPECT_EQ(toHex(bytes(out.begin() + 25, out.end())), toHex(wire));

    NetworkInfo back;
    back.reset();
    unsigned int position = 25;
    back.decode(out, position);
    EXPECT_EQ(position, 44u);
    EXPECT_EQ(back.getIpAddress(), 0xC0A80114u);
    EXPECT_EQ(back.getSubnetMask(), 0xFFFFFF00u);
    EXPECT_EQ(back.getIpGateway(), 0xC0A80101u);
    EXPECT_TRUE(back.isDhcp());
    EXPECT_EQ(bytes(back.getMacAddress(), back.getMacAddress() + 6), bytes(mac, mac + 6));

    position = 26;
    nettest::captureOutput();
    EXPECT_THROW(back.decode(out, position), NetworkException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ValueDecoder Buffer too short for value: 19 : 44 : 26\nBuffer too short for value\n");
    EXPECT_EQ(position, 26u);
    EXPECT_EQ(back, info);
}

TEST(NetworkInfoTest, KeepsAReceivedDhcpByteAndResets)
{
    bytes wire = hex("00 11 22 33 44 55 02 C0 A8 01 14 FF FF FF 00 C0 A8 01 01");
    NetworkInfo info;
    unsigned int position = 0;
    info.decode(wire, position);
    EXPECT_TRUE(info.isDhcp());
    bytes again;
    info.encode(again);
    EXPECT_EQ(again, wire);

    info.reset();
    EXPECT_FALSE(info.isDhcp());
    EXPECT_EQ(info.getIpAddress(), 0u);
    bytes zeros;
    info.encode(zeros);
    EXPECT_EQ(zeros, bytes(19, 0));

    NetworkInfo noMac(false, 1, 2, 3);
    EXPECT_EQ(bytes(noMac.getMacAddress(), noMac.getMacAddress() + 6), bytes(6, 0));
    EXPECT_EQ(NetworkInfo::getObjectSize(), 19u);
}

TEST(NetworkInfoTest, DefaultRecordIsTheResetOne)
{
    zynbuslibrary::NetworkInfo info;
    zynbuslibrary::bytes out;
    info.encode(out);
    EXPECT_EQ(out, zynbuslibrary::bytes(19, 0));
}
