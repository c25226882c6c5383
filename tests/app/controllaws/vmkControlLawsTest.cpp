// The vmk laws: banded steps, snapping validators, long-time and delay text forms, and
// the table's rows as a state variable sees them (validation with the law's own range
// and out values, text, parsing).
#include <climits>
#include <cmath>

#include "app/controllaws/vmkControlLaws.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "tests/app/controllaws/RegistryFixture.h"

using namespace Vorn;

namespace {

const ControlLawStringFormat lawFormat;

float stepped(const ControlLaw<float>& law, float value, int n)
{
    law.step(n, law.getMin(), law.getMax(), false, false, value);
    return value;
}

// As a state variable validates with the law's own range and its out values.
float validated(const ControlLaw<float>& law, float value)
{
    law.validateValue(law.getMin(), law.getMax(), true, true, value);
    return value;
}

ZynString shown(const ControlLaw<float>& law, float value)
{
    return law.toString(value, law.getMin(), law.getMax(), true, true, lawFormat);
}

template <typename Validator>
float snapped(const ControlLaw<float>& law, float value)
{
    Validator v;
    v.validate(law, law.getMin(), law.getMax(), false, false, value);
    return value;
}

struct StepCase {
    float from;
    int n;
    float to;
};

void checkSteps(const ControlLaw<float>& law, std::initializer_list<StepCase> cases)
{
    for (const StepCase& c : cases)
        EXPECT_FLOAT_EQ(c.to, stepped(law, c.from, c.n)) << c.from << " by " << c.n;
}

class vmkTableTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        add_vmkControlLaws();
    }
};

} // namespace

TEST(vmkSteps, SizesGrowWithTheValueAndBoundariesFollowTheDirection)
{
    const vmkLogControlLaw<float> frequency(hzFormatter, 20, 20000, OutValue<float>(), OutValue<float>());
    checkSteps(frequency, {{99.9f, 1, 100.0f}, {100, 1, 101}, {100, -1, 99.9f}, {1000, -1, 999}, {10000, 1, 10100},
                           {10000, -1, 9990}, {57.26f, 1, 57.4f}, {98, 30, 110}, {500, 0, 500}});

    const vmkQControlLaw<float> q(noUnits, 0.1f, 16, OutValue<float>(), OutValue<float>());
    checkSteps(q, {{0.2f, 1, 0.204f}, {0.2f, -1, 0.198f}, {10, 1, 10.2f}, {10, -1, 9.92f}});

    const vmkSlopeControlLaw<float> slope(noUnits, 3, 15, OutValue<float>(), OutValue<float>());
    checkSteps(slope, {{4.2f, 1, 4.4f}, {4.2f, -1, 4.05f}, {10.5f, 1, 11.0f}, {10.5f, -1, 10.2f}});

    const vmkRatioControlLaw ratio(ratioFormatter, 1, 100, OutValue<float>(), OutValue<float>(100, "Inf:1"));
    checkSteps(ratio, {{1.9f, 1, 2.0f}, {2.0f, 1, 2.2f}, {2.0f, -1, 1.9f}, {15, 1, 20}, {40, 1, 100}, {100, -1, 40},
                       {60, 1, 100}, {40, -1, 35}, {35, 3, 100}});

    const vmkControlLaw<float> gain(dBFormatter, -200, 200, OutValue<float>(), OutValue<float>());
    checkSteps(gain, {{0, -3, -0.3f}, {1.2f, 2, 1.4f}, {-0.3f, 4, 0.1f}});
}

TEST(vmkSteps, ManyStepsStayFinite)
{
    const vmkQControlLaw<float> q(noUnits, 0.1f, 16, OutValue<float>(), OutValue<float>());
    EXPECT_TRUE(std::isfinite(stepped(q, 1, 100000)));
    const vmkRatioControlLaw ratio(ratioFormatter, 1, 100, OutValue<float>(), OutValue<float>(100, "Inf:1"));
    EXPECT_FLOAT_EQ(100, stepped(ratio, 1, INT_MAX / 1000));
}

TEST(vmkLongTimeControlLaw, StepsOnceValidatesAndShowsMinutes)
{
    const vmkLongTimeControlLaw time;
    EXPECT_EQ(1, time.getFormat().precision);
    checkSteps(time, {{59, 1, 60}, {60, 1, 65}, {60, -1, 59}, {300, 1, 360}, {300, -1, 295}, {10, 5, 11},
                      {10, INT_MIN, 9}, {10, 0, 10}});

    const struct {
        float in, out;
    } validation[] = {{59.6f, 60}, {61, 60}, {301, 300}, {329, 300}, {331, 360}, {12.4f, 12}, {-3, 0}};
    for (const auto& c : validation) {
        float v = c.in;
        EXPECT_EQ(c.in != c.out, time.validateValue(0, 3.4e38f, false, false, v)) << c.in;
        EXPECT_FLOAT_EQ(c.out, v) << c.in;
    }

    const struct {
        float value;
        const char* text;
    } texts[] = {{0, "0s"},          {45, "45s"},     {59.9f, "59s"},       {90, "1m 30s"},       {300, "5m 0s"},
                 {3600, "60m 0s"},   {-5, "0s"},      {NAN, "0s"},          {4294967296.0f, "71582788m 16s"}};
    for (const auto& c : texts)
        EXPECT_EQ(c.text, time.toString(c.value, 0, 3.4e38f, false, false, lawFormat)) << c.value;
    EXPECT_FLOAT_EQ(90, time.fromString("90"));
    EXPECT_FLOAT_EQ(1.5f, time.fromString("1500ms"));
}

TEST(vmkDelayControlLaw, ShowsTimeAndDistance)
{
    const vmkDelayControlLaw delay;
    EXPECT_EQ(0, delay.getMin());
    EXPECT_EQ(70000, delay.getMax());
    const struct {
        float value;
        const char* text;
    } texts[] = {{100, "1ms/1.13ft/0.34m"}, {0, "0ms/0ft/0m"}, {70000, "700ms/788.9ft/240.1m"}};
    for (const auto& c : texts)
        EXPECT_EQ(c.text, delay.toString(c.value, 0, 70000, false, false, lawFormat)) << c.value;

    const struct {
        const char* text;
        float value;
    } parses[] = {{"5ms", 500},         {"1.5 ms", 150},     {"3ft", 266.19343f}, {"3m", 874.63557f},
                  {"0.01", 1000},       {"3 metre", 874.63557f}, {"100us", 10},    {"700ft", 62111.80f}};
    for (const auto& c : parses)
        EXPECT_NEAR(c.value, delay.fromString(c.text), 1e-5 * std::fabs(c.value) + 1e-6) << c.text;

    checkSteps(delay, {{0, 1, 2.0833333f}, {2.0833333f, -1, 0}, {0, 3, 6.25f}});
}

TEST(vmkValidators, SnapToTheirGrids)
{
    const ControlLaw<float> identity(noUnits, 0, 100000, OutValue<float>(), OutValue<float>());
    const struct {
        float in, out;
    } ratio[] = {{1.94f, 1.9f}, {3.33f, 3.4f}, {14.6f, 15}, {22, 20}, {55, 40}, {70, 100}, {40, 40}, {39.9f, 40}};
    for (const auto& c : ratio)
        EXPECT_FLOAT_EQ(c.out, snapped<SnapvmkRatioUnits<float>>(identity, c.in)) << c.in;

    const struct {
        float in, out;
    } frequency[] = {{57.26f, 57.3f}, {999.6f, 1000}, {1234, 1230}, {15678, 15700}, {100.4f, 100}};
    for (const auto& c : frequency)
        EXPECT_FLOAT_EQ(c.out, snapped<SnapvmkFrequencyUnits<float>>(identity, c.in)) << c.in;

    const struct {
        float in, out;
    } q[] = {{0.1991f, 0.2f}, {0.203f, 0.204f}, {0.71f, 0.712f}, {1.515f, 1.52f}, {11.05f, 11.0f}};
    for (const auto& c : q)
        EXPECT_FLOAT_EQ(c.out, snapped<SnapvmkQUnits<float>>(identity, c.in)) << c.in;

    EXPECT_FLOAT_EQ(4.3f, snapped<SnapvmkSlopeUnits<float>>(identity, 4.26f));
    EXPECT_FLOAT_EQ(2, snapped<SnapvmkFloatTypeUnits<float>>(identity, 1.5f));
    // Grids work in units and convert back through the law, which clamps to its range.
    EXPECT_FLOAT_EQ(100000, snapped<SnapvmkFrequencyUnits<float>>(identity, 3e9f));
}

TEST_F(vmkTableTest, RegistersThirteenLaws)
{
    EXPECT_EQ(13u, ControlLawFactory::getIDMap().size());
    EXPECT_EQ(13u, ControlLawFactory::getNameMap().size());
    EXPECT_EQ(2704, ControlLawFactory::getSVClassID("vmkFilterQ"));
    EXPECT_EQ(2711, ControlLawFactory::getSVClassID("vmkLongTime"));
    const struct {
        uint16_t id;
        const char* name;
        const std::type_info& type;
        int precision;
    } rows[] = {
        {2505, "vmkXol12LimiterThresholdMeterControlLaw", typeid(ControlLaw<unsigned char>), 6},
        {2707, "vmkAutoEqPeqType", typeid(ControlLaw<float>), 6},
        {2700, "vmkDelay", typeid(vmkDelayControlLaw), 6},
        {2701, "vmkRatio", typeid(vmkRatioControlLaw), 1},
        {2702, "vmkCrossOverFrequency", typeid(vmkLogControlLaw<float>), 2},
        {2706, "vmkPeqFrequency", typeid(vmkLogControlLaw<float>), 2},
        {2708, "vmkZntFrequency", typeid(vmkLogControlLaw<float>), 0},
        {2709, "vmkZntGain", typeid(ControlLaw<float>), 1},
        {2710, "vmkZntQ", typeid(ControlLaw<float>), 1},
        {2703, "vmkLinearGain", typeid(vmkControlLaw<float>), 1},
        {2704, "vmkFilterQ", typeid(vmkQControlLaw<float>), 3},
        {2705, "vmkFilterSlope", typeid(vmkSlopeControlLaw<float>), 3},
        {2711, "vmkLongTime", typeid(vmkLongTimeControlLaw), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.id, ControlLawFactory::getSVClassID(row.name));
        const ControlLawBase* law = ControlLawFactory::getControlLaw(row.id);
        EXPECT_EQ(row.type, typeid(*law));
        EXPECT_EQ(row.precision, law->getFormat().precision);
    }
    const auto& crossover = lawAs<ControlLaw<float>>(2702);
    ASSERT_EQ(10u, crossover.getSuggestedScaleMarks().size());
    EXPECT_FLOAT_EQ(16, crossover.getSuggestedScaleMarks()[0].get<float>());
    EXPECT_FLOAT_EQ(200, crossover.getSuggestedScaleMarks()[9].get<float>());
    EXPECT_FLOAT_EQ(22000, lawAs<ControlLaw<float>>(2706).getSuggestedScaleMarks()[3].get<float>());
    EXPECT_EQ(7u, lawAs<ControlLaw<float>>(2703).getSuggestedScaleMarks().size());
    EXPECT_EQ((std::vector<ZynString>{"Under", "Knee", "Over"}), lawAs<ControlLaw<unsigned char>>(2505).getEnums());
}

TEST_F(vmkTableTest, FrequenciesRatiosAndTypesValidateAsAStateVariableSeesThem)
{
    const auto& crossover = lawAs<ControlLaw<float>>("vmkCrossOverFrequency");
    EXPECT_FLOAT_EQ(15.9f, validated(crossover, 10));
    EXPECT_EQ("Out", shown(crossover, validated(crossover, 10)));
    EXPECT_FLOAT_EQ(16, validated(crossover, 16));
    EXPECT_FLOAT_EQ(20100, validated(crossover, 25000));
    EXPECT_EQ("Out", shown(crossover, 20100));
    EXPECT_FLOAT_EQ(1230, validated(crossover, 1234));
    EXPECT_FLOAT_EQ(15.9f, crossover.fromString("Out"));
    EXPECT_EQ("1.23kHz", shown(crossover, 1230));
    EXPECT_NEAR(0.5, crossover.toNormalized(std::sqrt(15.9f * 20100.0f), 15.9f, 20100), 1e-6);

    const auto& peq = lawAs<ControlLaw<float>>("vmkPeqFrequency");
    EXPECT_FLOAT_EQ(20, validated(peq, 10));
    EXPECT_FLOAT_EQ(22000, validated(peq, 30000));
    EXPECT_FLOAT_EQ(1230, validated(peq, 1234));

    const auto& ratio = lawAs<ControlLaw<float>>("vmkRatio");
    EXPECT_FLOAT_EQ(100, validated(ratio, 75));
    EXPECT_EQ("Inf:1", shown(ratio, 100));
    EXPECT_FLOAT_EQ(100, ratio.fromString("Inf:1"));
    EXPECT_EQ("2.5:1", shown(ratio, 2.5f));

    const auto& type = lawAs<ControlLaw<float>>("vmkAutoEqPeqType");
    EXPECT_FLOAT_EQ(1, validated(type, 1.4f));
    EXPECT_EQ("On", shown(type, 1));
    EXPECT_EQ("Maybe", shown(type, 2));

    const auto& linear = lawAs<ControlLaw<float>>("vmkLinearGain");
    EXPECT_FLOAT_EQ(0, validated(linear, 0.04f));
    EXPECT_FLOAT_EQ(-0.1f, validated(linear, -0.06f));
    EXPECT_EQ("-3.0dB", shown(linear, -3));

    const auto& delay = lawAs<ControlLaw<float>>("vmkDelay");
    EXPECT_FLOAT_EQ(2.0833333f, validated(delay, 2.5f));
    EXPECT_EQ("700ms/788.9ft/240.1m", shown(delay, 70000));

    EXPECT_FLOAT_EQ(0.712f, validated(lawAs<ControlLaw<float>>("vmkFilterQ"), 0.71f));
    EXPECT_FLOAT_EQ(4.3f, validated(lawAs<ControlLaw<float>>("vmkFilterSlope"), 4.26f));
}

TEST_F(vmkTableTest, FeedbackSuppressionTexts)
{
    const auto& frequency = lawAs<ControlLaw<float>>("vmkZntFrequency");
    EXPECT_EQ("1500Hz", shown(frequency, 1500));
    EXPECT_EQ("-", shown(frequency, 0));

    const auto& gain = lawAs<ControlLaw<float>>("vmkZntGain");
    EXPECT_EQ("-3.0dB", shown(gain, -3));
    EXPECT_EQ("-", shown(gain, 0));
    // The out text "-" is read only as the whole text: negative gains can be typed.
    const struct {
        const char* text;
        float value;
    } parses[] = {{"-", 0}, {" - ", 0}, {"-20 dB", -20}, {"-3.5", -3.5f}, {"-0.5dB", -0.5f}};
    for (const auto& c : parses)
        EXPECT_FLOAT_EQ(c.value, gain.fromString(c.text)) << c.text;

    const auto& q = lawAs<ControlLaw<float>>("vmkZntQ");
    EXPECT_EQ("-", shown(q, 0));
    EXPECT_EQ("2.0", shown(q, 2));
}
