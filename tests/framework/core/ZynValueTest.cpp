#include "framework/core/ZynValue.h"

#include "tests/framework/core/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vorn;
using coretest::fill;
using coretest::hex;

namespace {
std::string streamed(const ZynValue& v)
{
    ZynMemoryStream s;
    s << v;
    return hex(s);
}
}

TEST(ZynValue, DefaultAndTypedConstruction)
{
    ZynValue d;
    EXPECT_EQ(d.getZynDataType(), ULONG64);
    EXPECT_EQ(d.toDouble(), 0.0);
    EXPECT_EQ(d.toString(), "0");
    EXPECT_EQ(streamed(d), "0B 00 00 00 00 00 00 00 00");

    struct Case {
        ZynValue value;
        ZynDataType type;
        const char* bytes;
    } cases[] = {
        { ZynValue((signed char)-1), BYTE, "00 FF" },
        { ZynValue((unsigned char)1), UBYTE, "01 01" },
        { ZynValue((short)-2), WORD, "02 FF FE" },
        { ZynValue((unsigned short)3), UWORD, "03 00 03" },
        { ZynValue(4), LONG, "04 00 00 00 04" },
        { ZynValue(5u), ULONG, "05 00 00 00 05" },
        { ZynValue(1.0f), FLOAT32, "06 3F 80 00 00" },
        { ZynValue(1.0), FLOAT64, "07 3F F0 00 00 00 00 00 00" },
        { ZynValue(ZynBlock(ByteString({ 1, 2 }))), BLOCK, "08 00 02 01 02" },
        { ZynValue(ZynString("ab")), STRING, "09 00 00 00 02 61 62" },
        { ZynValue(-1LL), LONG64, "0A FF FF FF FF FF FF FF FF" },
        { ZynValue(2ULL), ULONG64, "0B 00 00 00 00 00 00 00 02" },
        { ZynValue(ZynBigBlock(ByteString({ 0xAA }))), BIGBLOCK, "0C 00 00 00 01 AA" },
        { ZynValue(ZynUnits(-2.0)), UNITS, "7D C0 00 00 00 00 00 00 00" },
        { ZynValue(ZynPercent(1.0)), PERCENT, "7E 3F F0 00 00 00 00 00 00" },
        { ZynValue(ZynError(258)), ERROR, "7F 00 00 01 02" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.getZynDataType(), c.type);
        EXPECT_EQ(streamed(c.value), c.bytes);
        ZynMemoryStream s;
        fill(s, c.bytes);
        ZynValue back;
        s >> back;
        EXPECT_TRUE(back == c.value) << c.bytes;
        EXPECT_EQ(streamed(back), c.bytes) << "a value read and written again gives the same bytes";
        EXPECT_TRUE(ZynValue(c.type) == ZynValue(c.type));
    }
}

TEST(ZynValue, EmptyValueOfAType)
{
    EXPECT_THROW(ZynValue(static_cast<ZynDataType>(13)), ZynValueTypeException);
    EXPECT_EQ(ZynValue(STRING).get<ZynString>(), "");
    EXPECT_EQ(ZynValue(PERCENT).get<ZynPercent>().value, 0.0);
    EXPECT_EQ(ZynValue(BIGBLOCK).get<ZynBigBlock>().size(), 0u);
    EXPECT_EQ(ZynValue(FLOAT32).toString(), "0");
}

TEST(ZynValue, ComparisonsAcrossAndWithinTypes)
{
    EXPECT_FALSE(ZynValue(5) == ZynValue(5u));
    EXPECT_TRUE(ZynValue(1000) < ZynValue(5u));
    EXPECT_TRUE(ZynValue(5u) > ZynValue(1000));
    EXPECT_TRUE(ZynValue(1.0) < ZynValue(ZynString()));
    ZynValue nan(std::nan(""));
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < nan);
    EXPECT_FALSE(nan > nan);
    EXPECT_TRUE(ZynValue(0.0) == ZynValue(-0.0));
    EXPECT_TRUE(ZynValue(ZynString("ab")) < ZynValue(ZynString("abc")));
    EXPECT_TRUE(ZynValue(ZynString("abc")) < ZynValue(ZynString("b")));
    EXPECT_TRUE(ZynValue(ZynBlock(ByteString({ 0x80 }))) > ZynValue(ZynBlock(ByteString({ 0x7F }))));
    EXPECT_TRUE(ZynValue(-1LL) < ZynValue(0LL));
    EXPECT_TRUE(ZynValue(~0ULL) > ZynValue(1ULL));
    EXPECT_TRUE(ZynValue(ZynError(1)) < ZynValue(ZynError(0xFFFFFFFF)));
}

TEST(ZynValue, ConversionsKeepTheType)
{
    ZynValue l(0);
    l.fromDouble(2.5);
    EXPECT_EQ(l.get<int>(), 3);
    l.fromDouble(-2.5);
    EXPECT_EQ(l.get<int>(), -3);
    ZynValue e(ZynError(0));
    e.fromDouble(2.9);
    EXPECT_EQ(e.get<ZynError>().code, 2u);
    ZynValue s(ZynString("x"));
    s.fromDouble(4.0);
    EXPECT_EQ(s.get<ZynString>(), "x");
    EXPECT_EQ(s.toDouble(), 0.0);
    ZynValue b(ZynBlock{});
    b.fromString("1 2[2]");
    EXPECT_EQ(b.toString(), "1 2 2");
    ZynValue u(ZynUnits(0));
    u.fromString("-3.5dB");
    EXPECT_EQ(u.toString(), "-3.5");
    ZynValue f(0.0f);
    f.fromString("0.25");
    EXPECT_EQ(f.getZynDataType(), FLOAT32);
    EXPECT_EQ(f.toDouble(), 0.25);
}

TEST(ZynValue, TypedAccessNeverConverts)
{
    ZynValue ul(5u);
    try {
        ul.get<int>();
        ADD_FAILURE();
    } catch (const ZynValueTypeException& e) {
        EXPECT_STREQ(e.what(), "ZynValue type missmatch");
    }
    EXPECT_THROW(ZynValue(1LL).get<unsigned long long>(), ZynValueTypeException);
    ZynValue l(1);
    l.getRef<int>() = 42;
    EXPECT_EQ(l.getZynDataType(), LONG);
    EXPECT_EQ(l.get<int>(), 42);
    ZynValue blk(ZynBigBlock {});
    blk.getRef<ZynBigBlock>().push_back(1);
    EXPECT_EQ(blk.get<ZynBigBlock>().size(), 1u);
    EXPECT_THROW(blk.getRef<ZynBlock>(), ZynValueTypeException);
}

TEST(ZynValue, AssignmentChangesTypeAndCarriesDebugText)
{
    ZynValue v(7);
    v = ZynValue(ZynString("text"));
    EXPECT_EQ(v.getZynDataType(), STRING);
    EXPECT_EQ(v.get<ZynString>(), "text");
    v = ZynValue(9);
    EXPECT_EQ(v.getZynDataType(), LONG);
    EXPECT_EQ(v.get<int>(), 9);

    ZynValue withDebug(1.0);
    withDebug.setDebugInfo("line 4");
    ZynValue copy(withDebug);
    EXPECT_EQ(copy.getDebugInfo(), "line 4");
    copy = ZynValue(2.0);
    EXPECT_EQ(copy.getDebugInfo(), "");
    copy = withDebug;
    const ZynValue& same = copy;
    copy = same; // self-assignment keeps the value
    EXPECT_EQ(copy.getDebugInfo(), "line 4");
    EXPECT_EQ(streamed(copy), "07 3F F0 00 00 00 00 00 00");

    ZynValue setter(ZynString("s"));
    setter.set<unsigned short>(5);
    EXPECT_EQ(setter.getZynDataType(), UWORD);
    setter.set<unsigned short>(6);
    EXPECT_EQ(setter.get<unsigned short>(), 6);
}

TEST(ZynValue, FailedReadsLeaveTheValueIntact)
{
    for (const char* bad : { "0D", "7C", "80", "FF", "04 00 01", "09 00 00 00 05 61", "" }) {
        ZynMemoryStream s;
        fill(s, bad);
        ZynValue v(ZynString("keep"));
        v.setDebugInfo("dbg");
        try {
            v.deserialize(s);
            ADD_FAILURE() << bad;
        } catch (const ZynStreamReadException& e) {
            EXPECT_STREQ(e.what(), "Stream read error") << bad;
        }
        EXPECT_EQ(v.get<ZynString>(), "keep");
        EXPECT_EQ(v.getDebugInfo(), "dbg");
    }
}

TEST(ZynValue, FastValueWrapsWithoutChangingBehaviour)
{
    FastZynValue<ZynString> fast(ZynString("abc"));
    EXPECT_EQ(fast.getZynDataType(), STRING);
    fast.getRef<ZynString>() += "d";
    EXPECT_EQ(fast.get<ZynString>(), "abcd");
    ZynValue plain(fast);
    EXPECT_TRUE(plain == fast);
    fast = ZynValue(3);
    EXPECT_EQ(fast.get<int>(), 3);
    fast = ZynValue(ZynString("z"));
    EXPECT_EQ(fast.get<ZynString>(), "z");
    FastZynValue<int> n(5);
    FastZynValue<int> m(n);
    EXPECT_EQ(m.get<int>(), 5);
    ZynMemoryStream s;
    fill(s, "01 07");
    n.deserialize(s);
    EXPECT_EQ(n.get<unsigned char>(), 7);
}

TEST(ZynValue, CollectionsAndKeys)
{
    std::map<ZynString, ZynValue> map;
    map["b"] = ZynValue((unsigned char)2);
    map["a"] = ZynValue((unsigned char)1);
    ZynMemoryStream s;
    serializeMap(s, map);
    EXPECT_EQ(hex(s), "00 00 00 02 00 00 00 01 61 01 01 00 00 00 01 62 01 02");
    std::map<ZynString, ZynValue> back = { { "old", ZynValue() } };
    deserializeMap(s, back);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_TRUE(back["b"] == ZynValue((unsigned char)2));

    std::vector<ZynValue> values = { ZynValue(1), ZynValue(ZynString("x")) };
    ZynMemoryStream v;
    v << values;
    EXPECT_EQ(hex(v), "00 00 00 02 04 00 00 00 01 09 00 00 00 01 78");
    std::list<ZynValue> list;
    v >> list;
    EXPECT_EQ(list.size(), 2u);
    v.resetReadPosition();
    std::vector<ZynValue> vecBack;
    v >> vecBack;
    EXPECT_TRUE(vecBack[1] == values[1]);

    std::vector<unsigned short> words;
    ZynMemoryStream w;
    fill(w, "00 00 00 02 00 01 00 02 00 00 00 05 00 01");
    deserializeVector(w, words);
    EXPECT_EQ(words, (std::vector<unsigned short> { 1, 2 }));
    EXPECT_THROW(deserializeVector(w, words), ZynStreamReadException);
    EXPECT_EQ(words, (std::vector<unsigned short> { 1 })) << "elements read before the failure stay";

    ZynValueKey byName(ZynString("gain"));
    ZynValueKey byId(1);
    EXPECT_TRUE(byName < byId);
    EXPECT_FALSE(byId < byName);
    EXPECT_TRUE(ZynValueKey(1) < ZynValueKey(2));
    EXPECT_TRUE(ZynValueKey(ZynString("a")) < ZynValueKey(ZynString("ab")));
    ZynMemoryStream k;
    k << byName;
    EXPECT_EQ(hex(k), "00 00 00 00 00 00 00 04 67 61 69 6E 01");
    ZynMemoryStream k2;
    fill(k2, "00 00 00 05 00 00 00 00 07");
    ZynValueKey read;
    k2 >> read;
    EXPECT_TRUE(read.byName);
    EXPECT_EQ(read.id, 5u);
}
