// Validator chains, the illegal-range and snap validators, the logarithmic law and
// what a law releases when it is deleted.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "framework/controllaw/LogControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"
#include "framework/controllaw/Validators.h"

using Vorn::ControlLaw;
using Vorn::IllegalRange;
using Vorn::LogControlLaw;
using Vorn::OutValue;
using Vorn::SnapUnits;

namespace {

ControlLaw<float> floatLaw(float min, float max, OutValue<float> minOut = OutValue<float>(),
                           OutValue<float> maxOut = OutValue<float>())
{
    return ControlLaw<float>(Vorn::noUnits, min, max, minOut, maxOut);
}

LogControlLaw<float> logLaw(float min, float max, OutValue<float> minOut = OutValue<float>(),
                            OutValue<float> maxOut = OutValue<float>())
{
    return LogControlLaw<float>(Vorn::hzFormatter, min, max, minOut, maxOut);
}

// Records the order in which validators run and when they are deleted.
struct Recorder : ControlLaw<float>::Validator {
    Recorder(std::vector<int>& runs, std::vector<int>& deaths, int id, float add)
        : runs(runs), deaths(deaths), id(id), add(add)
    {
    }
    ~Recorder() override { deaths.push_back(id); }
    bool validate(const ControlLaw<float>&, const float&, const float&, bool, bool, float& value) const override
    {
        runs.push_back(id);
        value += add;
        return add != 0;
    }
    std::vector<int>& runs;
    std::vector<int>& deaths;
    int id;
    float add;
};

const float FLOAT32_LIMIT = 3.4e38f;

} // namespace

TEST(IllegalRange, MovesValuesOutOfTheOpenInterval)
{
    const ControlLaw<float> l = floatLaw(-1e6f, 1e6f);
    struct Case {
        float low, high;
        int mode;
        float in, out;
        bool changed;
    };
    const Case cases[] = {
        {0, 16, 0, 8, 0, true},      {0, 16, 0, 0, 0, false},    {0, 16, 0, 16, 16, false},
        {0, 16, 0, 20, 20, false},   {0, 16, 1, 8, 16, true},    {0, 10, 2, 5, 10, true},
        {0, 10, 2, 4.9f, 0, true},   {0, 10, 2, 5.1f, 10, true}, {0, 10, 7, 5, 5, false},
        {0, 10, -1, 5, 5, false},
    };
    for (const Case& c : cases) {
        IllegalRange<float> v(c.low, c.high, c.mode);
        float value = c.in;
        EXPECT_EQ(c.changed, v.validate(l, -1e6f, 1e6f, false, false, value)) << c.in << " mode " << c.mode;
        EXPECT_EQ(c.out, value) << c.in << " mode " << c.mode;
    }
    IllegalRange<float> v(0, 10, 0);
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(v.validate(l, 0, 1, false, false, nan));
}

TEST(IllegalRange, RangeCheckFollowsEveryValidator)
{
    ControlLaw<float> l = floatLaw(0, FLOAT32_LIMIT, OutValue<float>(), OutValue<float>(-2, "off"));
    l.addValidator(new IllegalRange<float>(20000, FLOAT32_LIMIT, 1));
    float value = 25000;
    EXPECT_TRUE(l.validateValue(0, 22000, false, false, value));
    EXPECT_EQ(22000.0f, value);
    value = 25000;
    EXPECT_TRUE(l.validateValue(0, 22000, false, true, value));
    EXPECT_EQ(-2.0f, value);
    value = 100;
    EXPECT_FALSE(l.validateValue(0, 22000, false, false, value));
    EXPECT_FALSE(floatLaw(0, 1).validateValue(0, 1, false, false, value));
}

TEST(SnapUnits, RoundsToWholeSteps)
{
    ControlLaw<float> l = floatLaw(-10, 10);
    SnapUnits<float> snap(1.0 / 48000.0);
    float value = 0.00101f;
    EXPECT_TRUE(snap.validate(l, -10, 10, false, false, value));
    EXPECT_FLOAT_EQ(48.0f / 48000.0f, value);

    SnapUnits<float> halves(0.5);
    value = -1.25f; // -2.5 steps
    EXPECT_TRUE(halves.validate(l, -10, 10, false, false, value));
    EXPECT_EQ(-1.5f, value);
    value = 2.0f;
    EXPECT_FALSE(halves.validate(l, -10, 10, false, false, value));

    // Snapping happens in units: raw 0..100 reads 0..1, steps of 0.25 units.
    ControlLaw<float> mapped = floatLaw(0, 100);
    mapped.setLinearMapping(0, 1);
    SnapUnits<float> quarter(0.25);
    value = 30;
    EXPECT_TRUE(quarter.validate(mapped, 0, 100, false, false, value));
    EXPECT_FLOAT_EQ(25.0f, value);

    // A NaN value, or a step that cannot divide, is left alone.
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(halves.validate(l, -10, 10, false, false, nan));
    EXPECT_TRUE(std::isnan(nan));
    SnapUnits<float> zero(0.0);
    value = 1.3f;
    EXPECT_FALSE(zero.validate(l, -10, 10, false, false, value));
    EXPECT_EQ(1.3f, value);
}

TEST(ValidatorChain, RunsInOrderAndIsDeletedOnceWithTheLaw)
{
    std::vector<int> runs, deaths;
    {
        auto* l = new ControlLaw<float>(Vorn::noUnits, 0, 10, OutValue<float>(), OutValue<float>());
        l->addValidator(new Recorder(runs, deaths, 1, 4));
        l->addValidator(new Recorder(runs, deaths, 2, 4));
        float value = 5;
        // 5 + 4 = 9, checked; 9 + 4 = 13, checked down to 10.
        EXPECT_TRUE(l->validateValue(0, 10, false, false, value));
        EXPECT_EQ(10.0f, value);
        EXPECT_EQ((std::vector<int>{1, 2}), runs);
        delete l;
    }
    EXPECT_EQ((std::vector<int>{1, 2}), deaths);
}

TEST(LogControlLaw, LogarithmicPositions)
{
    const LogControlLaw<float> l = logLaw(20, 20000);
    EXPECT_DOUBLE_EQ(0.0, l.toNormalized(20, 20, 20000));
    EXPECT_DOUBLE_EQ(1.0, l.toNormalized(20000, 20, 20000));
    EXPECT_NEAR(0.5, l.toNormalized(632.4555f, 20, 20000), 1e-6);
    EXPECT_NEAR(632.4555f, l.fromNormalized(0.5, 20, 20000, 0), 1e-3);
    EXPECT_FLOAT_EQ(20000.0f, l.fromNormalized(1.7, 20, 20000, 0));
    EXPECT_FLOAT_EQ(20.0f, l.fromNormalized(-1, 20, 20000, 0));
    // Not clamped: a value past the caller's range lies past the ends of the travel.
    EXPECT_NEAR(2.0, l.toNormalized(20000, 20, 632.4555f), 1e-5);

    // The caller's ends are brought into the law's range.
    const LogControlLaw<float> narrow = logLaw(100, 1000);
    EXPECT_EQ(0.0, narrow.toNormalized(1000, 5000, 8000)); // both ends become 1000
    EXPECT_NEAR(0.5, narrow.toNormalized(std::sqrt(100.0f * 1000.0f), 10, 5000), 1e-6);
}

TEST(LogControlLaw, OutValuesSitAtTheEnds)
{
    const LogControlLaw<float> l = logLaw(20, 20000, OutValue<float>(5, "lo"), OutValue<float>(10, "hi"));
    EXPECT_EQ(1.0, l.toNormalized(10, 20, 20000)); // below min, still the max out value
    EXPECT_EQ(0.0, l.toNormalized(5, 20, 20000));
    EXPECT_EQ(5.0f, l.fromNormalized(0.0, 20, 20000, 0));
    EXPECT_EQ(10.0f, l.fromNormalized(1.0, 20, 20000, 0));
    const LogControlLaw<float> same = logLaw(20, 20000, OutValue<float>(7, "a"), OutValue<float>(7, "b"));
    EXPECT_EQ(0.0, same.toNormalized(7, 20, 20000));
}

TEST(LogControlLaw, NeverReturnsANonFiniteValue)
{
    // The built-in frequency law starts at 0: a range from 0 falls back to linear.
    const LogControlLaw<float> fromZero = logLaw(0, 96000);
    EXPECT_DOUBLE_EQ(0.5, fromZero.toNormalized(48000, 0, 96000));
    EXPECT_FLOAT_EQ(24000.0f, fromZero.fromNormalized(0.25, 0, 96000, 0));
    EXPECT_EQ(0.0, fromZero.toNormalized(0, 20, 96000)); // a value at 0 lies below the range
    EXPECT_EQ(0.0, fromZero.toNormalized(-5, 20, 96000));

    // Equal ends.
    const LogControlLaw<float> l = logLaw(20, 20000);
    EXPECT_EQ(0.0, l.toNormalized(1000, 1000, 1000));
    EXPECT_EQ(1000.0f, l.fromNormalized(0.7, 1000, 1000, 0));

    // Negative ends and a NaN value or fraction.
    const LogControlLaw<float> negative = logLaw(-100, -10);
    EXPECT_TRUE(std::isfinite(negative.toNormalized(-50, -100, -10)));
    EXPECT_TRUE(std::isfinite(negative.fromNormalized(0.5, -100, -10, 0)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(0.0, l.toNormalized(nan, 20, 20000));
    EXPECT_FLOAT_EQ(20.0f, l.fromNormalized(std::nan(""), 20, 20000, 0));
    // An infinite value.
    const LogControlLaw<float> open = logLaw(1, FLOAT32_LIMIT);
    EXPECT_EQ(1.0, open.toNormalized(std::numeric_limits<float>::infinity(), 1, 1000));
}
