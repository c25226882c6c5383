// The Pelmor law classes: raw-linear normalised form and steps, the gain, logarithmic
// and linear codings, the unsigned and ratio range checks, and the text forms.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "app/controllaws/PelmorControlLaws.h"

using namespace Vorn;

namespace {

const int kFullMin = -2147483647;
const int kFullMax = 2147483647;

PelmorControlLaw plainLaw(OutValue<int> minOut = OutValue<int>(), OutValue<int> maxOut = OutValue<int>())
{
    return PelmorControlLaw(noUnits, kFullMin, kFullMax, minOut, maxOut);
}

const ControlLawStringFormat lawFormat; // carries the flag for the law's own format

} // namespace

TEST(PelmorControlLaw, ShowsTwoDecimalsByDefault)
{
    const PelmorScalarControlLaw dB(dBFormatter, kFullMin, kFullMax, OutValue<int>(), OutValue<int>());
    EXPECT_EQ(2, dB.getFormat().precision);
    EXPECT_EQ("-1.23dB", dB.toString(-12340, kFullMin, kFullMax, false, false, lawFormat));
}

TEST(PelmorControlLaw, NormalisedFormIsLinearOverRawValues)
{
    const PelmorControlLaw law = plainLaw();
    EXPECT_DOUBLE_EQ(0.5, law.toNormalized(5, 0, 10));
    EXPECT_DOUBLE_EQ(0.0, law.toNormalized(7, 7, 7));
    EXPECT_DOUBLE_EQ(1.5, law.toNormalized(15, 0, 10)); // not clamped

    const PelmorControlLaw outs = plainLaw(OutValue<int>(-99, "off"), OutValue<int>(3, "max"));
    EXPECT_DOUBLE_EQ(0.0, outs.toNormalized(-99, -1000, 1000));
    EXPECT_DOUBLE_EQ(1.0, outs.toNormalized(3, -1000, 1000)); // out value inside the range
    EXPECT_EQ(-99, outs.fromNormalized(0.0, 0, 10, 5));
    EXPECT_EQ(3, outs.fromNormalized(1.0, 0, 10, 5));

    const struct {
        double normalized;
        int lo, hi, expected;
    } cases[] = {
        {0.5, 0, 3, 2},       // 1.5 + 0.5
        {0.4, -3, 0, -1},     // -1.8 + 0.5 truncated toward zero
        {1.5, 0, 10, 10},     // clamped first
        {-2.0, 0, 10, 0},
        {1.0, kFullMin, kFullMax, kFullMax},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, law.fromNormalized(c.normalized, c.lo, c.hi, 0)) << c.normalized << " " << c.lo;
    // The caller's range is first narrowed to the law's.
    const PelmorControlLaw narrow(noUnits, 0, 100, OutValue<int>(), OutValue<int>());
    EXPECT_DOUBLE_EQ(0.5, narrow.toNormalized(50, -100, 1000));
}

TEST(PelmorControlLaw, StepsRawUnitsOnSmallRangesAndFiftiethsOnLarge)
{
    const PelmorControlLaw law = plainLaw();
    const struct {
        int lo, hi, value, steps, expected;
    } cases[] = {
        {0, 10, 9, 5, 10},     // 14, range-checked to 10
        {0, 10, 3, -1, 2},
        {0, 1000, 0, 1, 20},   // a fiftieth of the range
        {0, 1000, 500, -2, 460},
        {0, 1000, 990, 3, 1000},
        // The span of the full range does not fit 31 bits and counts as negative: raw
        // steps, with no signed overflow at the ends.
        {kFullMin, kFullMax, 0, 1, 1},
        {kFullMin, kFullMax, kFullMax, 1, kFullMax},
        {kFullMin, kFullMax, kFullMax, INT_MAX, kFullMax},
        {kFullMin, kFullMax, kFullMin, INT_MIN, kFullMin},
        {kFullMin, kFullMax, INT_MIN, -1, kFullMin},
    };
    for (const auto& c : cases) {
        int value = c.value;
        law.step(c.steps, c.lo, c.hi, false, false, value);
        EXPECT_EQ(c.expected, value) << c.lo << ".." << c.hi << " from " << c.value << " by " << c.steps;
    }
}

TEST(PelmorDelayControlLaw, StepsOneSampleWhateverTheRange)
{
    const PelmorDelayControlLaw delay;
    int value = 10;
    delay.step(3, 0, kFullMax, false, false, value);
    EXPECT_EQ(13, value);
    value = kFullMax - 1;
    delay.step(INT_MAX, 0, kFullMax, false, false, value);
    EXPECT_EQ(kFullMax, value);
    EXPECT_DOUBLE_EQ(0.001, delay.toUnits(96));
    EXPECT_EQ("1ms", delay.toString(96, 0, kFullMax, false, false, lawFormat));
}

TEST(PelmorGainControlLaw, CodesTenThousandthsAboveMinusTenAndDecadesBelow)
{
    const PelmorGainControlLaw gain(OutValue<int>(-280617, "-inf"), OutValue<int>());
    EXPECT_EQ(-800000, gain.getMin());
    EXPECT_EQ(300000, gain.getMax());
    EXPECT_EQ("dB", gain.getUnitsFormatter().format(UnitsFormatter::NORMAL, false));

    const struct {
        int raw;
        double dB;
    } toUnits[] = {{300000, 30.0}, {-100000, -10.0}, {-300000, -100.0}, {-800000, -10 * std::pow(10, 3.5)}};
    for (const auto& c : toUnits)
        EXPECT_NEAR(c.dB, gain.toUnits(c.raw), 1e-9 * std::fabs(c.dB)) << c.raw;
    EXPECT_NEAR(-80.0, gain.toUnits(-280617), 1e-3);

    const struct {
        double dB;
        int raw;
    } fromUnits[] = {{20.0, 200000}, {-6.5, -65000}, {-10.0, -100000}, {-80.0, -280617}, {-100.0, -300000},
                     {1e300, kFullMax}, {-INFINITY, INT_MIN}, {NAN, 0}};
    for (const auto& c : fromUnits)
        EXPECT_EQ(c.raw, gain.fromUnits(c.dB)) << c.dB;

    const double marks[] = {20, 10, -50, -30, -10, -20, -40, -60, -70};
    ASSERT_EQ(9u, gain.getSuggestedScaleMarks().size());
    for (std::size_t i = 0; i < 9; ++i) {
        const ZynValue& mark = gain.getSuggestedScaleMarks()[i];
        ASSERT_EQ(gain.getZynDataType(), mark.getZynDataType());
        EXPECT_EQ(gain.fromUnits(marks[i]), mark.get<int>()) << marks[i];
    }
    EXPECT_EQ(200000, gain.getSuggestedScaleMarks()[0].get<int>());
    EXPECT_EQ(-239794, gain.getSuggestedScaleMarks()[2].get<int>()); // -50 dB, logarithmic branch
}

TEST(PelmorGainControlLaw, NormalisedFormIgnoresOutValuesAndDoesNotClamp)
{
    const PelmorGainControlLaw gain(OutValue<int>(-280617, "-inf"), OutValue<int>());
    EXPECT_EQ(-280617, gain.fromNormalized(0.0, -800000, 300000, 0));
    EXPECT_EQ(-250000, gain.fromNormalized(0.5, -800000, 300000, 0));
    EXPECT_EQ(102, gain.fromNormalized(1.02, 0, 100, 0));
    EXPECT_EQ(kFullMax, gain.fromNormalized(1e12, 0, 100, 0));
    EXPECT_DOUBLE_EQ(0.0, gain.toNormalized(-900000, -800000, 300000));
    EXPECT_DOUBLE_EQ(1.0, gain.toNormalized(400000, -800000, 300000));
    EXPECT_DOUBLE_EQ(0.0, gain.toNormalized(5, 5, 5));

    // The unclamped form also carries large steps past the range without overflow.
    int value = 0;
    gain.step(INT_MAX, 0, 1000, false, false, value);
    EXPECT_EQ(kFullMax, value);
}

TEST(PelmorLogControlLaws, CodeMillionthsOfADecade)
{
    const PelmorLogControlLaw hz(hzFormatter, kFullMin, kFullMax, OutValue<int>(), OutValue<int>());
    EXPECT_EQ(static_cast<int>(std::log10(20.0) * 1e6), hz.fromUnits(20.0));
    EXPECT_DOUBLE_EQ(1000.0, hz.toUnits(3000000));
    EXPECT_EQ(INT_MIN, hz.fromUnits(0.0));
    EXPECT_EQ(INT_MIN, hz.fromUnits(-5.0));
    EXPECT_EQ(INT_MIN, hz.fromUnits(NAN));
    EXPECT_EQ(kFullMax, hz.fromUnits(INFINITY));
    EXPECT_EQ("1kHz", hz.toString(3000000, kFullMin, kFullMax, false, false, lawFormat));

    const PelmorSpeedControlLaw speed;
    EXPECT_EQ(3000000, speed.fromUnits(1.0));
    EXPECT_EQ(0, speed.fromUnits(0.001));
    EXPECT_DOUBLE_EQ(0.001, speed.toUnits(0));
    EXPECT_EQ(INT_MIN, speed.fromUnits(0.0));
    const PelmorSpeedControlLaw narrow(0, 5000000);
    EXPECT_EQ(5000000, narrow.getMax());
}

TEST(PelmorLinearLaws, ScaleRawValuesIntoUnits)
{
    const PelmorScalarControlLaw scalar(dBFormatter, kFullMin, kFullMax, OutValue<int>(), OutValue<int>());
    const PelmorPercentControlLaw percent;
    const PelmorLevelPerSecControlLaw levelPerSec;
    const PelmorTempControlLaw temp;
    const PelmorInputGainControlLaw inputGain;
    EXPECT_DOUBLE_EQ(15.0, scalar.toUnits(150000));
    EXPECT_EQ(1, scalar.fromUnits(0.00005)); // half rounded away from zero
    EXPECT_EQ(-1, scalar.fromUnits(-0.00005));
    EXPECT_DOUBLE_EQ(25.5, percent.toUnits(2550));
    EXPECT_EQ("25.5%", percent.toString(2550, kFullMin, kFullMax, false, false, lawFormat));
    EXPECT_EQ("-1.5dB/s", levelPerSec.toString(-150, kFullMin, kFullMax, false, false, lawFormat));
    EXPECT_DOUBLE_EQ(21.25, temp.toUnits(2125));
    EXPECT_DOUBLE_EQ(18.0, inputGain.toUnits(3));
    EXPECT_EQ(0, inputGain.getMin());
    // Units beyond what the raw coding holds saturate.
    EXPECT_EQ(kFullMax, scalar.fromUnits(1e9));
    EXPECT_EQ(kFullMax, scalar.fromString("1e30 dB"));
}

TEST(PelmorRatioControlLaw, MovesOnlyValuesBeyondTwentyToOne)
{
    const PelmorRatioControlLaw ratio;
    EXPECT_EQ(200000, ratio.getMax());
    ASSERT_TRUE(ratio.hasMaxOut());
    EXPECT_EQ(200001, ratio.getMaxOut().value);
    EXPECT_EQ("inf", ratio.getMaxOut().text);

    const struct {
        int value;
        bool useMaxOut;
        int expected;
        bool changed;
    } cases[] = {
        {250000, true, 200001, true}, {200001, true, 200001, false}, {200000, true, 200000, false},
        {250000, false, 200000, true}, {10000, true, 10000, false},  {kFullMin, true, kFullMin, false},
    };
    for (const auto& c : cases) {
        int v = c.value;
        EXPECT_EQ(c.changed, ratio.rangeCheckValue(kFullMin, 200000, false, c.useMaxOut, v)) << c.value;
        EXPECT_EQ(c.expected, v) << c.value;
    }
    EXPECT_EQ("20:1", ratio.toString(200000, kFullMin, 200000, false, false, lawFormat));
}

TEST(PelmorUnsignedControlLaw, ReadsRawValuesAsUnsigned)
{
    const PelmorUnsignedControlLaw u;
    EXPECT_EQ(0, u.getMin());
    EXPECT_EQ(-1, u.getMax()); // 4294967295 in the signed field
    EXPECT_DOUBLE_EQ(4294967295.0, u.toUnits(-1));
    EXPECT_EQ("4294967295", u.toString(-1, 0, -1, false, false, lawFormat));
    EXPECT_EQ(-1, u.fromString("4294967295"));
    EXPECT_EQ(123, u.fromString("123"));

    int v = static_cast<int>(0x80000000u);
    EXPECT_TRUE(u.rangeCheckValue(0, 100, false, false, v));
    EXPECT_EQ(100, v);

    const struct {
        double units;
        int raw;
    } fromUnits[] = {{7.9, 7}, {4294967295.0, -1}, {-3.0, 0}, {1e20, -1}, {NAN, 0}};
    for (const auto& c : fromUnits)
        EXPECT_EQ(c.raw, u.fromUnits(c.units)) << c.units;

    EXPECT_DOUBLE_EQ(0.5, u.toNormalized(50, 0, 100));
    EXPECT_EQ(2147483647, u.fromNormalized(0.5, 0, -1, 0));

    // Over the whole unsigned range steps are raw, and stop at the ends of the range.
    const struct {
        int value, steps, expected;
    } steps[] = {
        {0x7FFFFFFF, 1, static_cast<int>(0x80000000u)},
        {-1, 1, -1},
        {0, -1, 0},
        {-2, INT_MAX, -1},
    };
    for (const auto& c : steps) {
        int value = c.value;
        u.step(c.steps, 0, -1, false, false, value);
        EXPECT_EQ(c.expected, value) << c.value << " by " << c.steps;
    }
}

TEST(PelmorPanControlLaw, ShowsShareOfLeftOrRight)
{
    const PelmorPanControlLaw pan;
    EXPECT_EQ(0, pan.getMin());
    EXPECT_EQ(10000, pan.getMax());
    const struct {
        int value;
        bool useMinOut, useMaxOut;
        const char* text;
    } cases[] = {
        {0, true, false, "Left"}, {0, false, false, "100L"},   {2500, false, false, "50L"},
        {5000, true, true, "Centre"}, {7500, false, false, "50R"}, {10000, false, true, "Right"},
        {9999, false, false, "99.98R"}, {10000, false, false, "100R"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, pan.toString(c.value, 0, 10000, c.useMinOut, c.useMaxOut, lawFormat)) << c.value;

    // A caller's format is used unless it asks for the law's own.
    ControlLawStringFormat oneDecimal;
    oneDecimal.flags = 0;
    oneDecimal.precision = 1;
    EXPECT_EQ("50.0L", pan.toString(2500, 0, 10000, false, false, oneDecimal));
}

TEST(PelmorPanControlLaw, ReadsSidesCentreAndFractions)
{
    const PelmorPanControlLaw pan;
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"L", 0},      {"Left", 0},      {"30L", 3500},  {"30R", 6500}, {"R", 9999},   {"Right", 9999},
        {"100R", 9999}, {"C", 5000},     {"Centre", 5000}, {"0.25", 2500}, {"-0.1", 0}, {"L30", 5000},
        {"left", 5000}, {"200L", 0},     {"1e300", 9999}, {"", 0},      {"1e300R", 9999}, {"-1e300R", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, pan.fromString(c.text)) << '"' << c.text << '"';
}

TEST(PelmorTextLaws, ClockTimeSpanAddressAndHex)
{
    const PelmorRealTimeClockControlLaw clock;
    EXPECT_EQ("Thursday, January 01, 1970 00:00:00", clock.toString(0, 0, -1, false, false, lawFormat));
    EXPECT_EQ("Sunday, February 07, 2106 06:28:15", clock.toString(-1, 0, -1, false, false, lawFormat));
    EXPECT_EQ(86400, clock.fromString("86400"));
    EXPECT_EQ(0, clock.fromString("Thursday, January 01, 1970 00:00:00"));

    const PelmorTimeSpanControlLaw span;
    const struct {
        int value;
        const char* text;
    } spans[] = {{0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "01:00:00"}, {3723, "01:02:03"},
                 {360000, "100:00:00"}, {-1, "1193046:28:15"}};
    for (const auto& c : spans)
        EXPECT_EQ(c.text, span.toString(c.value, 0, -1, false, false, lawFormat)) << c.value;
    const struct {
        const char* text;
        int value;
    } spanTexts[] = {{"1:00:00", 3600}, {"10:5", 605}, {"1:02:03", 3723}, {"2:30", 150}, {"90", 90},
                     {"x", 0},          {"-5:00", 0},  {"2000000:0:0", -1}, {"99999999999", 2147483647}};
    for (const auto& c : spanTexts)
        EXPECT_EQ(c.value, span.fromString(c.text)) << c.text;

    const PelmorIPAddressControlLaw ip;
    const struct {
        const char* text;
        unsigned int value;
        const char* shown;
    } addresses[] = {{"192.168.1.20", 0xC0A80114u, "192.168.1.20"},
                     {"10.0.0", 0x0A000000u, "10.0.0.0"},
                     {"300.1.1.1", 0x2C010101u, "44.1.1.1"},
                     {"", 0u, "0.0.0.0"},
                     {"1.2.3.4.5", 0x01020304u, "1.2.3.4"}};
    for (const auto& c : addresses) {
        const int v = ip.fromString(c.text);
        EXPECT_EQ(c.value, static_cast<unsigned int>(v)) << c.text;
        EXPECT_EQ(c.shown, ip.toString(v, 0, -1, false, false, lawFormat)) << c.text;
    }

    const PelmorHexControlLaw hex0(0);
    const PelmorHexControlLaw hex8(8);
    EXPECT_EQ("0x0000001f", hex8.toString(31, 0, -1, false, false, lawFormat));
    EXPECT_EQ("0x1f", hex0.toString(31, 0, -1, false, false, lawFormat));
    EXPECT_EQ("0xffffffff", hex8.toString(-1, 0, -1, false, false, lawFormat));
    EXPECT_EQ("0x0", hex0.toString(0, 0, -1, false, false, lawFormat));
    for (const char* text : {"0x1f", "0X1F", "1f"})
        EXPECT_EQ(31, hex8.fromString(text)) << text;
    EXPECT_EQ(0, hex8.fromString("0x"));
    EXPECT_EQ(0, hex8.fromString("zz"));
}
