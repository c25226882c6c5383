// Value mapping of the typed law: range check, units, normalised fractions, steps,
// the linear mapping, and the base's enums, marks and out values.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"

using Vorn::ControlLaw;
using Vorn::ControlLawBase;
using Vorn::OutValue;
using Vorn::ZynValue;

namespace {

template <typename T>
ControlLaw<T> law(T min, T max, OutValue<T> minOut = OutValue<T>(), OutValue<T> maxOut = OutValue<T>())
{
    return ControlLaw<T>(Vorn::noUnits, min, max, minOut, maxOut);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(ControlLawBase, FreshLawEnumsMarksAndOutValues)
{
    ControlLaw<int> l = law<int>(0, 100);
    EXPECT_FALSE(l.areEnumsSet());
    EXPECT_TRUE(l.getEnums().empty());
    EXPECT_TRUE(l.getSuggestedScaleMarks().empty());
    EXPECT_EQ(1.0, l.getScale());
    EXPECT_EQ(0.0, l.getOffset());
    EXPECT_FALSE(l.hasMinOut());
    EXPECT_FALSE(l.hasMaxOut());
    EXPECT_EQ(".6fZU[A]", l.getFormat().toString());

    l.setEnums({});
    EXPECT_TRUE(l.areEnumsSet());
    EXPECT_TRUE(l.getEnums().empty());
    l.addEnum("Off");
    ASSERT_EQ(1u, l.getEnums().size());
    EXPECT_EQ("Off", l.getEnums()[0]);

    l.addSuggestedScaleMarks({ZynValue(1), ZynValue(2)});
    l.addSuggestedScaleMarks({ZynValue(3)});
    ASSERT_EQ(3u, l.getSuggestedScaleMarks().size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i + 1, l.getSuggestedScaleMarks()[i].get<int>());

    OutValue<int> out(-1, "-inf");
    OutValue<int> copy(out);
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(-1, copy.value);
    EXPECT_EQ("-inf", copy.text);
    EXPECT_FALSE(OutValue<Vorn::ZynString>().enabled);
    EXPECT_EQ("", OutValue<Vorn::ZynString>().value);
}

TEST(ControlLawBase, RangeCheckNormalizedClampsAndMapsNaNToZero)
{
    const double cases[][2] = {{-0.5, 0.0}, {1.5, 1.0}, {0.25, 0.25}, {0.0, 0.0}, {1.0, 1.0},
                               {NaN, 0.0},  {Inf, 1.0}, {-Inf, 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], ControlLawBase::rangeCheckNormalized(c[0])) << c[0];
}

TEST(ControlLaw, RangeCheckWithAndWithoutOutValues)
{
    struct Case {
        bool hasOut;
        bool useMinOut;
        int in;
        int out;
        bool changed;
    };
    const Case cases[] = {
        {false, false, 150, 100, true}, {false, false, 50, 50, false}, {false, false, 0, 0, false},
        {false, false, -3, 0, true},    {true, true, 0, -1, true},     {true, true, -1, -1, false},
        {true, true, -7, -1, true},     {true, false, -7, 0, true},    {false, true, -7, 0, true},
    };
    for (const Case& c : cases) {
        ControlLaw<int> l = law<int>(0, 100, c.hasOut ? OutValue<int>(-1, "-inf") : OutValue<int>());
        int v = c.in;
        EXPECT_EQ(c.changed, l.rangeCheckValue(0, 100, c.useMinOut, false, v)) << c.in;
        EXPECT_EQ(c.out, v) << c.in;
    }

    // Max out value, and the max test winning on an inverted range.
    ControlLaw<int> both = law<int>(0, 100, OutValue<int>(-1, "lo"), OutValue<int>(101, "hi"));
    int v = 100;
    EXPECT_TRUE(both.rangeCheckValue(0, 100, true, true, v));
    EXPECT_EQ(101, v);
    v = 50;
    EXPECT_TRUE(both.rangeCheckValue(60, 40, false, false, v));
    EXPECT_EQ(40, v);
}

TEST(ControlLaw, RangeCheckLeavesPlainTypesAndNaNAlone)
{
    ControlLaw<long long> l64 = law<long long>(0, 100);
    long long big = 1000000000000000LL;
    EXPECT_FALSE(l64.rangeCheckValue(0, 100, false, false, big));
    EXPECT_EQ(1000000000000000LL, big);

    ControlLaw<Vorn::ZynString> ls = law<Vorn::ZynString>("a", "b");
    Vorn::ZynString s("zzz");
    EXPECT_FALSE(ls.rangeCheckValue("a", "b", false, false, s));
    EXPECT_EQ("zzz", s);

    ControlLaw<float> lf = law<float>(0, 1);
    float n = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(lf.rangeCheckValue(0, 1, false, false, n));
    EXPECT_TRUE(std::isnan(n));

    ControlLaw<Vorn::ZynUnits> lu = law(Vorn::ZynUnits(-10), Vorn::ZynUnits(10));
    Vorn::ZynUnits u(12.5);
    EXPECT_TRUE(lu.rangeCheckValue(Vorn::ZynUnits(-10), Vorn::ZynUnits(10), false, false, u));
    EXPECT_EQ(10.0, u.value);
}

TEST(ControlLaw, Normalisation)
{
    ControlLaw<int> l = law<int>(0, 100);
    struct Case {
        int value, lo, hi;
        double fraction;
    };
    const Case cases[] = {
        {5, 0, 10, 0.5}, {7, 7, 7, 0.0}, {20, 0, 10, 2.0}, {50, -100, 200, 0.5}, {-5, 0, 10, -0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.fraction, l.toNormalized(c.value, c.lo, c.hi)) << c.value << " " << c.lo << ".." << c.hi;

    // Out values sit at the ends of the travel even when they lie inside the range.
    ControlLaw<int> outs = law<int>(0, 100, OutValue<int>(30, "lo"), OutValue<int>(60, "hi"));
    EXPECT_EQ(0.0, outs.toNormalized(30, 0, 100));
    EXPECT_EQ(1.0, outs.toNormalized(60, 0, 100));
    ControlLaw<int> same = law<int>(0, 100, OutValue<int>(5, "a"), OutValue<int>(5, "b"));
    EXPECT_EQ(0.0, same.toNormalized(5, 0, 100));

    const int d = 42;
    EXPECT_EQ(3, l.fromNormalized(0.25, 0, 10, d));
    EXPECT_EQ(-8, law<int>(-10, 0).fromNormalized(0.25, -10, 0, d));
    EXPECT_EQ(0, l.fromNormalized(-0.5, 0, 10, d));
    EXPECT_EQ(10, l.fromNormalized(1.5, 0, 10, d));
    EXPECT_EQ(0, l.fromNormalized(NaN, 0, 10, d));
    EXPECT_EQ(30, outs.fromNormalized(0.0, 40, 50, d));
    EXPECT_EQ(60, outs.fromNormalized(1.0, 40, 50, d));
    EXPECT_EQ(0, l.fromNormalized(0.0, -20, 50, d));
    EXPECT_EQ(100, l.fromNormalized(1.0, 0, 500, d));

    // Types that are not numerical normalise to 0 and give the fallback back.
    EXPECT_EQ(0.0, law<long long>(0, 100).toNormalized(50, 0, 100));
    EXPECT_EQ(42, law<long long>(0, 100).fromNormalized(0.5, 0, 100, 42));
    EXPECT_EQ("fb", law<Vorn::ZynString>("", "").fromNormalized(0.5, "", "", "fb"));
    EXPECT_EQ(0.0, law<Vorn::ZynString>("", "").toNormalized("x", "", ""));
}

TEST(ControlLaw, NormalisedValuesAreNeverNaN)
{
    ControlLaw<double> wide = law<double>(-1.7e308, 1.7e308);
    // The ends are further apart than a double can hold.
    EXPECT_DOUBLE_EQ(0.5, wide.toNormalized(0.0, -1.7e308, 1.7e308));
    EXPECT_DOUBLE_EQ(0.0, wide.fromNormalized(0.5, -1.7e308, 1.7e308, 1.0));
    EXPECT_DOUBLE_EQ(1.7e308, wide.fromNormalized(1.0, -1.7e308, 1.7e308, 1.0));

    ControlLaw<float> lf = law<float>(0, 10);
    EXPECT_EQ(0.0, lf.toNormalized(std::numeric_limits<float>::quiet_NaN(), 0, 10));
    EXPECT_EQ(1.0, law<double>(0, Inf).toNormalized(Inf, 0, 1));
    EXPECT_EQ(0.0, law<double>(-Inf, 0).toNormalized(-Inf, -1, 0));
}

TEST(ControlLaw, UnitsAndSteps)
{
    ControlLaw<int> l = law<int>(-10, 10);
    EXPECT_EQ(3, l.fromUnits(2.5));
    EXPECT_EQ(-3, l.fromUnits(-2.5));
    EXPECT_EQ(-10, l.fromUnits(-11));
    EXPECT_EQ(10, l.fromUnits(1e300));
    EXPECT_EQ(Vorn::ZynError(2), law(Vorn::ZynError(0), Vorn::ZynError(10)).fromUnits(2.9));

    ControlLaw<int> outs = law<int>(0, 10, OutValue<int>(-1, "lo"), OutValue<int>(11, "hi"));
    EXPECT_EQ(0, outs.fromUnits(-5));
    EXPECT_EQ(10, outs.fromUnits(50));

    int v = 5;
    l.step(1, -10, 10, false, false, v);
    EXPECT_EQ(6, v);
    v = 10;
    l.step(1, -10, 10, false, false, v);
    EXPECT_EQ(10, v);
    float f = 1.5f;
    law<float>(0, 10).step(1, 0, 10, false, false, f);
    EXPECT_EQ(2.5f, f);
    ControlLaw<int> half = law<int>(0, 100);
    half.setLinearMappingMC(0.5, 0.0);
    v = 10;
    half.step(1, 0, 100, false, false, v);
    EXPECT_EQ(12, v);

    EXPECT_EQ(5.0, l.toUnits(ZynValue(5)));
    EXPECT_EQ(0.0, l.toUnits(ZynValue(5.0f)));
    EXPECT_EQ(7.0, l.toUnits(7));
}

TEST(ControlLaw, NaNAndOutOfRangeUnitsNeverReachAnIntegerConversion)
{
    // NaN units are read as 0 units.
    EXPECT_EQ(0, law<int>(-10, 10).fromUnits(NaN));
    EXPECT_EQ(5, law<int>(5, 10).fromUnits(NaN));
    EXPECT_EQ(0.0f, law<float>(-1, 1).fromUnits(NaN));

    // The top of a 64-bit range is 2^63 (2^64) as a double, one past what the type
    // holds: it saturates instead of overflowing.
    ControlLaw<long long> l64 = law<long long>(std::numeric_limits<long long>::lowest(),
                                               std::numeric_limits<long long>::max());
    EXPECT_EQ(std::numeric_limits<long long>::max(), l64.fromUnits(l64.getMaxUnits()));
    EXPECT_EQ(std::numeric_limits<long long>::lowest(), l64.fromUnits(l64.getMinUnits()));
    ControlLaw<unsigned long long> u64 = law<unsigned long long>(0, std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(std::numeric_limits<unsigned long long>::max(), u64.fromUnits(u64.getMaxUnits()));
    long long big = std::numeric_limits<long long>::max();
    l64.step(1, 0, 0, false, false, big);
    EXPECT_EQ(std::numeric_limits<long long>::max(), big);

    // A scale of 0 has nothing to divide by: the law's min.
    ControlLaw<int> flat = law<int>(3, 9);
    flat.setLinearMapping(4.0, 4.0);
    EXPECT_EQ(0.0, flat.getScale());
    EXPECT_EQ(3, flat.fromUnits(4.0));
}

TEST(ControlLaw, LinearMappingMovesTheUnitBounds)
{
    ControlLaw<int> l = law<int>(0, 100);
    l.setLinearMapping(-10, 10);
    EXPECT_DOUBLE_EQ(0.2, l.getScale());
    EXPECT_DOUBLE_EQ(-10.0, l.getOffset());
    EXPECT_DOUBLE_EQ(0.0, l.toUnits(50));
    EXPECT_DOUBLE_EQ(10.0, l.toUnits(100));
    EXPECT_DOUBLE_EQ(-10.0, l.getMinUnits());
    EXPECT_DOUBLE_EQ(10.0, l.getMaxUnits());
    // fromUnits clamps in units: 10 units is max, -10 units is min, 5 units is raw 75.
    EXPECT_EQ(100, l.fromUnits(10));
    EXPECT_EQ(100, l.fromUnits(60));
    EXPECT_EQ(0, l.fromUnits(-10));
    EXPECT_EQ(75, l.fromUnits(5));
    EXPECT_EQ(50, l.fromNormalized(0.5, 0, 100, 0));

    // Per cent of a 32-bit range: raw 0..10000 reads 0..100.
    ControlLaw<int> percent = law<int>(0, 10000);
    percent.setLinearMappingMC(0.01, 0.0);
    EXPECT_DOUBLE_EQ(100.0, percent.getMaxUnits());
    EXPECT_EQ(10000, percent.fromUnits(100));
    EXPECT_EQ(10000, percent.fromUnits(5000));
    EXPECT_EQ(2550, percent.fromUnits(25.5));

    // A mapping that runs downwards.
    ControlLaw<int> down = law<int>(0, 10);
    down.setLinearMapping(5, -5);
    EXPECT_EQ(0, down.fromUnits(9));
    EXPECT_EQ(10, down.fromUnits(-9));
    EXPECT_EQ(5, down.fromUnits(0));

    // Equal ends, strings and non-finite numbers keep a usable mapping.
    ControlLaw<int> point = law<int>(7, 7);
    point.setLinearMapping(1, 2);
    EXPECT_EQ(1.0, point.getScale());
    EXPECT_EQ(0.0, point.getOffset());
    ControlLaw<Vorn::ZynString> text = law<Vorn::ZynString>("a", "b");
    text.setLinearMapping(1, 2);
    EXPECT_EQ(1.0, text.getScale());
    l.setLinearMappingMC(NaN, 1.0);
    l.setLinearMapping(0, Inf);
    EXPECT_DOUBLE_EQ(0.2, l.getScale());
    EXPECT_DOUBLE_EQ(-10.0, l.getOffset());
}

TEST(ControlLaw, StringAndBlockLaws)
{
    ControlLaw<Vorn::ZynString> l = law<Vorn::ZynString>("lo", "hi");
    Vorn::ZynString s("x");
    l.step(1, "", "", false, false, s);
    EXPECT_EQ("hi", s);
    l.step(-1, "", "", false, false, s);
    EXPECT_EQ("lo", s);
    l.step(0, "", "", false, false, s);
    EXPECT_EQ("", s);
    EXPECT_EQ(0.0, l.toUnits(Vorn::ZynString("12")));

    ControlLaw<Vorn::ZynBlock> b = law(Vorn::ZynBlock(), Vorn::ZynBlock());
    EXPECT_EQ(Vorn::BLOCK, b.getZynDataType());
    EXPECT_EQ(Vorn::BLOCK, b.getMinAsZynValue().getZynDataType());
    EXPECT_TRUE(b.fromUnits(0.0).empty());
}

TEST(ControlLaw, TypedValues)
{
    ControlLaw<unsigned short> l = law<unsigned short>(1, 9);
    EXPECT_EQ(Vorn::UWORD, l.getZynDataType());
    EXPECT_EQ(1, l.getMinAsZynValue().get<unsigned short>());
    EXPECT_EQ(9, l.getMaxAsZynValue().get<unsigned short>());
    EXPECT_EQ(4, l.getZynValueFromUnits(3.5).get<unsigned short>());
    EXPECT_EQ(9, l.getZynValueFromString("12").get<unsigned short>());
    EXPECT_EQ(Vorn::ERROR, law(Vorn::ZynError(0), Vorn::ZynError(0)).getZynDataType());
    EXPECT_EQ(Vorn::UNITS, law(Vorn::ZynUnits(0), Vorn::ZynUnits(0)).getZynDataType());
}
