#include "framework/core/ZynConvert.h"

#include "tests/framework/core/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <typeinfo>

using namespace Vorn;
using coretest::bytes;

namespace {
std::string hexOf(const ZynBlock& b) { return coretest::hex(std::vector<unsigned char>(b.begin(), b.end())); }
}

TEST(StringFormat, TextFormRoundTripsAndParses)
{
    StringFormat def;
    EXPECT_EQ(def.toString(), ".6fZ");
    struct Case {
        const char* text;
        int precision;
        unsigned int flags;
    } cases[] = {
        { ".6fZ", 6, 1 }, { ".3eZ", 3, 3 }, { ".0f", 0, 0 }, { ".2e", 2, 2 }, { "", 9, 0 }, { ".f", 9, 0 },
        { " . 4 e Z", 4, 3 },
    };
    for (const auto& c : cases) {
        StringFormat f(9, 7);
        f.fromString(c.text);
        EXPECT_EQ(f.precision, c.precision) << c.text;
        EXPECT_EQ(f.flags, c.flags) << c.text;
    }
    StringFormat back(1, 0);
    back.fromString(def.toString());
    EXPECT_EQ(back.precision, 6);
    EXPECT_EQ(back.flags, 1u);
}

TEST(Convert, ParseDoubleTable)
{
    struct Case {
        const char* text;
        double value;
        int taken;
    } cases[] = {
        { "  -1.25E-2xyz", -0.0125, 10 }, { "1e5", 100000.0, 3 }, { "1D-2", 0.01, 4 }, { "2d3", 2000.0, 3 },
        { "5e+", 5.0, 1 }, { ".5", 0.5, 2 }, { "1.", 1.0, 2 }, { "5-3", 5.0, 1 }, { "  x", 0.0, 2 }, { "-", 0.0, 0 },
        { "+-5", 0.0, 0 }, { "abc", 0.0, 0 }, { "   ", 0.0, 0 }, { "", 0.0, 0 },
    };
    for (const auto& c : cases) {
        double out = 99;
        EXPECT_EQ(parseDouble(out, c.text), c.taken) << c.text;
        EXPECT_DOUBLE_EQ(out, c.value) << c.text;
    }
}

TEST(Convert, DoubleToTextTable)
{
    struct Case {
        double value;
        StringFormat format;
        const char* text;
    } cases[] = {
        { 1.5, StringFormat(), "1.5" },
        { 2.0, StringFormat(), "2" },
        { 100.0, StringFormat(), "100" },
        { 0.0000001, StringFormat(), "0" },
        { -0.0000001, StringFormat(), "-0" },
        { 1e100, StringFormat(), "1.000000e+100" },
        { 1.0, StringFormat(2, 0), "1.00" },
        { 123.456, StringFormat(1, 0), "123.5" },
        { 1234.0, StringFormat(3, StringFormat::EXPONENT), "1.234e+03" },
        { 700.0, StringFormat(2, 1), "700" },
        { 788.9, StringFormat(2, 1), "788.9" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.value, c.format), c.text) << c.text;
        ZynString appended("x=");
        toString(c.value, appended, c.format);
        EXPECT_EQ(appended, std::string("x=") + c.text);
    }
    EXPECT_EQ(toString(3.0e38f, StringFormat()), "3.000000e+38");
    EXPECT_EQ(toString(1.5f, StringFormat()), "1.5");
    EXPECT_EQ(toString(ZynUnits(1.23456789), StringFormat(2, 0)), "1.234568");
    EXPECT_EQ(toString(ZynPercent(50.0), StringFormat(2, 0)), "50");
}

// The text of a double is the C library's printf text in a buffer of 40 (float) or 80
// (double) bytes: fixed, with an exponent once fixed does not fit, cut at the buffer's end;
// then trailing zeros stripped when asked.
TEST(Convert, DoubleTextIsThePrintfText)
{
    const auto printfText = [](double x, const StringFormat& format, int size) {
        char buf[80];
        const bool exponent = (format.flags & StringFormat::EXPONENT) != 0;
        const int n = std::snprintf(buf, size, exponent ? "%.*e" : "%.*f", format.precision, x);
        const bool fixed = !exponent && n >= 0 && n <= size - 1;
        if (!exponent && !fixed)
            std::snprintf(buf, size, "%.*e", format.precision, x);
        std::string text(buf);
        if (fixed && (format.flags & StringFormat::STRIP_ZEROS) && text.find('.') != std::string::npos) {
            const size_t point = text.find('.');
            const size_t last = text.find_last_not_of('0');
            text.erase(last == point ? point : last + 1);
        }
        return text;
    };
    const double values[] = { 0.0, -0.0, 0.5, 2.5, -2.5, 0.125, 1.0 / 3.0, -123456.0, 0.0005, -0.00049, 1e-300,
                              5e-324, 123456789.123, 1e15, 1e25, -1.7e308, std::nan(""),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    const int precisions[] = { -1, 0, 1, 3, 6, 17, 60 };
    for (double x : values) {
        for (int precision : precisions) {
            for (unsigned int flags : { 0u, 1u, 2u }) {
                const StringFormat format(precision, flags);
                EXPECT_EQ(toString(x, format), printfText(x, format, 80)) << x << " " << precision << " " << flags;
                const float f = static_cast<float>(x);
                EXPECT_EQ(toString(f, format), printfText(f, format, 40)) << f << " " << precision << " " << flags;
            }
        }
    }
}

TEST(Convert, IntegersToAndFromText)
{
    EXPECT_EQ(toString((signed char)-128, StringFormat()), "-128");
    EXPECT_EQ(toString((unsigned short)65535, StringFormat()), "65535");
    EXPECT_EQ(toString(-1LL, StringFormat()), "-1");
    EXPECT_EQ(toString(~0ULL, StringFormat()), "18446744073709551615");
    EXPECT_EQ(toString(ZynError(7), StringFormat()), "7");

    unsigned char ub;
    fromString(ub, "300");
    EXPECT_EQ(ub, 44);
    fromString(ub, "-1");
    EXPECT_EQ(ub, 255);
    unsigned short uw;
    fromString(uw, "70000");
    EXPECT_EQ(uw, 4464);
    int l;
    fromString(l, "12abc");
    EXPECT_EQ(l, 12);
    fromString(l, "  -7");
    EXPECT_EQ(l, -7);
    fromString(l, "zz");
    EXPECT_EQ(l, 0);
    fromString(l, "99999999999999999999");
    EXPECT_EQ(l, std::numeric_limits<int>::max());
    unsigned int ul = 5;
    fromString(ul, " 4000000000x");
    EXPECT_EQ(ul, 4000000000u);
    float f;
    fromString(f, "0.1");
    EXPECT_EQ(f, 0.1f);
}

TEST(Convert, SixtyFourBitTextSaturates)
{
    struct Case {
        const char* text;
        long long value;
    } signedCases[] = {
        { "9223372036854775808", std::numeric_limits<long long>::max() },
        { "-99999999999999999999", std::numeric_limits<long long>::min() },
        { "-", std::numeric_limits<long long>::min() },
        { " 99999999999999999999", 0 },
        { "-42", -42 },
        { "abc", 0 },
    };
    for (const auto& c : signedCases) {
        long long v = 7;
        fromString(v, c.text);
        EXPECT_EQ(v, c.value) << c.text;
    }
    unsigned long long u = 7;
    fromString(u, "18446744073709551616");
    EXPECT_EQ(u, ~0ULL);
    fromString(u, "x1");
    EXPECT_EQ(u, 0u);
    fromString(u, "123");
    EXPECT_EQ(u, 123u);
}

TEST(Convert, BlockTextTable)
{
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        { "1 2 3", "01 02 03" },
        { "(Word)-2 (UByte)7[3]", "FF FE 07 07 07" },
        { "(ULong)1 [2]", "00 00 00 01 00 00 00 01" },
        { "(Float32)1.5", "3F C0 00 00" },
        { "(Float64)-2", "C0 00 00 00 00 00 00 00" },
        { "(Long64)1", "00 00 00 00 00 00 00 01" },
        { "(ULong64)1", "00 00 00 00 00 00 00 01" },
        { "(Long)1", "00 00 00 01" },
        { "(UWord)258 7[2]", "01 02 07 07" },
        { "( Word)258", "02" },
        { "()5 (Other)6", "05 06" },
        { "300", "2C" },
        { "1 x 2", "01" },
        { "1,2", "01" },
        { "(Word", "" },
        { "1 2[", "01" },
        { "1 2[3", "01" },
        { "1 2[0] 3", "01 03" },
        { "", "" },
    };
    for (const auto& c : cases) {
        ZynBlock b = ZynBlock::fromString("junk");
        fromString(b, c.text);
        EXPECT_EQ(hexOf(b), c.bytes) << c.text;
    }
}

TEST(Convert, BlockTextRepeatCountsAreCapped)
{
    ZynBlock b;
    fromString(b, "1 2[65534]");
    EXPECT_EQ(b.size(), 65535u);
    fromString(b, "1 2[65535]");
    EXPECT_EQ(b.size(), 1u) << "an item that would pass 65535 bytes ends the reading";
    fromString(b, "(Long64)1[4294967295]");
    EXPECT_EQ(b.size(), 0u);
    ZynBigBlock big;
    fromString(big, "7 1[4294967295] 2");
    EXPECT_EQ(hexOf(big), "07");
    fromString(big, "1[100000]");
    EXPECT_EQ(big.size(), 100000u);
}

TEST(Convert, BigBlockTextTable)
{
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        { "1 2[3] 4", "01 02 02 02 04" },
        { "1 2 [3]", "01 02" },
        { "256 -1", "00 FF" },
        { "1 2[ 3]", "01 02 02 02" },
        { "1 2[3 ]", "01" },
    };
    for (const auto& c : cases) {
        ZynBigBlock b;
        b.push_back(9);
        fromString(b, c.text);
        EXPECT_EQ(hexOf(b), c.bytes) << c.text;
    }
}

TEST(Convert, BlockTextRoundTrips)
{
    ZynBlock b;
    for (int i = 0; i < 256; ++i)
        b.push_back(static_cast<unsigned char>(i));
    ZynString text = toString(b, StringFormat());
    EXPECT_EQ(text.substr(0, 10), "0 1 2 3 4 ");
    ZynBlock back;
    fromString(back, text);
    EXPECT_EQ(back, b);
    ZynBigBlock big;
    big.append(b);
    ZynBigBlock bigBack;
    fromString(bigBack, toString(big, StringFormat()));
    EXPECT_EQ(bigBack, big);
    EXPECT_EQ(toString(ZynBlock(), StringFormat()), "");
    std::ostringstream out;
    out << ZynBlock(ByteString({ 0, 255, 16 }));
    EXPECT_EQ(out.str(), "0 255 16");
}

namespace {

const char* const streamNumberTexts[] = {
    "", " ", "\t\n", "1", "+1", "-1", "1.5", ".5", "5.", ".", "-.5e1", "1e5", "1e", "1e+", "1e+5x", "1E-3",
    "0x10", "00012", "-0", "1.5kHz", "20 kHz", "  \t42 dB", "1e400", "-1e400", "1e-400", "1e-320", "+-1",
    "--1", "+", "-", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "18446744073709551615", "18446744073709551616", "65535", "65536", "-65536",
    "32767", "32768", "-32768", "-32769", "2147483647", "2147483648", "-2147483649", "4294967295",
    "4294967296", "12abc", "1.2.3", "1e5e5", "1e5.5", "inf", "nan", "0.1e-2.5", "3.4028236e38",
    "0000000000000000000000000001", "123456789012345678901234567890", "1.000000000000000000000000001",
};

// What the standard stream makes of the text: success, value and where it stopped.
template <typename T>
void expectAsTheStream(const std::string& text)
{
    std::istringstream in(text);
    T expected {};
    in >> expected;
    const bool streamRead = !in.fail();
    in.clear();
    const std::streamoff at = in.tellg();
    const std::streamoff stop = at < 0 ? static_cast<std::streamoff>(text.size()) : at;

    const char* p = text.data();
    T value {};
    const bool read = extractNumber(p, text.data() + text.size(), value);
    ASSERT_EQ(read, streamRead) << "\"" << text << "\" as " << typeid(T).name();
    if (!read)
        return;
    if constexpr (std::is_floating_point<T>::value)
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof(T)), 0) << "\"" << text << "\": " << value << " " << expected;
    else
        EXPECT_EQ(value, expected) << "\"" << text << "\"";
    EXPECT_EQ(p - text.data(), stop) << "\"" << text << "\"";
}

}

TEST(Convert, NumbersAreExtractedAsTheStandardStreamExtractsThem)
{
    for (const char* text : streamNumberTexts) {
        expectAsTheStream<double>(text);
        expectAsTheStream<float>(text);
        expectAsTheStream<short>(text);
        expectAsTheStream<unsigned short>(text);
        expectAsTheStream<int>(text);
        expectAsTheStream<unsigned int>(text);
        expectAsTheStream<long long>(text);
        expectAsTheStream<unsigned long long>(text);
    }
}
