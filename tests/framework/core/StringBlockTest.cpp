#include "framework/core/ZynBlock.h"
#include "framework/core/ZynString.h"

#include "tests/framework/core/Bytes.h"

#include <gtest/gtest.h>

#include <iomanip>

using namespace Vorn;

namespace {
std::string hexOf(const std::string& s) { return coretest::hex(std::vector<unsigned char>(s.begin(), s.end())); }
std::string hexOf(const ByteString& s) { return coretest::hex(std::vector<unsigned char>(s.begin(), s.end())); }
}

TEST(ZynString, EncodesCodePoints)
{
    struct Case {
        unsigned int code;
        const char* bytes;
        unsigned int result;
    } cases[] = {
        { 0x41, "41", 1 }, { 0xE9, "C3 A9", 1 }, { 0x20AC, "E2 82 AC", 1 }, { 0x1F600, "F0 9F 98 80", 1 },
        { 0xD800, "ED A0 80", 1 }, { 0x110000, "3F", 0 },
    };
    for (const auto& c : cases) {
        std::string out = "x";
        EXPECT_EQ(toUTF8(c.code, out), c.result);
        EXPECT_EQ(hexOf(out.substr(1)), c.bytes) << std::hex << c.code;
    }
    std::wstring w = { L'A', static_cast<wchar_t>(0xE9) };
    ZynString s(w);
    EXPECT_EQ(hexOf(s), "41 C3 A9");
    const wchar_t text[] = { L'a', 0, L'b', 0 };
    EXPECT_EQ(ZynString(text), "a");
    std::string out;
    const wchar_t mixed[] = { L'a', static_cast<wchar_t>(0x110000), L'b' };
    EXPECT_EQ(toUTF8(mixed, 3, out), 2u);
    EXPECT_EQ(out, "a?b");
}

TEST(ZynString, DecodesUtf8AndMarksMalformedInput)
{
    struct Case {
        const char* bytes;
        std::wstring codes;
    } cases[] = {
        { "41 C3 A9", L"A\u00E9" },
        { "E2 82 AC", L"\u20AC" },
        { "F0 9F 98 80", std::wstring(1, static_cast<wchar_t>(0x1F600)) },
        { "80 41", L"?A" },
        { "C3 41", L"?A" },
        { "C3 C3 A9", L"\u00E9" },
        { "FF", L"?" },
        { "C3", L"?" },
        { "E2 82", L"?" },
    };
    for (const auto& c : cases) {
        auto b = coretest::bytes(c.bytes);
        EXPECT_EQ(convertWString(std::string(b.begin(), b.end())), c.codes) << c.bytes;
    }
    EXPECT_EQ(convertString(L"A\u00E9"), "A\xC3\xA9");
}

TEST(ZynString, CaseStreamsAndInsertion)
{
    ZynString s("Stra\xC3\x9F"
                "e");
    s.toUpper();
    EXPECT_EQ(s, "STRA\xC3\x9F"
                 "E");
    ZynString t("ABC_1");
    t.toLower();
    EXPECT_EQ(t, "abc_1");

    std::ostringstream out;
    out << std::setw(5) << std::setfill('*') << ZynString("abc") << "|";
    EXPECT_EQ(out.str(), "**abc|");
    EXPECT_EQ(out.width(), 0);

    ZynStringIStream in(ZynString("12 ab"));
    int n = 0;
    std::string word;
    in >> n >> word;
    EXPECT_EQ(n, 12);
    EXPECT_EQ(word, "ab");

    EXPECT_LT(ZynString("ab"), ZynString("abc"));
    EXPECT_LT(ZynString("abc"), ZynString("b"));
    EXPECT_LT(ZynString("\x7F"), ZynString("\x80"));
}

TEST(ZynBlock, ConstructionFromDataAndText)
{
    const unsigned char raw[] = { 0x00, 0xFF, 0x10 };
    EXPECT_TRUE(ZynBlock::fromData(raw, 0).empty());
    EXPECT_EQ(hexOf(ZynBlock::fromData(raw, 3)), "00 FF 10");
    EXPECT_EQ(hexOf(ZynBigBlock::fromData(raw, 3)), "00 FF 10");
    EXPECT_EQ(hexOf(ZynBlock::fromString("AB")), "41 42");
    EXPECT_TRUE(ZynBlock::fromString("").empty());
    EXPECT_EQ(hexOf(ZynBlock::fromString(ZynString("\xC3\xA9"))), "C3 A9");

    ZynBlock a = ZynBlock::fromString("AB");
    ZynBlock b = a;
    b[0] = 'X';
    EXPECT_EQ(a, ZynBlock::fromString("AB"));

    ZynBigBlock big = ZynBigBlock::fromData(raw, 2);
    const ZynBlock& asBlock = big;
    EXPECT_EQ(asBlock.size(), 2u);
}
