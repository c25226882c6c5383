#include "FakeOwner.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace Vorn;
using namespace typedtest;

namespace {

struct Recorder : DAParameterListener {
    void onChange(DAParameterBase&, const DAParameterIndex& index, bool changed) override
    {
        calls.push_back({ index.column, index.row, changed });
    }
    struct Call {
        unsigned int column;
        unsigned int row;
        bool changed;
        bool operator==(const Call& o) const { return column == o.column && row == o.row && changed == o.changed; }
    };
    std::vector<Call> calls;
};

template <typename T>
DAParameter<T> parameter(unsigned int width, unsigned int height, const T& min, const T& max, const T& def,
                         unsigned int flags = 0)
{
    return DAParameter<T>(0xFDE80001, "p", flags, 0, width, height, "", "", min, max, def);
}

std::vector<unsigned char> floatParameterBytes()
{
    return {
        0, 0, 0, 1, 'g', // name
        0xFD, 0xE8, 0, 1, // id
        0, 0, 0, 2, // element count
        0, 0, 0, 2, // width
        0, 0, 0, 1, // height
        0, 0, 0, 2, 1, 0, // dirty bits
        0, 0, 0, 0, // flags
        0, 0, 0, 0, // width option
        0, 0, 0, 0, // height option
        0, 0, 0, 0, // port type
        0xC1, 0x20, 0, 0, // min -10
        0x41, 0x20, 0, 0, // max 10
        0, 0, 0, 0, // default 0
        0, 0, 0, 2, // value count
        0x3F, 0xC0, 0, 0, 0, 0, 0, 0, // 1.5, 0
    };
}

}

TEST(DAParameterElements, IndexingWithoutWrap)
{
    DAParameter<int> p = parameter(4, 2, -100, 100, 0);
    p.setValue(7, DAParameterIndex(3, 1));
    EXPECT_EQ(p.getValue(DAParameterIndex(3, 1)), 7);
    p.setValue(5, DAParameterIndex(5, 0));
    EXPECT_EQ(p.getValue(DAParameterIndex(1, 1)), 5) << "a column past the width reaches a later row";
    try {
        p.getValue(DAParameterIndex(0, 2));
        FAIL();
    } catch (const BadDAParameterIndexException& e) {
        EXPECT_STREQ(e.what(), "Control index out of bounds. Control ID = 4259840001Index = 0, 2");
    }
    // column + width x row wraps to 1 in 32 bits: refused, not element 1.
    Recorder r;
    p.addListener(&r);
    EXPECT_THROW(p.setValue(9, DAParameterIndex(1, 0x80000000u)), BadDAParameterIndexException);
    EXPECT_THROW(p.getValue(DAParameterIndex(0xFFFFFFFFu, 0)), BadDAParameterIndexException);
    EXPECT_EQ(p.getValue(DAParameterIndex(1, 0)), 0);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_FALSE(p.isDirty(DAParameterIndex(1, 0), false));
}

TEST(DAParameterElements, ClampChangeDirtyAndListeners)
{
    DAParameter<float> p = parameter(2, 1, -10.0f, 10.0f, 0.0f);
    Recorder r;
    p.addListener(&r);
    DAParameterIndex i(0, 0);
    EXPECT_TRUE(p.setValue(12.0f, i));
    EXPECT_EQ(p.getValue(i), 10.0f);
    EXPECT_FALSE(p.setValue(12.0f, i));
    EXPECT_TRUE(p.isDirty(i, false));
    p.setValue(-30.0f, i);
    EXPECT_EQ(p.getValue(i), -10.0f);
    EXPECT_EQ(r.calls, (std::vector<Recorder::Call> { { 0, 0, true }, { 0, 0, false }, { 0, 0, true } }));
    EXPECT_FALSE(p.isDirty(DAParameterIndex(1, 0), false));

    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(p.setValue(nan, i));
    EXPECT_TRUE(p.setValue(nan, i)) << "a NaN is always a change";

    DAParameter<float> sensor = parameter(1, 1, -10.0f, 10.0f, 0.0f, DAParameterBase::SENSOR);
    EXPECT_TRUE(sensor.setValue(3.0f, i));
    EXPECT_FALSE(sensor.isDirty(i, false));

    DAParameter<int> inverted = parameter(1, 1, 10, 5, 0);
    inverted.setValue(7, i);
    EXPECT_EQ(inverted.getValue(i), 10);
    inverted.setValue(12, i);
    EXPECT_EQ(inverted.getValue(i), 5);

    DAParameter<long long> wide = parameter<long long>(1, 1, 0, 10, 0);
    wide.setValueFromDouble(1000.0, i);
    EXPECT_EQ(wide.getValue(i), 1000);
    wide.setValueFromString("2000", i);
    EXPECT_EQ(wide.getValue(i), 2000);

    // Adding twice keeps one entry at the end.
    Recorder other;
    p.addListener(&other);
    p.addListener(&r);
    EXPECT_EQ(p.getListeners(), (std::vector<DAParameterListener*> { &other, &r }));
    p.removeListener(nullptr);
    EXPECT_EQ(p.getListeners().size(), 2u);
}

TEST(DAParameterElements, Conversions)
{
    DAParameterIndex i(0, 0);
    DAParameter<int> l = parameter(1, 1, -10, 10, 0);
    struct {
        double in;
        int out;
    } doubles[] = { { 2.5, 3 }, { -2.5, -3 }, { 0.49, 0 }, { 12.0, 10 } };
    for (auto c : doubles) {
        l.setValueFromDouble(c.in, i);
        EXPECT_EQ(l.getValue(i), c.out) << c.in;
    }
    l.setValueFromString("12abc", i);
    EXPECT_EQ(l.getValue(i), 10);
    l.setValueFromString("abc", i);
    EXPECT_EQ(l.getValue(i), 0);
    EXPECT_THROW(l.setValueFromZynValue(ZynValue(static_cast<unsigned char>(1)), i), BadDAParameterTypeException);
    EXPECT_TRUE(l.setValueFromZynValue(ZynValue(4), i));

    DAParameter<signed char> b = parameter<signed char>(1, 1, -128, 127, 0);
    b.setValueFromDouble(300.0, i);
    EXPECT_EQ(b.getValue(i), 44);

    // Out-of-range doubles saturate instead of overflowing.
    DAParameter<unsigned int> u = parameter<unsigned int>(1, 1, 0, 0xFFFFFFFFu, 0);
    u.setValueFromDouble(1e30, i);
    EXPECT_EQ(u.getValue(i), 0xFFFFFFFFu);
    u.setValueFromDouble(-1e30, i);
    EXPECT_EQ(u.getValue(i), 0u);
    DAParameter<unsigned long long> u64 = parameter<unsigned long long>(1, 1, 0, 0, 0);
    u64.setValueFromString("99999999999999999999999", i);
    EXPECT_EQ(u64.getValue(i), std::numeric_limits<unsigned long long>::max());

    DAParameter<float> f = parameter(3, 1, -10.0f, 10.0f, 0.0f);
    f.setValue(2.0f, DAParameterIndex(0, 0));
    f.setValue(0.25f, DAParameterIndex(1, 0));
    f.setValue(-1.5f, DAParameterIndex(2, 0));
    EXPECT_EQ(f.getValueAsString(DAParameterIndex(0, 0)), "2");
    EXPECT_EQ(f.getValueAsString(DAParameterIndex(1, 0)), "0.25");
    EXPECT_EQ(f.getValueAsString(DAParameterIndex(2, 0)), "-1.5");

    DAParameter<ZynString> s = parameter<ZynString>(1, 1, "", "", "3.5");
    EXPECT_EQ(s.getValueAsDouble(i), 0.0);
    EXPECT_TRUE(s.setValueFromDouble(1.0, i));
    EXPECT_EQ(s.getValue(i), "");
    EXPECT_FALSE(s.setValueFromDouble(1.0, i));

    ZynBlock bytes;
    for (unsigned char c : { 1, 0, 255 })
        bytes.push_back(c);
    DAParameter<ZynBlock> k = parameter<ZynBlock>(1, 1, ZynBlock(), ZynBlock(), bytes);
    EXPECT_EQ(k.getValueAsString(i), "1 0 255");
    k.setValueFromDouble(1.0, i);
    EXPECT_EQ(k.getValueAsString(i), "");
}

TEST(DAParameterElements, Resizing)
{
    DAParameter<int> p = parameter(2, 3, 0, 100, 9);
    for (unsigned int n = 0; n < 6; ++n)
        p.setValue(static_cast<int>(n), DAParameterIndex(n, 0));
    p.clean(DAParameterIndex(1, 0));
    p.setSize(3, 2);
    EXPECT_EQ(p.getWidth(), 3u);
    for (unsigned int n = 0; n < 6; ++n)
        EXPECT_EQ(p.getValue(DAParameterIndex(n, 0)), static_cast<int>(n));
    EXPECT_FALSE(p.isDirty(DAParameterIndex(1, 0), false));
    p.setSize(4, 2);
    EXPECT_EQ(p.getValue(DAParameterIndex(7, 0)), 9);
    EXPECT_FALSE(p.isDirty(DAParameterIndex(7, 0), false));
    p.setSize(1, 1);
    EXPECT_EQ(p.getElementCount(), 1u);
    EXPECT_EQ(p.getValue(DAParameterIndex(0, 0)), 0);
    p.setSize(0, 0);
    EXPECT_EQ(p.getWidth(), 1u);
    EXPECT_EQ(p.getHeight(), 1u);

    EXPECT_THROW(p.setSize(0x10000, 0x10001), BadDAParameterIndexException);
    EXPECT_EQ(p.getElementCount(), 1u);
    EXPECT_THROW(parameter(0x10000, 0x10000, 0, 1, 0), BadDAParameterIndexException);
}

TEST(DAParameterStream, BytesRoundTripAndElementForm)
{
    DAParameter<float> p(0xFDE80001, "g", 0, 0, 2, 1, "", "", -10.0f, 10.0f, 0.0f);
    p.setValue(1.5f, DAParameterIndex(0, 0));
    VersionStream out(12);
    p.serialize(out);
    EXPECT_EQ(out.bytes(), floatParameterBytes());

    Recorder r;
    std::unique_ptr<DAParameterBase> back(getTypeFactory(FLOAT32)->createDAParameter());
    back->addListener(&r);
    back->deserialize(out);
    EXPECT_EQ(back->getName(), "g");
    EXPECT_EQ(back->getId(), 0xFDE80001u);
    EXPECT_EQ(back->getWidth(), 2u);
    EXPECT_TRUE(back->isDirty(DAParameterIndex(0, 0), false));
    EXPECT_FALSE(back->isDirty(DAParameterIndex(1, 0), false));
    EXPECT_EQ(back->getValueAsZynValue(DAParameterIndex(0, 0)), ZynValue(1.5f));
    EXPECT_EQ(back->getListeners().size(), 1u);
    EXPECT_TRUE(r.calls.empty());

    // Every type survives its own stream form.
    for (ZynDataType type : { BYTE, UBYTE, WORD, UWORD, LONG, ULONG, FLOAT32, FLOAT64, BLOCK, STRING, LONG64, ULONG64,
                              BIGBLOCK, UNITS, PERCENT, ERROR }) {
        std::unique_ptr<DAParameterBase> first(getTypeFactory(type)->createDAParameter());
        first->setValueFromString("7", DAParameterIndex(0, 0));
        VersionStream s(12);
        first->serialize(s);
        std::unique_ptr<DAParameterBase> second(getTypeFactory(type)->createDAParameter());
        second->deserialize(s);
        EXPECT_EQ(second->getValueAsZynValue(DAParameterIndex(0, 0)),
                  first->getValueAsZynValue(DAParameterIndex(0, 0)))
            << type;
        EXPECT_EQ(second->getZynDataType(), type);
    }

    VersionStream element(12);
    p.serializeValue(element, DAParameterIndex(0, 0));
    EXPECT_EQ(element.bytes(), (std::vector<unsigned char> { 6, 0x3F, 0xC0, 0, 0 }));
    VersionStream wrongType(12, { 7, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0 });
    EXPECT_THROW(p.deserializeValue(wrongType, DAParameterIndex(1, 0)), ZynValueTypeException);
    EXPECT_FALSE(p.isDirty(DAParameterIndex(1, 0), false));
    p.addListener(&r);
    VersionStream low(12, { 6, 0xC2, 0xC8, 0, 0 });
    p.deserializeValue(low, DAParameterIndex(1, 0));
    EXPECT_EQ(p.getValue(DAParameterIndex(1, 0)), -10.0f);
    EXPECT_TRUE(p.isDirty(DAParameterIndex(1, 0), false));
    EXPECT_EQ(r.calls, (std::vector<Recorder::Call> { { 1, 0, true } }));
}

TEST(DAParameterStream, DisagreeingCountsAreRejected)
{
    // The last byte of each count in the fixture: element count 12, width 16, height 20,
    // dirty-bit count 24, value count 58.
    struct Case {
        const char* what;
        size_t offset;
        unsigned char byte;
    } cases[] = {
        { "element count", 12, 3 }, { "width", 16, 1 }, { "height", 20, 2 }, { "width 0", 16, 0 },
        { "dirty bits", 24, 3 },   { "values", 58, 1 }, { "values", 58, 3 },
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = floatParameterBytes();
        bytes[c.offset] = c.byte;
        VersionStream s(12, bytes);
        DAParameter<float> p = parameter(1, 1, 0.0f, 1.0f, 0.5f);
        EXPECT_THROW(p.deserialize(s), ZynStreamReadException) << c.what;
        EXPECT_EQ(p.getName(), "p") << c.what;
        EXPECT_EQ(p.getElementCount(), 1u);
        EXPECT_EQ(p.getValue(DAParameterIndex(0, 0)), 0.5f);
    }

    // A huge consistent shape is refused before anything is allocated.
    std::vector<unsigned char> huge { 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0, 0 };
    VersionStream s(12, huge);
    DAParameter<float> p;
    EXPECT_THROW(p.deserialize(s), ZynStreamReadException);

    // A cut stream throws the stream's exception.
    std::vector<unsigned char> cut = floatParameterBytes();
    cut.resize(cut.size() - 2);
    VersionStream c(12, cut);
    EXPECT_THROW(p.deserialize(c), ZynStreamReadException);
}

TEST(DAParameterDefinitions, CreateAndStream)
{
    DAParameterDefinition<signed char> def(0x00050002, "Trim", 0x10, 0, 3, "w", "", 1, -5, 5, 5);
    std::unique_ptr<DAParameterBase> p(def.createParameter());
    EXPECT_EQ(p->getWidth(), 1u);
    EXPECT_EQ(p->getHeight(), 3u);
    EXPECT_EQ(p->getPortType(), 1u);
    EXPECT_TRUE(p->isInPort());
    for (unsigned int row = 0; row < 3; ++row) {
        EXPECT_EQ(p->getValueAsZynValue(DAParameterIndex(0, row)), ZynValue(static_cast<signed char>(5)));
        EXPECT_FALSE(p->isDirty(DAParameterIndex(0, row), false));
    }

    DAParameterDefinition<unsigned int> fourWide(1, "F", 0, 4, 0, "", "", 0, 0, 10, 7);
    std::unique_ptr<DAParameterBase> q(fourWide.createParameter());
    EXPECT_EQ(q->getElementCount(), 4u);
    EXPECT_EQ(q->getValueAsDouble(DAParameterIndex(3, 0)), 7.0);

    VersionStream s(12);
    def.serialize(s);
    std::vector<unsigned char> expected { 0, 5, 0, 2, 0, 0, 0, 4, 'T', 'r', 'i', 'm', 0, 0, 0, 0, 0, 0, 0, 3,
                                          0, 0, 0, 0x10, 0, 0, 0, 1, 'w', 0, 0, 0, 0, 0, 0, 0, 1, 0xFB, 5, 5 };
    EXPECT_EQ(s.bytes(), expected);
    std::unique_ptr<DAParameterDefinitionBase> back(getTypeFactory(BYTE)->createDAParameterDefinition());
    back->deserialize(s);
    VersionStream again(12);
    back->serialize(again);
    EXPECT_EQ(again.bytes(), expected);

    // A definition whose shape is beyond the element bound is refused.
    std::vector<unsigned char> huge = expected;
    huge[13] = 1;
    huge[17] = 1;
    huge[19] = 0;
    VersionStream h(12, huge);
    std::unique_ptr<DAParameterDefinitionBase> big(getTypeFactory(BYTE)->createDAParameterDefinition());
    EXPECT_THROW(big->deserialize(h), ZynStreamReadException);
}

TEST(DAParameterDefinitions, ElementBytesAreBoundedBeforeAnyElementExists)
{
    // 1024 x 1024 elements are within the element bound, but not with a 100-byte Block
    // default copied into each.
    const ZynBlock block(ByteString(100, 7));
    EXPECT_THROW((DAParameterDefinition<ZynBlock>(1, "B", 0, 1024, 1024, "", "", 0, ZynBlock(), block, block)),
                 VornException);
    EXPECT_THROW(parameter<ZynBlock>(1024, 1024, ZynBlock(), block, block), VornException);
    DAParameterDefinition<ZynBlock> fits(1, "B", 0, 1024, 16, "", "", 0, ZynBlock(), block, block);
    EXPECT_EQ(fits.getElementBytes(), sizeof(ZynBlock) + 100);
    std::unique_ptr<DAParameterBase> made(fits.createParameter());
    EXPECT_THROW(made->setSize(1024, 1024), VornException);
    EXPECT_EQ(made->getElementCount(), 1024u * 16);
    // A plain number's elements are its size alone: a whole 1024 x 1024 fits.
    DAParameterDefinition<double> numbers(2, "D", 0, 1024, 1024, "", "", 0, 0.0, 1.0, 0.5);
    EXPECT_EQ(numbers.getElementBytes(), sizeof(double));

    // The same from a parameter definition's stream form: refused after the default is read.
    VersionStream out(12);
    DAParameterDefinition<ZynBlock> small(1, "B", 0, 1, 1, "", "", 0, ZynBlock(), block, block);
    small.serialize(out);
    std::vector<unsigned char> form = out.bytes();
    ASSERT_EQ(form[12], 1);
    form[11] = 4;  // width 1024
    form[12] = 0;
    form[15] = 4;  // height 1024
    form[16] = 0;
    VersionStream in(12, form);
    std::unique_ptr<DAParameterDefinitionBase> back(getTypeFactory(BLOCK)->createDAParameterDefinition());
    try {
        back->deserialize(in);
        ADD_FAILURE() << "no exception";
    } catch (const VornException& e) {
        EXPECT_EQ(std::string("Parameter definition 1 'B': ") + std::to_string((sizeof(ZynBlock) + 100) << 20)
                      + " bytes of elements, more than 33554432",
                  e.what());
    }
}

TEST(DAParameterLookup, TypedLookupsCheckIdTypeAndIndex)
{
    DeviceAbstractionInterface block(22, "Block");
    DeviceAbstraction da(4, "Amp", block, nullptr);
    da.addParameter(new DAParameter<float>(1, "gain", 0, 0, 2, 1, "", "", -10.0f, 10.0f, 1.5f));
    da.addParameter(new DAParameter<unsigned char>(2, "mute", 0, 0, 1, 1, "", "", 0, 1, 1));
    da.addParameter(new DAParameter<ZynString>(3, "label", 0, 0, 1, 1, "", "", "", "", "Main"));
    da.addParameter(new DAParameter<long long>(4, "count", 0, 0, 1, 3, "", "", -5, 5000000000LL, 4000000000LL));
    da.getParameter<float>(1).setValue(-2.5f, DAParameterIndex(1, 0));

    EXPECT_EQ(da.getParameter<float>(1).getName(), "gain");
    EXPECT_EQ(da.getParameterValue<float>(1, DAParameterIndex(0, 0)), 1.5f);
    EXPECT_EQ(da.getParameterValue<float>(1, DAParameterIndex(1, 0)), -2.5f);
    EXPECT_EQ(da.getParameterValue<unsigned char>(2, DAParameterIndex()), 1);
    EXPECT_EQ(da.getParameterValue<ZynString>(3, DAParameterIndex()), "Main");
    EXPECT_EQ(da.getParameterValue<long long>(4, DAParameterIndex(0, 2)), 4000000000LL);

    EXPECT_THROW(da.getParameter<float>(9), BadDAParameterException);
    EXPECT_THROW(da.getParameterValue<unsigned char>(9, DAParameterIndex()), BadDAParameterException);
    for (auto lookup : std::vector<std::function<void()>> {
             [&] { da.getParameter<double>(1); },
             [&] { da.getParameter<signed char>(2); },
             [&] { da.getParameterValue<float>(3, DAParameterIndex()); },
             [&] { da.getParameterValue<unsigned long long>(4, DAParameterIndex()); },
         }) {
        try {
            lookup();
            ADD_FAILURE() << "a lookup of the wrong type passed";
        } catch (const BadDAParameterTypeException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Incorrect control type. Control ID = ", 0), 0u) << e.what();
        }
    }
    EXPECT_THROW(da.getParameterValue<float>(1, DAParameterIndex(2, 0)), BadDAParameterIndexException);
    EXPECT_THROW(da.getParameterValue<long long>(4, DAParameterIndex(0, 3)), BadDAParameterIndexException);
}
