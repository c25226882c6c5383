#include "FakeOwner.h"

#include "framework/controllaw/StandardFormatters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Vorn;
using namespace typedtest;

namespace {

std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}

TEST(SVSet, WritePermissionIsCheckedFirst)
{
    Bench<float> b(0.0f, 10.0f, 1.0f);
    SV<float>& sv = b.make();
    b.owner.grants[5] = SV_READ_PERMISSION;
    b.owner.grants[6] = SV_WRITE_PERMISSION;

    EXPECT_EQ(messageOf([&] { sv.setValue(4.0f, user(5), true); }), "Security exception : user cannot set sv");
    EXPECT_EQ(sv.peekStoredValue(), 1.0f);
    EXPECT_TRUE(b.owner.events.empty());

    sv.setValue(4.0f, user(6), true);
    EXPECT_EQ(sv.peekStoredValue(), 4.0f);
    sv.setValue(5.0f, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 5.0f);
    ASSERT_EQ(b.owner.changes.size(), 2u);
    EXPECT_EQ(b.owner.changes[0].userId, 6);
    EXPECT_EQ(b.owner.changes[1].userId, 1);
}

TEST(SVSet, EnabledGateNotifyAndSensor)
{
    Bench<int> b(0, 100, 0);
    SV<int>& sv = b.make();

    // Disabled while validation is on: nothing at all.
    sv.clearInstanceFlags(SVBase::ENABLED, Admin);
    b.owner.clear();
    sv.setValue(7, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 0);
    EXPECT_TRUE(b.owner.events.empty());

    // Validation off: a disabled state variable takes the value, without validation.
    b.owner.validation = false;
    sv.setValue(7, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 7);
    EXPECT_EQ(b.owner.events, (std::vector<std::string> { "change" }));

    // notify false: no validation, no report, but the range check still applies.
    b.owner.validation = true;
    sv.setInstanceFlags(SVBase::ENABLED, Admin);
    b.owner.clear();
    sv.setValue(500, Admin, false);
    EXPECT_EQ(sv.peekStoredValue(), 100);
    EXPECT_TRUE(b.owner.events.empty());

    // The same value again reports once, changed false.
    sv.setValue(100, Admin, true);
    EXPECT_EQ(b.owner.events, (std::vector<std::string> { "validate", "change" }));
    EXPECT_FALSE(b.owner.changes.back().changed);

    // A sensor is reported but not validated.
    Bench<int> s(0, 100, 0, 0x10000 | SVBase::SENSOR);
    SV<int>& sensor = s.make();
    s.owner.clear();
    sensor.setValue(3, Admin, true);
    EXPECT_EQ(s.owner.events, (std::vector<std::string> { "change" }));
    EXPECT_TRUE(s.owner.changes.back().changed);
}

TEST(SVSet, ValidationRewritesBeforeTheRangeCheck)
{
    Bench<int> b(0, 10, 0);
    SV<int>& sv = b.make();
    b.owner.validator = [](SVBase&, ZynValue& v) { v.getRef<int>() *= 10; };
    sv.setValue(3, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 10);

    // A validator that leaves another type behind: nothing is stored.
    b.owner.validator = [](SVBase&, ZynValue& v) { v = ZynValue(2.0); };
    EXPECT_THROW(sv.setValue(4, Admin, true), ZynValueTypeException);
    EXPECT_EQ(sv.peekStoredValue(), 10);
    // Through the typed-value entry it names the state variable.
    EXPECT_EQ(messageOf([&] { sv.setValueFromZynValue(ZynValue(4), Admin, true); }),
              "SV type missmatch. SV id = 12");

    // A validator that throws leaves the value.
    b.owner.validator = [](SVBase&, ZynValue&) { throw VornException("refused"); };
    EXPECT_THROW(sv.setValue(5, Admin, true), VornException);
    EXPECT_EQ(sv.peekStoredValue(), 10);
}

TEST(SVSet, ChangedFlagByType)
{
    Bench<float> f(0.0f, 10.0f, 0.0f);
    SV<float>& fsv = f.make();
    float nan = std::numeric_limits<float>::quiet_NaN();
    fsv.setValue(nan, Admin, true);
    fsv.setValue(nan, Admin, true);
    ASSERT_EQ(f.owner.changes.size(), 2u);
    EXPECT_TRUE(f.owner.changes[1].changed) << "an unordered pair counts as changed";
    EXPECT_FALSE(fsv.valueIsDefault());

    Bench<ZynString> s("", "", "");
    SV<ZynString>& ssv = s.make();
    EXPECT_TRUE(ssv.valueIsDefault());
    ssv.setValue("abc", Admin, true);
    ssv.setValue("abc", Admin, true);
    ssv.setValue("abd", Admin, true);
    ssv.setValue("abdd", Admin, true);
    ASSERT_EQ(s.owner.changes.size(), 4u);
    EXPECT_TRUE(s.owner.changes[0].changed);
    EXPECT_FALSE(s.owner.changes[1].changed);
    EXPECT_TRUE(s.owner.changes[2].changed);
    EXPECT_TRUE(s.owner.changes[3].changed);
}

TEST(SVSet, RangeCheckAndOutValues)
{
    ControlLaw<float> law(noUnits, 0.0f, 10.0f, OutValue<float>(-100.0f, "-inf"), OutValue<float>());
    Bench<float> b(0.0f, 10.0f, 5.0f, 0x10000, SVBase::ENABLED | SVBase::USE_MIN_OUT);
    b.definition.setControlLaw(&law);
    SV<float>& sv = b.make();

    sv.setValue(12.0f, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 10.0f);
    EXPECT_TRUE(b.owner.changes.back().changed);
    sv.setValue(-1.0f, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), -100.0f);
    sv.setValue(3.0f, Admin, true);
    sv.setValue(0.0f, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), -100.0f) << "the minimum itself becomes the min-out value";
    EXPECT_TRUE(sv.isMinOut());
    EXPECT_FALSE(sv.isMaxOut());
    EXPECT_EQ(sv.getMinOut(), -100.0f);
    EXPECT_EQ(sv.getMaxOut(), 10.0f);

    // Without min-out in the instance flags the minimum is stored, yet the out test
    // ignores the flag.
    sv.clearInstanceFlags(SVBase::USE_MIN_OUT, Admin);
    sv.setValue(-1.0f, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 0.0f);
    EXPECT_FALSE(sv.isMinOut());

    // The non-numerical types keep values outside their range.
    Bench<long long> l(0, 10, 0);
    l.make().setValue(1000, Admin, true);
    EXPECT_EQ(l.svs[0]->peekStoredValue(), 1000);
    Bench<ZynBlock> k { ZynBlock(), ZynBlock(), ZynBlock() };
    ZynBlock bytes;
    bytes.push_back(9);
    k.make().setValue(bytes, Admin, true);
    EXPECT_EQ(k.svs[0]->peekStoredValue(), bytes);
}

TEST(SVSet, PeekAndPoke)
{
    Bench<int> b(0, 10, 5);
    SV<int>& sv = b.make();
    b.owner.grants[5] = SV_WRITE_PERMISSION;
    b.owner.clear();

    int v = 50;
    sv.peekSetValue(v, Admin);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(sv.peekStoredValue(), 5);
    EXPECT_EQ(b.owner.events, (std::vector<std::string> { "validate" }));

    v = 50;
    sv.peekSetValue(v, user(5));
    EXPECT_EQ(v, 50) << "no read permission: the value comes back as given";

    ZynValue other(50.0);
    EXPECT_THROW(sv.peekSetValueFromZynValue(other, Admin), BadSVTypeException);
    ZynValue own(50);
    sv.peekSetValueFromZynValue(own, Admin);
    EXPECT_EQ(own.get<int>(), 10);

    b.owner.clear();
    sv.pokeValue(Admin);
    EXPECT_TRUE(b.owner.events.empty());

    // Lowering the maximum below the value moves it, reported as the administrator.
    sv.setMax(3);
    EXPECT_EQ(sv.peekStoredValue(), 3);
    ASSERT_EQ(b.owner.changes.size(), 1u);
    EXPECT_TRUE(b.owner.changes[0].changed);
    EXPECT_EQ(b.owner.changes[0].userId, 1);

    // A refusing validation makes setMax throw, the new bound stays.
    b.owner.validator = [](SVBase&, ZynValue&) { throw VornException("no"); };
    EXPECT_THROW(sv.setMax(2), VornException);
    EXPECT_EQ(sv.getMax(), 2);
    EXPECT_EQ(sv.peekStoredValue(), 3);
}

TEST(SVSet, FromTypedValues)
{
    Bench<float> b(0.0f, 10.0f, 0.0f);
    SV<float>& sv = b.make();
    sv.setValueFromZynValue(ZynValue(ZynPercent(50.0)), Admin, true);
    EXPECT_FLOAT_EQ(sv.peekStoredValue(), 5.0f);
    sv.setValueFromZynValue(ZynValue(ZynUnits(7.0)), Admin, true);
    EXPECT_FLOAT_EQ(sv.peekStoredValue(), 7.0f);
    sv.setValueFromZynValue(ZynValue(3), Admin, true);
    EXPECT_FLOAT_EQ(sv.peekStoredValue(), 3.0f);
    sv.setValueFromZynValue(ZynValue(0.1234567), Admin, true);
    EXPECT_FLOAT_EQ(sv.peekStoredValue(), 0.123457f) << "FLOAT64 travels as six-decimal text";
    std::vector<ZynString> names { "Off", "On" };
    sv.setEnums(names);
    sv.setValueFromZynValue(ZynValue(ZynString("On")), Admin, true);
    EXPECT_FLOAT_EQ(sv.peekStoredValue(), 1.0f);

    Bench<ZynPercent> p(ZynPercent(0), ZynPercent(100), ZynPercent(0));
    p.make().setValueFromZynValue(ZynValue(ZynPercent(50.0)), Admin, true);
    EXPECT_EQ(p.svs[0]->peekStoredValue().value, 50.0);
    Bench<ZynUnits> u(ZynUnits(-100), ZynUnits(100), ZynUnits(0));
    u.make().setValueFromZynValue(ZynValue(ZynUnits(-42.5)), Admin, true);
    EXPECT_EQ(u.svs[0]->peekStoredValue().value, -42.5);
    Bench<ZynString> s("", "", "");
    s.make().setValueFromZynValue(ZynValue(17), Admin, true);
    EXPECT_EQ(s.svs[0]->peekStoredValue(), "17");

    // A refusal passes unchanged.
    b.owner.grants[5] = SV_READ_PERMISSION;
    EXPECT_THROW(sv.setValueFromZynValue(ZynValue(1.0f), user(5), true), SecurityException);
}

TEST(SVSet, UnitsNormalisedTextAndSteps)
{
    Bench<int> b(0, 10, 5);
    SV<int>& sv = b.make();
    b.owner.clear();
    sv.bumpValueFromUnits(2.0, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 7);
    EXPECT_EQ(b.owner.events, (std::vector<std::string> { "read", "validate", "change" }));
    b.owner.clear();
    sv.bumpValueFromUnits(2.0, Admin, false);
    EXPECT_TRUE(b.owner.events.empty());
    for (int i = 0; i < 5; ++i)
        sv.bumpValueFromUnits(3.0, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 10);

    sv.setValueFromNormalized(1.5, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 10);
    sv.setValueFromNormalized(-0.2, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 0);
    sv.setValueFromNormalized(0.5, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 5);
    sv.bumpValueFromNormalized(0.2, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 7);

    b.owner.clear();
    sv.bumpValueFromSteps(0, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 7);
    ASSERT_EQ(b.owner.changes.size(), 1u);
    EXPECT_FALSE(b.owner.changes[0].changed);
    sv.bumpValueFromSteps(-2, Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 5);
    sv.bumpValueFromString("3", Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 8);

    // Write without read: sets and step bumps work, the other bumps are refused.
    b.owner.grants[6] = SV_WRITE_PERMISSION;
    sv.setValueFromUnits(1.0, user(6), true);
    sv.setValueFromString("2", user(6), true);
    sv.setValueFromNormalized(0.3, user(6), true);
    sv.bumpValueFromSteps(1, user(6), true);
    EXPECT_EQ(sv.peekStoredValue(), 4);
    for (auto bump : std::vector<std::function<void()>> {
             [&] { sv.bumpValueFromUnits(1.0, user(6), true); },
             [&] { sv.bumpValueFromNormalized(0.1, user(6), true); },
             [&] { sv.bumpValueFromString("1", user(6), true); } })
        EXPECT_EQ(messageOf(bump), "Security exception : user cannot read sv");
    EXPECT_EQ(sv.peekStoredValue(), 4);

    // Normalised positions leave the non-numerical types alone.
    Bench<long long> l(0, 10, 3);
    SV<long long>& lsv = l.make();
    lsv.setValueFromNormalized(0.9, Admin, true);
    EXPECT_EQ(lsv.peekStoredValue(), 3);
    EXPECT_FALSE(l.owner.changes.back().changed);
}

TEST(SVSet, EnumerationNamesMatchExactlyAndOnlyForNumericalTypes)
{
    Bench<int> b(0, 10, 0);
    SV<int>& sv = b.make();
    std::vector<ZynString> names { "Off", "On", "On" };
    sv.setEnums(names);
    sv.setValueFromString("On", Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 1) << "the lower index wins";
    sv.setValueFromString("on", Admin, true);
    EXPECT_EQ(sv.peekStoredValue(), 0) << "not a name: parsed by the law";
    EXPECT_EQ(sv.getZynValueFromString("On"), sv.getZynValueFromUnits(1.0));
    EXPECT_EQ(sv.getZynValueFromString(" On"), ZynValue(0));

    Bench<long long> l(0, 10, 0);
    SV<long long>& lsv = l.make();
    lsv.setEnums(names);
    lsv.setValueFromString("On", Admin, true);
    EXPECT_EQ(lsv.peekStoredValue(), 0);
    lsv.setValue(1, Admin, true);
    EXPECT_EQ(lsv.getValueAsString(Admin, ControlLawStringFormat(), false), "1");
}

TEST(SVRead, PermissionReportAndConversions)
{
    Bench<int> b(0, 10, 4);
    SV<int>& sv = b.make();
    b.owner.grants[5] = SV_WRITE_PERMISSION;
    std::vector<std::function<void()>> reads {
        [&] { sv.getValue(user(5), true); },
        [&] { sv.getValueAsUnits(user(5), true); },
        [&] { sv.getValueAsNormalized(user(5), true); },
        [&] { sv.getValueAsZynValue(user(5), true); },
        [&] { sv.getValueAsString(user(5), ControlLawStringFormat(), true); },
    };
    for (auto& read : reads)
        EXPECT_EQ(messageOf(read), "Security exception : user cannot read sv");
    EXPECT_TRUE(b.owner.events.empty());

    EXPECT_EQ(sv.getValue(Admin, false), 4);
    EXPECT_TRUE(b.owner.events.empty());
    EXPECT_EQ(sv.getValueAsZynValue(Admin, true), ZynValue(4));
    EXPECT_EQ(b.owner.count("read"), 1u);
    EXPECT_DOUBLE_EQ(sv.getValueAsNormalized(Admin, false), 0.4);

    // Supplied values of another type give neutral answers.
    EXPECT_EQ(sv.getUnitsFromZynValue(ZynValue(2.0f)), 0.0);
    EXPECT_EQ(sv.getNormalizedFromZynValue(ZynValue(2.0f)), 0.0);
    EXPECT_EQ(sv.getStringFromZynValue(ZynValue(2.0f), ControlLawStringFormat()), "");
    EXPECT_DOUBLE_EQ(sv.getNormalizedFromZynValue(ZynValue(5)), 0.5);
    EXPECT_EQ(sv.getZynValueFromNormalized(0.3), ZynValue(3));

    Bench<ZynBlock> k { ZynBlock(), ZynBlock(), ZynBlock() };
    SV<ZynBlock>& ksv = k.make();
    EXPECT_EQ(ksv.getValueAsNormalized(Admin, false), 0.0);
    EXPECT_EQ(ksv.getZynValueFromNormalized(0.7), ZynValue(ZynBlock()));
    EXPECT_EQ(ksv.getStringFromZynValue(ZynValue(3), ControlLawStringFormat()), "");
}

TEST(SVRead, EnumerationText)
{
    Bench<int> b(0, 10, 0);
    SV<int>& sv = b.make();
    std::vector<ZynString> names { "Off", "On" };
    sv.setEnums(names);
    sv.setValue(1, Admin, false);
    b.owner.clear();
    EXPECT_EQ(sv.getValueAsString(Admin, ControlLawStringFormat(), true), "On");
    EXPECT_EQ(b.owner.count("read"), 2u) << "the enumerated read reads twice";
    sv.setValue(2, Admin, false);
    EXPECT_EQ(sv.getValueAsString(Admin, ControlLawStringFormat(), false), "2");
    EXPECT_EQ(sv.getStringFromZynValue(ZynValue(0), ControlLawStringFormat()), "Off");
    EXPECT_EQ(sv.getStringFromZynValue(ZynValue(5), ControlLawStringFormat()), "5");

    // Negative and non-finite numbers name nothing.
    Bench<float> f(-1000.0f, 1000.0f, 0.0f);
    SV<float>& fsv = f.make();
    fsv.setEnums(names);
    for (float v : { -0.5f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                     -std::numeric_limits<float>::infinity() }) {
        ZynString text = fsv.getStringFromZynValue(ZynValue(v), ControlLawStringFormat());
        EXPECT_NE(text, "Off") << v;
        EXPECT_NE(text, "On") << v;
    }
    fsv.setValue(-0.5f, Admin, false);
    EXPECT_NE(fsv.getValueAsString(Admin, ControlLawStringFormat(), false), "Off");
    fsv.setValue(1.9f, Admin, false);
    EXPECT_EQ(fsv.getValueAsString(Admin, ControlLawStringFormat(), false), "On");
}

TEST(SVOverrides, DefinitionUntilTheInstanceChangesItsOwn)
{
    Bench<int> b(0, 10, 4);
    std::vector<ZynString> defNames { "A", "B" };
    b.definition.setEnums(defNames);
    SV<int>& first = b.make(12);
    SV<int>& second = b.make(13);
    EXPECT_FALSE(first.hasOverride());
    b.definition.setMin(1);
    EXPECT_EQ(first.getMin(), 1) << "no override: the definition shows";

    first.setMax(8);
    EXPECT_EQ(first.getMax(), 8);
    EXPECT_EQ(second.getMax(), 10);
    b.definition.setMin(2);
    EXPECT_EQ(first.getMin(), 1) << "the override copied the definition when it was made";
    EXPECT_EQ(first.getEnums(), defNames);
    EXPECT_EQ(first.getOverride(), first.getOverride());

    b.owner.clear();
    first.setDefault(9);
    EXPECT_EQ(first.getDefault(), 9);
    EXPECT_EQ(first.peekStoredValue(), 4);
    EXPECT_TRUE(b.owner.events.empty());
    EXPECT_FALSE(first.valueIsDefault());

    std::vector<ZynString> same = defNames;
    second.setEnums(same);
    EXPECT_FALSE(second.hasOverride());
    for (std::vector<ZynString> other :
         { std::vector<ZynString> { "B", "A" }, std::vector<ZynString> { "a", "B" }, std::vector<ZynString> {} }) {
        SV<int>& sv = b.make(20);
        sv.setEnums(other);
        EXPECT_TRUE(sv.hasOverride());
        EXPECT_EQ(sv.getEnums(), other);
    }
}

TEST(SVAccessors, NameFlagsAndProperties)
{
    Bench<int> b(0, 10, 0, 0x10000 | 0x10);
    SV<int>& unnamed = b.make();
    EXPECT_EQ(unnamed.getName(), "Gain");
    SV<int>& named = *static_cast<SV<int>*>(b.definition.createSV(14, "", ""));
    b.svs.emplace_back(&named);
    EXPECT_EQ(named.getName(), "");
    EXPECT_TRUE(unnamed.isEvent());
    b.owner.flagXor = 0x10;
    EXPECT_FALSE(unnamed.isEvent()) << "the owner adjusts the flags";
    b.definition.addProperty("Colour", ZynValue(3));
    EXPECT_EQ(unnamed.getProperty("Colour", ZynValue(0)), ZynValue(3));
    EXPECT_EQ(unnamed.getProperty("Size", ZynValue(0)), ZynValue(0));
}

TEST(SVAttributes, ReadTable)
{
    Bench<ZynUnits> b(ZynUnits(-5), ZynUnits(5), ZynUnits(1), 0x30012, 7);
    SV<ZynUnits>& sv = b.make();
    struct Case {
        unsigned short id;
        ZynValue expected;
    } cases[] = {
        { 0, ZynValue(static_cast<unsigned char>(125)) },
        { 1, ZynValue(ZynString("Gain")) },
        { 2, ZynValue(ZynUnits(-5)) },
        { 3, ZynValue(ZynUnits(5)) },
        { 4, ZynValue(static_cast<unsigned short>(0)) },
        { 5, ZynValue(static_cast<unsigned short>(0x0012)) },
        { 6, ZynValue(ZynUnits(1)) },
        { 7, ZynValue(static_cast<unsigned char>(0)) },
        { 10, ZynValue(static_cast<unsigned char>(0)) },
        { 0xFFFF, ZynValue(static_cast<unsigned short>(7)) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sv.getAttributeAsZynValue(c.id), c.expected) << c.id;
    for (unsigned short id : { 8, 9, 11 })
        EXPECT_EQ(messageOf([&] { sv.getAttributeAsZynValue(id); }),
                  "Attribute not found. Attrib id = " + std::to_string(id));
    EXPECT_EQ(sv.getAttributeAsZynValue(ZynString("Max")), ZynValue(ZynUnits(5)));
    EXPECT_THROW(sv.getAttributeAsZynValue(ZynString("max")), BadAttributeException);
}

TEST(SVAttributes, WritesReportAcceptedOnesOnly)
{
    Bench<float> b(0.0f, 10.0f, 5.0f);
    SV<float>& sv = b.make();
    b.owner.clear();

    sv.setAttributeFromZynValue(2, ZynValue(1.0), Admin);
    EXPECT_TRUE(b.owner.attributeChanges.empty()) << "FLOAT64 on a FLOAT32 minimum is ignored";
    sv.setAttributeFromZynValue(2, ZynValue(1.0f), Admin);
    sv.setAttributeFromZynValue(2, ZynValue(1.0f), Admin);
    EXPECT_EQ(sv.getMin(), 1.0f);
    sv.setAttributeFromZynValue(1, ZynValue(static_cast<unsigned short>(3)), Admin);
    sv.setAttributeFromZynValue(1, ZynValue(ZynString("")), Admin);
    EXPECT_EQ(sv.getAttributeAsZynValue(1), ZynValue(ZynString("")));
    sv.setAttributeFromZynValue(10, ZynValue(static_cast<unsigned char>(200)), Admin);
    EXPECT_EQ(sv.getAttributeAsZynValue(10), ZynValue(static_cast<unsigned char>(200)));
    for (unsigned short id : { 4, 5, 7, 8, 9 })
        sv.setAttributeFromZynValue(id, ZynValue(static_cast<unsigned short>(3)), Admin);
    EXPECT_THROW(sv.setAttributeFromZynValue(0, ZynValue(static_cast<unsigned char>(1)), Admin),
                 BadAttributeException);
    EXPECT_THROW(sv.setAttributeFromZynValue(12, ZynValue(static_cast<unsigned char>(1)), Admin),
                 BadAttributeException);
    sv.setAttributeFromZynValue(0xFFFF, ZynValue(static_cast<unsigned short>(0)), Admin);
    EXPECT_FALSE(sv.isEnabled());
    std::vector<std::pair<unsigned short, unsigned short>> expected { { 2, 1 }, { 2, 1 }, { 1, 1 }, { 10, 1 },
                                                                      { 0xFFFF, 1 } };
    EXPECT_EQ(b.owner.attributeChanges, expected);

    // By name, "Default" also sets the value; by id only the default.
    sv.setAttributeFromZynValue(0xFFFF, ZynValue(static_cast<unsigned short>(1)), Admin);
    sv.setAttributeFromZynValue(6, ZynValue(7.0f), Admin);
    EXPECT_EQ(sv.peekStoredValue(), 5.0f);
    sv.setAttributeFromZynValue(ZynString("Default"), ZynValue(8.0f), Admin);
    EXPECT_EQ(sv.getDefault(), 8.0f);
    EXPECT_EQ(sv.peekStoredValue(), 8.0f);
}

TEST(SVAttributes, WritesNeedTheSetPermission)
{
    Bench<int> b(0, 10, 5);
    SV<int>& sv = b.make();
    b.owner.grants[5] = SV_READ_PERMISSION;
    b.owner.grants[6] = SV_WRITE_PERMISSION;
    b.owner.clear();
    std::vector<std::pair<unsigned short, ZynValue>> writes {
        { 1, ZynValue(ZynString("x")) }, { 2, ZynValue(1) }, { 3, ZynValue(9) }, { 6, ZynValue(2) },
        { 10, ZynValue(static_cast<unsigned char>(1)) }, { 0xFFFF, ZynValue(static_cast<unsigned short>(0)) },
    };
    for (const auto& w : writes)
        EXPECT_EQ(messageOf([&] { sv.setAttributeFromZynValue(w.first, w.second, user(5)); }),
                  "Security exception : user cannot set sv")
            << w.first;
    EXPECT_THROW(sv.setEnabled(false, user(5)), SecurityException);
    EXPECT_TRUE(sv.isEnabled());
    EXPECT_EQ(sv.getMin(), 0);
    EXPECT_FALSE(sv.hasOverride());
    EXPECT_TRUE(b.owner.attributeChanges.empty());

    sv.setAttributeFromZynValue(3, ZynValue(9), user(6));
    EXPECT_EQ(sv.getMax(), 9);
    sv.setEnabled(false, user(6));
    EXPECT_FALSE(sv.isEnabled());
}

TEST(SVOwner, MissingOwnerThrowsInsteadOfDereferencing)
{
    SVDefinition<int> definition(3, 0, "Lonely", "", 0x10000 | 0x10, 1, 0, 10, 20);
    testing::internal::CaptureStdout();
    std::unique_ptr<SVBase> base(definition.createSV(3));
    SV<int>& sv = static_cast<SV<int>&>(*base);
    EXPECT_EQ(sv.peekStoredValue(), 10) << "the first store range-checks";
    EXPECT_TRUE(sv.isEvent()) << "flags come from the definition";
    EXPECT_THROW(sv.setValue(1, Admin, true), ParentPoNotSetException);
    EXPECT_THROW(sv.getValue(Admin, false), ParentPoNotSetException);
    EXPECT_THROW(sv.setAttributeFromZynValue(2, ZynValue(1), Admin), ParentPoNotSetException);
    EXPECT_THROW(sv.setEnabled(false, Admin), ParentPoNotSetException);
    EXPECT_THROW(sv.setInstanceFlags(SVBase::USE_MAX_OUT, Admin), ParentPoNotSetException);
    EXPECT_THROW(sv.startSensorRead(), ParentPoNotSetException);
    EXPECT_THROW(sv.getLocalSVAddress(), ParentPoNotSetException);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("OwnerNotSetException"), std::string::npos);
    EXPECT_EQ(sv.peekStoredValue(), 10);
}

TEST(SVStream, RecordBytes)
{
    Bench<float> b(-10.0f, 10.0f, 0.0f, 0x10000, 7);
    SV<float>& sv = b.make();
    sv.setValue(1.5f, Admin, false);
    std::vector<unsigned char> head { 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    std::vector<unsigned char> expected = head;
    expected.insert(expected.end(), { 0x3F, 0xC0, 0, 0, 0 });
    VersionStream plain(12);
    sv.serialize(plain);
    EXPECT_EQ(plain.bytes(), expected);

    sv.setMin(0.0f);
    expected.back() = 1;
    expected.insert(expected.end(), { 0, 0, 0, 0, 0x41, 0x20, 0, 0, 0, 0, 0, 0 });
    VersionStream withOverride(12);
    sv.serialize(withOverride);
    EXPECT_EQ(withOverride.bytes(), expected);

    // Read back into a fresh state variable: the streamed range, the definition's names,
    // no report.
    SV<float>& copy = b.make(13);
    b.owner.clear();
    copy.deserialize(withOverride);
    EXPECT_EQ(copy.peekStoredValue(), 1.5f);
    EXPECT_EQ(copy.getMin(), 0.0f);
    EXPECT_EQ(copy.getMax(), 10.0f);
    EXPECT_TRUE(b.owner.events.empty());
    EXPECT_EQ(withOverride.unread(), 0u);

    // A named state variable with an alias.
    SV<float>& named = *static_cast<SV<float>*>(b.definition.createSV(14, "N", "A"));
    b.svs.emplace_back(&named);
    VersionStream n(12);
    named.serialize(n);
    std::vector<unsigned char> namedHead { 1, 0, 0, 0, 1, 'N', 1, 0, 0, 0, 1, 'A', 0, 7 };
    EXPECT_TRUE(std::equal(namedHead.begin(), namedHead.end(), n.bytes().begin()));
}

TEST(SVStream, VersionGatesAndFlagBytes)
{
    Bench<int> b(0, 10, 0, 0x10000, 1);
    std::vector<unsigned char> head { 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4 };
    std::vector<unsigned char> value { 0, 0, 0, 50 };
    std::vector<unsigned char> over { 0xFF, 0, 0, 0, 1, 0, 0, 0, 60, 0, 0, 0, 2 };

    struct Case {
        unsigned int version;
        bool withWords;
        size_t left;
        bool overridden;
    } cases[] = {
        { 12, true, 0, true },
        { 10, true, 0, true },
        { 9, true, 13, false },
        { 1, false, 13, false },
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes { 0, 0, 0, 3 };
        if (c.withWords)
            bytes = head;
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.insert(bytes.end(), over.begin(), over.end());
        VersionStream s(c.version, bytes);
        SV<int>& sv = b.make();
        b.owner.clear();
        sv.deserialize(s);
        EXPECT_EQ(sv.peekStoredValue(), 50) << "stored outside the range, version " << c.version;
        EXPECT_EQ(sv.getInstanceFlags(), 3);
        EXPECT_EQ(s.unread(), c.left) << c.version;
        EXPECT_EQ(sv.hasOverride(), c.overridden) << c.version;
        if (c.overridden) {
            EXPECT_EQ(sv.getMax(), 60);
        }
        EXPECT_TRUE(b.owner.events.empty());
    }

    // A zero flag leaves an existing override as it is.
    SV<int>& sv = b.make();
    sv.setDefault(7);
    std::vector<unsigned char> bytes = head;
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
    VersionStream s(12, bytes);
    sv.deserialize(s);
    EXPECT_EQ(sv.getDefault(), 7);

    // A cut stream throws the stream's exception.
    VersionStream cut(12, { 0, 0, 0 });
    EXPECT_THROW(b.make().deserialize(cut), ZynStreamReadException);
}

TEST(SVStream, ValueRecord)
{
    Bench<unsigned char> b(0, 100, 0);
    SV<unsigned char>& sv = b.make();
    sv.setValue(42, Admin, false);
    b.owner.grants[5] = 0;
    VersionStream out(12);
    sv.serializeValue(out);
    EXPECT_EQ(out.bytes(), (std::vector<unsigned char> { 1, 42 }));

    VersionStream wrongType(12, { 3, 0, 7 });
    EXPECT_THROW(sv.deserializeValue(wrongType, Admin), ZynValueTypeException);
    EXPECT_EQ(sv.peekStoredValue(), 42);
    EXPECT_EQ(wrongType.unread(), 0u);

    VersionStream refused(12, { 1, 7 });
    EXPECT_THROW(sv.deserializeValue(refused, user(5)), SecurityException);
    b.owner.clear();
    VersionStream good(12, { 1, 200 });
    sv.deserializeValue(good, Admin);
    EXPECT_EQ(sv.peekStoredValue(), 100);
    EXPECT_EQ(b.owner.count("change"), 1u);
}
