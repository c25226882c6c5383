#include "FakeOwner.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Vorn;
using namespace typedtest;

namespace {

template <typename T>
Attribute<T> ranged(const T& min, const T& max, const T& value = T())
{
    return Attribute<T>(5, "A", min, max, value);
}

ZynBlock block(std::initializer_list<unsigned char> bytes)
{
    ZynBlock b;
    for (unsigned char c : bytes)
        b.push_back(c);
    return b;
}

}

TEST(AttributeValue, RangeRuleByType)
{
    Attribute<int> l = ranged(0, 10);
    l.setValue(20);
    EXPECT_EQ(l.getValue(), 10);
    l.setValue(-5);
    EXPECT_EQ(l.getValue(), 0);

    Attribute<long long> l64 = ranged<long long>(0, 10);
    l64.setValueFromZynValue(ZynValue(1000LL));
    EXPECT_EQ(l64.getValue(), 1000);
    Attribute<unsigned long long> u64 = ranged<unsigned long long>(0, 100);
    u64.setValueFromString("500");
    EXPECT_EQ(u64.getValue(), 500u);

    Attribute<double> d = ranged(0.0, 1.0);
    d.setValue(std::nan(""));
    EXPECT_TRUE(std::isnan(d.getValue()));
    Attribute<ZynError> e = ranged(ZynError(1), ZynError(9));
    e.setValue(ZynError(20));
    EXPECT_EQ(e.getValue().code, 9u);
}

TEST(AttributeValue, FromTypedValuesDoublesAndText)
{
    Attribute<int> l = ranged(-10, 10);
    l.setValueFromZynValue(ZynValue(2.7f));
    EXPECT_EQ(l.getValue(), 2) << "another type goes through its text";
    struct {
        double in;
        int out;
    } rounding[] = { { 2.7, 3 }, { -2.5, -3 }, { -0.5, -1 }, { 0.5, 1 }, { 0.0, 0 }, { 2.4, 2 } };
    for (auto c : rounding) {
        l.setValueFromDouble(c.in);
        EXPECT_EQ(l.getValue(), c.out) << c.in;
    }

    // Numbers beyond an integer's range saturate; NaN is 0.
    Attribute<int> wide = ranged(INT_MIN, INT_MAX);
    wide.setValueFromDouble(1e300);
    EXPECT_EQ(wide.getValue(), INT_MAX);
    wide.setValueFromDouble(-1e300);
    EXPECT_EQ(wide.getValue(), INT_MIN);
    wide.setValueFromDouble(std::nan(""));
    EXPECT_EQ(wide.getValue(), 0);
    Attribute<unsigned long long> u64 = ranged<unsigned long long>(0, 0);
    u64.setValueFromDouble(1e300);
    EXPECT_EQ(u64.getValue(), std::numeric_limits<unsigned long long>::max());
    Attribute<ZynError> e = ranged(ZynError(0), ZynError(UINT_MAX));
    e.setValueFromDouble(-5.0);
    EXPECT_EQ(e.getValue().code, 0u);
    e.setValueFromDouble(7.9);
    EXPECT_EQ(e.getValue().code, 7u);

    Attribute<signed char> b = ranged<signed char>(-128, 127);
    b.setValueFromString("300");
    EXPECT_EQ(b.getValue(), 44);
    Attribute<unsigned char> ub = ranged<unsigned char>(0, 255);
    ub.setValueFromString("-1");
    EXPECT_EQ(ub.getValue(), 255);
    Attribute<short> w = ranged<short>(5, 9);
    w.setValueFromString("none");
    EXPECT_EQ(w.getValue(), 5);
    l.setValueFromString("12.9");
    EXPECT_EQ(l.getValue(), 10);

    Attribute<ZynString> s("x");
    s.setValueFromZynValue(ZynValue(42));
    EXPECT_EQ(s.getValue(), "42");
    s.setValueFromDouble(3.0);
    EXPECT_EQ(s.getValue(), "");
    Attribute<ZynBigBlock> big(ZynBigBlock {});
    big.setValueFromString("1 2");
    EXPECT_EQ(big.getValueAsDouble(), 0.0);
    big.setValueFromDouble(4.0);
    EXPECT_TRUE(big.getValue().empty());
}

TEST(AttributeValue, TextForms)
{
    Attribute<double> d = ranged(0.0, 10.0, 2.5);
    EXPECT_EQ(d.getValueAsString(), "2.5");
    d.setValue(3.0);
    EXPECT_EQ(d.getValueAsString(), "3");
    EXPECT_EQ(d.getMaxAsString(), "10");
    Attribute<ZynPercent> p = ranged(ZynPercent(0), ZynPercent(100), ZynPercent(50));
    EXPECT_EQ(p.getValueAsString(), "50");
    EXPECT_EQ(p.getValueAsZynValue().getZynDataType(), PERCENT);
    Attribute<ZynBlock> k(5, "K", block({}), block({ 9 }), block({ 1, 2, 255 }));
    EXPECT_EQ(k.getValueAsString(), "1 2 255");
    EXPECT_EQ(k.getMinAsString(), "");
    EXPECT_EQ(k.getMaxAsString(), "9");
    Attribute<ZynString> s("3.5");
    EXPECT_EQ(s.getValueAsDouble(), 0.0);
    EXPECT_EQ(s.getValueAsString(), "3.5");
}

TEST(AttributeProperties, InstanceAndDefinition)
{
    AttributeDefinition<int> definition(5, "A", 0, 10, 4);
    definition.addProperty("shared", ZynValue(1));
    definition.addProperty("fixed", ZynValue(2));
    std::unique_ptr<AttributeBase> a(definition.createAttribute(6, "Six"));
    EXPECT_EQ(a->getId(), 6);
    EXPECT_EQ(a->getValueAsZynValue(), ZynValue(4));
    a->setInstanceProperty("shared", ZynValue(10));
    a->setInstanceProperty("own", ZynValue(3));
    a->setInstanceProperty("own", ZynValue(ZynString("t")));

    EXPECT_EQ(a->getProperty("shared", ZynValue(0)), ZynValue(10));
    EXPECT_EQ(a->getProperty("fixed", ZynValue(0)), ZynValue(2));
    EXPECT_EQ(a->getProperty("none", ZynValue(0)), ZynValue(0));
    std::map<ZynString, ZynValue> all { { "stale", ZynValue(1) } };
    a->getProperties(all);
    std::map<ZynString, ZynValue> expected { { "fixed", ZynValue(2) },
                                             { "own", ZynValue(ZynString("t")) },
                                             { "shared", ZynValue(1) } };
    EXPECT_EQ(all, expected) << "the definition's value wins in the full list";

    Attribute<int> bare = ranged(0, 10);
    bare.getProperties(all);
    EXPECT_TRUE(all.empty());
    EXPECT_EQ(bare.getProperty("fixed", ZynValue(7)), ZynValue(7));

    AttributeDefinition<ZynString> strings(1, "S", "a", "z", "m");
    std::unique_ptr<AttributeBase> s(strings.createAttribute(2, "Two"));
    EXPECT_EQ(s->getMinAsString(), "a");
    EXPECT_EQ(s->getMaxAsString(), "z");
    EXPECT_EQ(s->getValueAsString(), "m");
    EXPECT_EQ(s->getDefinition(), static_cast<const IAttributeDefinition*>(&strings));
}

TEST(AttributeStream, RecordBytesAndVersions)
{
    Attribute<int> a(5, "G", 0, 10, 3);
    a.setInstanceProperty("b", ZynValue(static_cast<unsigned char>(1)));
    a.setInstanceProperty("a", ZynValue(static_cast<unsigned char>(2)));
    VersionStream out(12);
    a.serialize(out);
    std::vector<unsigned char> expected { 0, 5, 0, 0, 0, 1, 'G', 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 3, 0, 0, 0, 0,
                                          0, 0, 0, 2, 0, 0, 0, 1, 'a', 1, 2, 0, 0, 0, 1, 'b', 1, 1 };
    EXPECT_EQ(out.bytes(), expected);

    Attribute<int> plain(5, "G", 0, 10, 3);
    VersionStream empty(12);
    plain.serialize(empty);
    std::vector<unsigned char> all = empty.bytes();
    std::vector<unsigned char> tail(all.end() - 8, all.end());
    EXPECT_EQ(tail, std::vector<unsigned char>(8, 0));

    // Version 9 reads the properties; version 8 stops after the names.
    Attribute<int> nine;
    VersionStream v9(9, expected);
    nine.deserialize(v9);
    EXPECT_EQ(nine.getId(), 5);
    EXPECT_EQ(nine.getName(), "G");
    EXPECT_EQ(nine.getInstanceProperties().size(), 2u);
    Attribute<int> eight;
    eight.setInstanceProperty("kept", ZynValue(1));
    VersionStream v8(8, expected);
    eight.deserialize(v8);
    EXPECT_EQ(eight.getInstanceProperties().size(), 1u);
    EXPECT_EQ(v8.unread(), 18u);
    VersionStream none(9, { 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0 });
    nine.deserialize(none);
    EXPECT_TRUE(nine.getInstanceProperties().empty());
    EXPECT_EQ(nine.getValue(), 50) << "stored as read";
    nine.setValue(50);
    EXPECT_EQ(nine.getValue(), 0) << "max 0 now";
}

TEST(AttributeStream, WithTypeByte)
{
    Attribute<float> f(7, "F", -1.0f, 1.0f, 0.5f);
    std::vector<ZynString> names { "x", "y" };
    f.setEnums(names);
    VersionStream s(12);
    AttributeBase::serializeAttribute(s, f);
    EXPECT_EQ(s.bytes().front(), 6);
    std::unique_ptr<AttributeBase> back(AttributeBase::deserializeAttribute(s));
    EXPECT_EQ(back->getZynDataType(), FLOAT32);
    EXPECT_EQ(back->getId(), 7);
    EXPECT_EQ(back->getName(), "F");
    EXPECT_EQ(back->getNumEnums(), 2u);
    EXPECT_EQ(back->getEnum(1), "y");
    EXPECT_EQ(back->getValueAsZynValue(), ZynValue(0.5f));

    VersionStream unknown(12, { 200, 0, 0 });
    EXPECT_EQ(std::string("Stream read error"),
              [&] {
                  try {
                      AttributeBase::deserializeAttribute(unknown);
                  } catch (const ZynStreamReadException& e) {
                      return std::string(e.what()).substr(0, 17);
                  }
                  return std::string();
              }());
    std::vector<unsigned char> cut = s.bytes();
    cut.resize(cut.size() - 3);
    VersionStream shortStream(12, cut);
    EXPECT_THROW(AttributeBase::deserializeAttribute(shortStream), ZynStreamReadException);
}

TEST(AttributeStream, ValueRecord)
{
    Attribute<unsigned short> a = ranged<unsigned short>(0, 100);
    VersionStream over(12, { 3, 0, 150 });
    a.deserializeValue(over);
    EXPECT_EQ(a.getValue(), 100);
    VersionStream text(12, { 9, 0, 0, 0, 2, '4', '2' });
    a.deserializeValue(text);
    EXPECT_EQ(a.getValue(), 42);
    VersionStream unknown(12, { 99, 1 });
    EXPECT_THROW(a.deserializeValue(unknown), ZynStreamReadException);
    VersionStream out(12);
    a.serializeValue(out);
    EXPECT_EQ(out.bytes(), (std::vector<unsigned char> { 3, 0, 42 }));
}
