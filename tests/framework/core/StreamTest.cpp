#include "framework/core/ZynMemoryStream.h"
#include "framework/core/ZynStream.h"

#include "tests/framework/core/Bytes.h"

#include <gtest/gtest.h>

using namespace Vorn;
using coretest::fill;
using coretest::hex;

namespace {
// A memory stream with a chosen string mode.
class ModeStream : public ZynMemoryStream {
public:
    explicit ModeStream(unsigned int mode)
        : mode(mode)
    {
    }
    unsigned int getProperty(unsigned int id) override { return id == 1 ? mode : ZynMemoryStream::getProperty(id); }
    unsigned int mode;
};

std::string readError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ZynStreamReadException& e) {
        return e.what();
    }
    return "no error";
}
}

TEST(Stream, NumbersAreBigEndian)
{
    ZynMemoryStream s;
    s.writeZynWord(-2);
    s.writeZynLong(-1);
    s.writeZynULong(258);
    s.writeZynULong64(1);
    s.writeZynFloat32(1.0f);
    s.writeZynFloat64(1.0);
    s.writeZynFloat64(-2.0);
    s.writeZynByte(-1);
    s.writeZynLong64(-2);
    EXPECT_EQ(hex(s), "FF FE FF FF FF FF 00 00 01 02 00 00 00 00 00 00 00 01 3F 80 00 00 "
                      "3F F0 00 00 00 00 00 00 C0 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF FE");
    EXPECT_EQ(s.readZynWord(), -2);
    EXPECT_EQ(s.readZynLong(), -1);
    EXPECT_EQ(s.readZynULong(), 258u);
    EXPECT_EQ(s.readZynULong64(), 1u);
    EXPECT_EQ(s.readZynFloat32(), 1.0f);
    EXPECT_EQ(s.readZynFloat64(), 1.0);
    EXPECT_EQ(s.readZynFloat64(), -2.0);
    EXPECT_EQ(s.readZynByte(), -1);
    EXPECT_EQ(s.readZynLong64(), -2);
    EXPECT_EQ(vornswap16(0x0102), 0x0201);
    EXPECT_EQ(vornswap32(0x01020304u), 0x04030201u);
    EXPECT_EQ(vornswap64(0x0102030405060708ULL), 0x0807060504030201ULL);
}

TEST(Stream, BlocksAndBigBlocks)
{
    ZynMemoryStream s;
    s.writeZynBlock(ZynBlock(ByteString({ 1, 2, 3 })));
    s.writeZynBlock(ZynBlock());
    s.writeZynBigBlock(ZynBigBlock(ByteString({ 0xAA })));
    EXPECT_EQ(hex(s), "00 03 01 02 03 00 00 00 00 00 01 AA");
    ZynBlock b;
    s.readZynBlock(b);
    EXPECT_EQ(b.size(), 3u);
    s.readZynBlock(b);
    EXPECT_TRUE(b.empty());
    ZynBigBlock big;
    s.readZynBigBlock(big);
    EXPECT_EQ(big, ZynBigBlock(ByteString({ 0xAA })));

    ZynBlock tooLong(ByteString(65536, 0));
    EXPECT_THROW(s.writeZynBlock(tooLong), ZynStreamWriteException);
}

TEST(Stream, StringModes)
{
    struct Case {
        unsigned int mode;
        const char* text;
        const char* bytes;
    } cases[] = {
        { 0, "abc", "00 00 00 03 61 62 63" },
        { 2, "abc", "00 00 00 03 61 62 63" },
        { 1, "abc", "00 08 00 61 00 62 00 63 00 00" },
        { 0, "", "00 00 00 00" },
        { 1, "", "00 02 00 00" },
        { 0, "\xC3\xA9", "00 00 00 02 C3 A9" },
        { 1, "\xC3\xA9", "00 04 00 E9 00 00" },
        { 1, "\xF0\x9F\x98\x80", "00 04 F6 00 00 00" },
        { 3, "abc", "" },
    };
    for (const auto& c : cases) {
        ModeStream s(c.mode);
        s.writeZynString(c.text);
        EXPECT_EQ(hex(s), c.bytes) << c.mode << " " << c.text;
        if (c.mode == 3 || std::string(c.text) == "\xF0\x9F\x98\x80")
            continue;
        ZynString back("old");
        s.readZynString(back);
        EXPECT_EQ(back, c.text);
    }
}

TEST(Stream, ModeOneTerminatorIsChecked)
{
    ModeStream bad(1);
    fill(bad, "00 06 00 41 00 42 00 01");
    ZynString target("keep");
    EXPECT_EQ(readError([&] { bad.readZynString(target); }), "Stream read error");
    EXPECT_EQ(target, "keep");
    EXPECT_EQ(bad.getReadCounter(), 8u);

    ModeStream good(1);
    fill(good, "00 06 00 41 00 42 00 00");
    good.readZynString(target);
    EXPECT_EQ(target, "AB");

    ModeStream tooLong(1);
    EXPECT_THROW(tooLong.writeZynString(ZynString(std::string(32767, 'a'))), ZynStreamWriteException);
    EXPECT_EQ(tooLong.getSize(), 0u);
}

TEST(Stream, CorruptLengthsDoNotAllocateOrChangeTheTarget)
{
    // 4 GB announced, 3 bytes present: the read fails at the end of the data.
    for (const char* fixture : { "FF FF FF FF 61 62 63", "7F FF FF FF" }) {
        ZynMemoryStream s;
        fill(s, fixture);
        ZynString str("keep");
        EXPECT_THROW(s.readZynString(str), ZynStreamReadException);
        EXPECT_EQ(str, "keep");
        s.resetReadPosition();
        ZynBigBlock big(ByteString({ 9 }));
        EXPECT_THROW(s.readZynBigBlock(big), ZynStreamReadException);
        EXPECT_EQ(big.size(), 1u);
    }
    ZynMemoryStream s;
    fill(s, "00 05 01 02");
    ZynBlock b(ByteString({ 7 }));
    EXPECT_EQ(readError([&] { s.readZynBlock(b); }), "Stream read error at offset 4");
    EXPECT_EQ(b, ZynBlock(ByteString({ 7 })));
}

TEST(Stream, StringListsAndVectors)
{
    ZynMemoryStream s;
    std::list<ZynString> list = { "a", "b" };
    s << list;
    EXPECT_EQ(hex(s), "00 00 00 02 00 00 00 01 61 00 00 00 01 62");
    std::list<ZynString> back = { "x", "y", "z" };
    s >> back;
    EXPECT_EQ(back, list);
    s.resetReadPosition();
    std::vector<ZynString> vec = { "old" };
    s >> vec;
    EXPECT_EQ(vec, (std::vector<ZynString> { "a", "b" }));
    ZynMemoryStream v;
    v << vec;
    EXPECT_EQ(hex(v), hex(s));

    // A huge count with no elements fails at the end of the data without reserving.
    ZynMemoryStream corrupt;
    fill(corrupt, "FF FF FF FF 00 00 00 01 61");
    EXPECT_THROW(corrupt >> vec, ZynStreamReadException);
    EXPECT_EQ(vec, (std::vector<ZynString> { "a" }));
}

TEST(Stream, PropertyHeader)
{
    ZynMemoryStream s;
    ZynStreamProperties p(std::map<unsigned int, unsigned int> { { 1, 1 } });
    p.serialize(s);
    EXPECT_EQ(hex(s), "00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 0C 00 00 00 01 00 00 00 01");
    ZynStreamProperties back;
    back.deserialize(s);
    EXPECT_EQ(back.getProperty(0), 12u);
    EXPECT_EQ(back.getProperty(1), 1u);
    EXPECT_EQ(back.getProperty(5), 0xFFFFFFFFu);

    struct Case {
        const char* bytes;
    } failing[] = {
        { "00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 0D" },
        { "00 00 00 00" },
        { "00 00 00 01 00 00 00 00" },
        { "00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 00" },
    };
    for (const auto& c : failing) {
        ZynMemoryStream in;
        fill(in, c.bytes);
        ZynStreamProperties empty;
        EXPECT_THROW(empty.deserialize(in), ZynStreamVersionException) << c.bytes;
    }
}

TEST(Stream, ReadLine)
{
    ZynMemoryStream s;
    fill(s, "61 62 0A 63 64");
    std::string line;
    s.readLine(line, '\n');
    EXPECT_EQ(line, "ab\n");
    EXPECT_EQ(s.getReadPosition(), 3u);
    ZynMemoryStream first;
    fill(first, "0A 0A");
    first.readLine(line, '\n');
    EXPECT_EQ(line, "\n");

    ZynMemoryStream longLine;
    std::string text(250, 'x');
    longLine.write(text.data(), 250);
    EXPECT_THROW(longLine.readLine(line, '\n'), ZynStreamReadException);
    EXPECT_EQ(line, text) << "the bytes read before the failure are kept";
}

TEST(Stream, BaseStreamOnlyCounts)
{
    ZynStream s;
    EXPECT_EQ(s.getProperty(0), 12u);
    EXPECT_EQ(s.getProperty(1), 0u);
    EXPECT_EQ(s.getProperty(2), 0xFFFFFFFFu);
    char buf[10];
    s.write(buf, 10);
    EXPECT_EQ(s.getWriteCounter(), 10u);
    s.read(buf, 3);
    EXPECT_EQ(s.setReadCounter(5), 3u);
    EXPECT_EQ(s.getReadCounter(), 5u);
    EXPECT_EQ(s.setWriteCounter(0), 10u);
    s.discard(2);
    EXPECT_EQ(s.getReadCounter(), 7u);
}

TEST(MemoryStream, ReadsWritesAndFailsAtTheEnd)
{
    ZynMemoryStream s(100);
    EXPECT_EQ(s.getSize(), 0u);
    s.writeZynULong(1);
    s.writeZynUWord(2);
    EXPECT_EQ(hex(s), "00 00 00 01 00 02");
    EXPECT_EQ(s.getWriteCounter(), 6u);
    EXPECT_EQ(s.readZynULong(), 1u);
    EXPECT_EQ(s.readZynUWord(), 2u);
    EXPECT_EQ(readError([&] { s.readZynUByte(); }), "Stream read error at offset 6");
    EXPECT_EQ(s.getReadPosition(), 6u);

    ZynMemoryStream three;
    fill(three, "01 02 03");
    EXPECT_EQ(readError([&] { three.readZynULong(); }), "Stream read error at offset 3");
    EXPECT_EQ(three.getReadCounter(), 3u);
    three.resetReadPosition();
    unsigned char buf[5] = { 0 };
    EXPECT_EQ(readError([&] { three.read(buf, 5); }), "Stream read error at offset 3");
    EXPECT_EQ(buf[2], 3);
    three.resetReadPosition();
    EXPECT_EQ(readError([&] { three.readZynULong64(); }), "Stream read error at offset 3");
}

TEST(MemoryStream, DiscardInterleavingClearAndCopy)
{
    ZynMemoryStream s;
    fill(s, "01 02 03 04");
    s.discard(2);
    EXPECT_EQ(s.readZynUByte(), 3);
    EXPECT_EQ(readError([&] { s.discard(10); }), "Stream read error at offset 4");

    ZynMemoryStream m;
    fill(m, "01 02");
    m.readZynUByte();
    fill(m, "03");
    EXPECT_EQ(m.readZynUByte(), 2);
    EXPECT_EQ(m.readZynUByte(), 3);

    ZynMemoryStream out;
    m.serialize(out);
    EXPECT_EQ(hex(out), "01 02 03");

    ZynMemoryStream copy;
    out.resetReadPosition();
    copy.deserialize(out, 2);
    EXPECT_EQ(hex(copy), "01 02");
    EXPECT_EQ(copy.getWriteCounter(), 0u);

    m.clear();
    EXPECT_EQ(m.getSize(), 0u);
    EXPECT_EQ(m.getWriteCounter(), 3u);
}

TEST(MemoryPropertyStream, WritesAndReadsItsHeader)
{
    ZynMemoryPropertyStream out(std::map<unsigned int, unsigned int>(), 0);
    EXPECT_EQ(hex(out), "00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 0C");
    EXPECT_EQ(out.getProperty(0), 12u);
    EXPECT_EQ(out.getProperty(1), 0u);

    auto header = out.getData();
    ZynMemoryPropertyStream in(header.data(), static_cast<unsigned int>(header.size()));
    EXPECT_EQ(in.getProperty(0), 12u);
    EXPECT_EQ(in.getReadPosition(), 16u);
    EXPECT_EQ(readError([&] { in.readZynUByte(); }), "Stream read error at offset 16");

    auto unknownMode = coretest::bytes("00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 0C 00 00 00 01 FF FF FF FF");
    ZynMemoryPropertyStream mode(unknownMode.data(), static_cast<unsigned int>(unknownMode.size()));
    EXPECT_EQ(mode.getProperty(1), 0u);

    auto stringMode = coretest::bytes("00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 0C 00 00 00 01 00 00 00 01");
    ZynMemoryPropertyStream wide(stringMode.data(), static_cast<unsigned int>(stringMode.size()));
    wide.writeZynString("a");
    ZynString back;
    wide.readZynString(back);
    EXPECT_EQ(back, "a");

    auto cut = coretest::bytes("00 00 00 01 00 00");
    EXPECT_THROW(ZynMemoryPropertyStream(cut.data(), 6), ZynStreamReadException);
    auto newer = coretest::bytes("00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 0D");
    EXPECT_THROW(ZynMemoryPropertyStream(newer.data(), 16), ZynStreamVersionException);
}
