#include "framework/core/ZynValue.h"

#include "tests/framework/core/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>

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

TEST(ZynValue, MoveHandsOverContentsAndDebugText)
{
    ZynValue text(ZynString("a text longer than the small-string buffer"));
    text.setDebugInfo("line 9");
    const ZynString* held = &text.get<ZynString>();
    ZynValue moved(std::move(text));
    EXPECT_EQ(&moved.get<ZynString>(), held) << "the allocated entry is taken over, not copied";
    EXPECT_EQ(moved.getDebugInfo(), "line 9");
    EXPECT_EQ(text.getZynDataType(), ULONG64);
    EXPECT_EQ(text.get<unsigned long long>(), 0u);
    EXPECT_EQ(text.getDebugInfo(), "");

    ZynValue number(2.5f);
    number = std::move(moved);
    EXPECT_EQ(&number.get<ZynString>(), held);
    EXPECT_EQ(number.getDebugInfo(), "line 9");
    number = ZynValue(7);
    EXPECT_EQ(number.get<int>(), 7);
    EXPECT_EQ(number.getDebugInfo(), "");

    // A fast value keeps its embedded entry: the move copies it.
    FastZynValue<ZynString> fast(ZynString("fast"));
    ZynValue fromFast(std::move(fast));
    EXPECT_EQ(fromFast.get<ZynString>(), "fast");
    ZynValue assigned;
    assigned = std::move(fromFast);
    EXPECT_EQ(assigned.get<ZynString>(), "fast");

    std::vector<ZynValue> grown;
    for (int i = 0; i < 100; ++i)
        grown.emplace_back(ZynString("value " + std::to_string(i)));
    EXPECT_EQ(grown[42].get<ZynString>(), "value 42");
}

namespace {
// One value of each data type, with an empty text and an empty block among them.
std::vector<ZynValue> everyType()
{
    return { ZynValue(static_cast<signed char>(-2)), ZynValue(static_cast<unsigned char>(200)),
             ZynValue(static_cast<short>(-300)), ZynValue(static_cast<unsigned short>(60000)),
             ZynValue(-70000), ZynValue(4000000000u), ZynValue(1.5f), ZynValue(-0.1),
             ZynValue(ZynBlock(ByteString(20, 0xAB))), ZynValue(ZynString("a longer text than sixteen")),
             ZynValue(-5000000000LL), ZynValue(18000000000000000000ULL),
             ZynValue(ZynBigBlock(ByteString(3, 7))), ZynValue(ZynUnits(-6.5)), ZynValue(ZynPercent(12.5)),
             ZynValue(ZynError(0xDEADBEEF)), ZynValue(ZynString()), ZynValue(ZynBlock()) };
}

// The collection written value by value: the form every stream gets.
std::vector<unsigned char> valueByValue(const std::vector<ZynValue>& values)
{
    ZynMemoryStream s;
    s.writeZynULong(static_cast<unsigned int>(values.size()));
    for (const ZynValue& v : values)
        v.serialize(s);
    return s.getData();
}
}

TEST(ZynValue, CollectionsInMemoryStreamsKeepTheValueByValueForm)
{
    const std::vector<ZynValue> values = everyType();
    ZynMemoryStream s;
    s.writeZynUByte(0x55); // the collection goes after what the stream holds
    s << values;
    std::vector<unsigned char> expected { 0x55 };
    const std::vector<unsigned char> body = valueByValue(values);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(hex(s.getData()), hex(expected));
    EXPECT_EQ(s.getWriteCounter(), expected.size());

    // Read into a vector holding other types, debug texts and more values than come:
    // the result is exactly the values read.
    std::vector<ZynValue> back(30, ZynValue(ZynString("old")));
    back[0] = ZynValue(99);
    back[9].setDebugInfo("stale");
    s.readZynUByte();
    s >> back;
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(back[i] == values[i]) << i;
        EXPECT_EQ(back[i].getZynDataType(), values[i].getZynDataType()) << i;
        EXPECT_EQ(back[i].getDebugInfo(), "") << i;
    }
    EXPECT_EQ(s.getReadPosition(), s.getSize());
    EXPECT_EQ(s.getReadCounter(), s.getSize());

    s.resetReadPosition();
    s.readZynUByte();
    std::list<ZynValue> list(2);
    s >> list;
    EXPECT_TRUE(std::equal(list.begin(), list.end(), values.begin(), values.end()));
    ZynMemoryStream fromList;
    fromList << list;
    EXPECT_EQ(hex(fromList), hex(body));

    // A block too long for its length field is refused as before, after the values
    // ahead of it were written.
    ZynMemoryStream tooLong;
    const std::vector<ZynValue> withLongBlock { ZynValue(1), ZynValue(ZynBlock(ByteString(70000, 1))) };
    EXPECT_THROW(tooLong << withLongBlock, ZynStreamWriteException);
    EXPECT_EQ(hex(tooLong), "00 00 00 02 04 00 00 00 01 08");
}

// Collections whose texts and blocks outgrow the room set aside for numbers, in a stream
// that already holds bytes, written again into a stream that keeps its memory, and read
// into vectors of every size: the bytes, counters and values stay those of the value by
// value form.
TEST(ZynValue, CollectionsOfLongTextsAndManyValuesKeepTheirForm)
{
    const auto text = [](std::size_t n, char c) { return ZynValue(ZynString(std::string(n, c))); };
    const auto block = [](std::size_t n) { return ZynValue(ZynBlock(ByteString(n, 0x5A))); };
    std::vector<ZynValue> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(i % 100 == 99 ? text(static_cast<std::size_t>(i / 10), 'm') : ZynValue(static_cast<short>(i)));
    const std::vector<std::vector<ZynValue>> shapes {
        {},
        { text(300, 'a') },
        { text(40, 'b'), ZynValue(1), text(500, 'c'), ZynValue(2.5), block(1000), ZynValue(ZynBigBlock(ByteString(70000, 3))) },
        { ZynValue(static_cast<unsigned char>(1)), ZynValue(static_cast<unsigned char>(2)), text(17, 'd'), text(18, 'e'), text(19, 'f') },
        many,
    };
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        const std::vector<ZynValue>& values = shapes[shape];
        std::vector<unsigned char> expected { 0x55, 0x66 };
        const std::vector<unsigned char> body = valueByValue(values);
        expected.insert(expected.end(), body.begin(), body.end());

        ZynMemoryStream s(8);
        for (int round = 0; round < 2; ++round) {
            s.reset();
            s.writeZynUWord(0x5566);
            const unsigned int written = s.getWriteCounter();
            s << values;
            ASSERT_EQ(hex(s.getData()), hex(expected)) << shape;
            EXPECT_EQ(s.getWriteCounter() - written, body.size()) << shape;
        }
        for (std::size_t held : { std::size_t(0), std::size_t(1), values.size(), values.size() + 5 }) {
            std::vector<ZynValue> back(held, ZynValue(ZynString("old")));
            s.resetReadPosition();
            s.readZynUWord();
            s >> back;
            ASSERT_EQ(back.size(), values.size()) << shape << " " << held;
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_TRUE(back[i] == values[i] && back[i].getZynDataType() == values[i].getZynDataType())
                    << shape << " " << held << " " << i;
            EXPECT_EQ(s.getReadPosition(), s.getSize()) << shape;
        }
    }

    // A block too long for its length field after texts that made the buffer grow: refused
    // as before, with the values ahead of it written the generic way.
    std::vector<ZynValue> tooLong { text(200, 'x'), text(300, 'y'), block(70000) };
    ZynMemoryStream refused;
    EXPECT_THROW(refused << tooLong, ZynStreamWriteException);
    tooLong.pop_back();
    std::vector<unsigned char> ahead = valueByValue(tooLong);
    ahead[3] = 3; // the count of the three values
    ahead.push_back(BLOCK);
    EXPECT_EQ(hex(refused), hex(ahead));
    EXPECT_EQ(refused.getWriteCounter(), ahead.size());
}

TEST(ZynValue, CollectionCutShortKeepsTheValuesBeforeTheCut)
{
    const std::vector<ZynValue> values = everyType();
    const std::vector<unsigned char> whole = valueByValue(values);
    // Where each value ends, to know how many are complete at a cut.
    std::vector<std::size_t> ends;
    std::size_t end = 4;
    for (const ZynValue& v : values) {
        ZynMemoryStream one;
        v.serialize(one);
        end += one.getSize();
        ends.push_back(end);
    }
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        ZynMemoryStream s;
        if (cut)
            s.write(const_cast<unsigned char*>(whole.data()), static_cast<unsigned int>(cut));
        std::vector<ZynValue> back(3, ZynValue(1));
        EXPECT_THROW(s >> back, ZynStreamReadException) << cut;
        const std::size_t complete = cut < 4 ? 0 : std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin();
        ASSERT_EQ(back.size(), complete) << cut;
        for (std::size_t i = 0; i < complete; ++i)
            EXPECT_TRUE(back[i] == values[i]) << cut << " " << i;
        EXPECT_EQ(s.getReadPosition(), cut) << "the stream is read to its end";
    }

    // An unknown type byte ends the read the same way.
    ZynMemoryStream unknown;
    fill(unknown, "00 00 00 03 01 05 7C 00 01 06");
    std::vector<ZynValue> back;
    EXPECT_THROW(unknown >> back, ZynStreamReadException);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].get<unsigned char>(), 5);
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
