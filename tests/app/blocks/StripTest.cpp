// The channel strip blocks against the simulated DSP: every parameter reaches its module
// path at the coordinate and with the value the strip's mapping gives, the band rule, the
// delay sum, the sub-output rows and the meters read back.
#include "app/blocks/DABiampChannelStrip.h"
#include "app/blocks/DAChannelStrip.h"
#include "app/blocks/DATalentChannelStrip.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "tests/app/blocks/OneBlock.h"

#include <gtest/gtest.h>

using namespace blockstest;
using VornKelverstone::DAKelverstone;
using simdsp::Fault;

namespace {

// Parameters 0 to `last` (filter types UByte, 3 x 4 elements each) and the given meters
// (3 elements; UByte where listed).
std::string stripClass(unsigned int type, const std::string& name, unsigned int last,
                       const std::vector<unsigned int>& byteParams, const std::vector<unsigned int>& meters,
                       const std::vector<unsigned int>& byteMeters = {})
{
    std::vector<Param> params;
    auto has = [](const std::vector<unsigned int>& list, unsigned int n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    for (unsigned int n = 0; n <= last; ++n)
        params.emplace_back(n, "p" + std::to_string(n), has(byteParams, n) ? "UByte" : "Float32", 3, 4);
    for (unsigned int n : meters)
        params.emplace_back(n, "m" + std::to_string(n), has(byteMeters, n) ? "UByte" : "Float32", 3, 1, true);
    return daClass(type, name, params);
}

const char* kSubOutputs = "<UByteProperty Name=\"numSubOutputs\">2</UByteProperty>"
                          "<UByteProperty Name=\"outputs\">4</UByteProperty>";

std::string plainClass()
{
    return stripClass(127, "ChannelStrip", 42, { 12, 24 }, { 60, 61, 62, 63, 64, 65 }, { 61 });
}

// The rows of parameters 0 to 42 that send one value as they stand (filter types 0).
std::vector<Case> baseCases()
{
    return {
        { 0, { 2, 3 }, -6, "Mixer/Gain", 2, 3, -6 },
        { 1, { 1, 2 }, 1, "Mixer/Mute", 1, 2, 1 },
        { 2, { 2, 1 }, -3, "Mixer/Output Gain", 2, 0, -3 },
        { 3, { 1, 0 }, 1, "Mixer/Output Mute", 1, 0, 1 },
        { 4, { 2, 3 }, 250, "Crossover/Frequency", 0, 2, 250 },
        { 5, { 1, 0 }, 24, "Crossover/Slope", 0, 1, 24 },
        { 6, { 1, 0 }, 2, "Crossover/Type", 0, 1, 2 },
        { 7, { 0, 0 }, 1, "Crossover/Bypass", 0, 0, 1 },
        { 8, { 1, 2 }, 1000, "PEQ/Frequency", 1, 2, 1000 },
        { 9, { 1, 2 }, 3, "PEQ/Gain", 1, 2, 3 },
        { 10, { 1, 2 }, 2.5, "PEQ/Q", 1, 2, 2.5 },
        { 11, { 1, 2 }, 12, "PEQ/Q", 1, 2, 2.5 },  // a slope change of a Q band sends the Q
        { 13, { 1, 1 }, 1, "PEQ/Bypass", 1, 1, 1 },
        { 14, { 2, 3 }, 1, "Delay/Bypass", 0, 0, 1 },
        { 15, { 1, 0 }, 1.5, "Delay/Delay Time", 0, 1, 1.5 },
        { 16, { 2, 0 }, 0.25, "Delay/Delay Time", 0, 2, 0.25 },
        { 17, { 2, 0 }, -2, "Speaker Trim/Gain", 0, 2, -2 },
        { 18, { 1, 0 }, 1, "Speaker Trim/Polarity Invert", 0, 1, 1 },
        { 19, { 0, 1 }, 1, "Speaker Trim/Mute", 0, 0, 1 },
        { 20, { 1, 1 }, 500, "Sidechain EQ/Frequency", 1, 1, 500 },
        { 21, { 1, 1 }, -4, "Sidechain EQ/Gain", 1, 1, -4 },
        { 22, { 1, 1 }, 0.7, "Sidechain EQ/Q", 1, 1, 0.7f },
        { 25, { 2, 1 }, 1, "Sidechain EQ/Bypass", 2, 1, 1 },
        { 26, { 1, 0 }, 1, "Limiter/Bypass", 0, 1, 1 },
        { 27, { 1, 0 }, -10, "Limiter/Threshold", 0, 1, -10 },
        { 28, { 1, 0 }, 3, "Limiter/Knollary", 0, 1, 3 },
        { 29, { 1, 0 }, 5, "Limiter/Attack", 0, 1, 5 },
        { 30, { 1, 0 }, 10, "Limiter/Hold", 0, 1, 10 },
        { 31, { 1, 0 }, 100, "Limiter/Release", 0, 1, 100 },
        { 32, { 1, 0 }, 1, "Limiter/Auto", 0, 1, 1 },
        { 33, { 1, 0 }, 2, "Limiter/Brimhold+", 0, 1, 2 },
        { 34, { 2, 0 }, 6, "Limiter/Overshoot", 0, 2, 6 },
    };
}

}

TEST(ChannelStrip, EveryParameterReachesItsModulePath)
{
    OneBlock strip(plainClass(), "ChannelStrip", kSubOutputs);
    std::vector<Case> cases = baseCases();
    // Sub outputs: rows after the 4 main outputs.
    cases.insert(cases.end(), {
        { 35, { 1, 0 }, -1, "Mixer/Gain", 5, 0, -1 },
        { 36, { 0, 1 }, 1, "Mixer/Mute", 4, 1, 1 },
        { 37, { 1, 2 }, -5, "Mixer/Output Gain", 5, 0, -5 },
        { 38, { 0, 0 }, 1, "Mixer/Output Mute", 4, 0, 1 },
        { 39, { 1, 0 }, 80, "LFE Crossover/Frequency", 0, 1, 80 },
        { 40, { 1, 0 }, 24, "LFE Crossover/Slope", 0, 1, 24 },
        { 41, { 1, 0 }, 1, "LFE Crossover/Type", 0, 1, 1 },
        { 42, { 2, 0 }, 1, "LFE Crossover/Bypass", 0, 2, 1 },
    });
    strip.check(cases);

    simdsp::ModuleFramework& dsp = strip.rig.sim(1).Framework();
    EXPECT_EQ("CChannelStrip", dsp.ModuleClassName("Design/Strip0100002A"));
    EXPECT_EQ(propertyRequests({ "inputChannels", "outputChannels", "subChannels", "firstInputChannelToMeter",
                                 "inputChannelsToMeter" }),
              strip.properties);
    const std::map<std::string, float> expected { { "inputChannels", 6 }, { "outputChannels", 4 },
                                                  { "subChannels", 2 }, { "firstInputChannelToMeter", 0 },
                                                  { "inputChannelsToMeter", 1 } };
    EXPECT_EQ(expected, dsp.ModuleProperties("Design/Strip0100002A"));
}

TEST(ChannelStrip, FilterTypeDelaySumAndSubOutputsFollowTheirRules)
{
    OneBlock strip(plainClass(), "ChannelStrip");
    Vorn::DAParameterIndex band { 0, 1 };
    strip.set(12, band, 1);
    strip.set(8, band, 100);
    strip.set(9, band, 3);
    strip.set(10, band, 2);
    strip.set(11, band, 24);
    // Type 1 -> 12: type, gain, frequency, then the slope.
    std::vector<SetRequest> sent = strip.set(12, band, 12);
    ASSERT_EQ(4u, sent.size());
    const char* paths[] = { "PEQ/Filter Type", "PEQ/Gain", "PEQ/Frequency", "PEQ/Q" };
    const float values[] = { 12, 3, 100, 24 };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string("Design/Strip0100002A/") + paths[i], sent[i].path);
        EXPECT_EQ(0, sent[i].row);
        EXPECT_EQ(1, sent[i].column);
        EXPECT_FLOAT_EQ(values[i], sent[i].value);
    }
    // A Q change of a slope band sends the slope again.
    sent = strip.set(10, band, 4);
    ASSERT_EQ(1u, sent.size());
    EXPECT_FLOAT_EQ(24, sent[0].value);
    // Types 0, 1, 20 and 21 take the Q; the sidechain EQ follows the same rule.
    for (double type : { 0.0, 20.0, 21.0 }) {
        sent = strip.set(12, band, type);
        ASSERT_EQ(4u, sent.size());
        EXPECT_FLOAT_EQ(4, sent[3].value) << type;
    }
    strip.set(22, band, 0.5);
    sent = strip.set(24, band, 7);
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ("Design/Strip0100002A/Sidechain EQ/Filter Type", sent[0].path);
    EXPECT_EQ("Design/Strip0100002A/Sidechain EQ/Q", sent[3].path);

    // The delay is the sum of its two parts.
    strip.set(15, { 1, 0 }, 1.5);
    sent = strip.set(16, { 1, 0 }, 2.0);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("Design/Strip0100002A/Delay/Delay Time", sent[0].path);
    EXPECT_EQ(1, sent[0].column);
    EXPECT_FLOAT_EQ(3.5, sent[0].value);

    // Without sub outputs, 35 to 42 send nothing and the LFE crossover was never looked up.
    for (unsigned int n = 35; n <= 42; ++n)
        EXPECT_TRUE(strip.set(n, { 0, 0 }, 1).empty()) << n;
    EXPECT_TRUE(strip.block().isConnected());
    // An unchanged value sends nothing.
    EXPECT_TRUE(strip.set(0, { 0, 0 }, 0).empty());

    // Disconnected, nothing is sent.
    strip.rig.router().disconnect();
    EXPECT_TRUE(strip.set(0, { 0, 0 }, 5).empty());
}

TEST(ChannelStrip, SubOutputRowsStartAtSixWithoutOutputs)
{
    OneBlock strip(plainClass(), "ChannelStrip", "<UByteProperty Name=\"numSubOutputs\">1</UByteProperty>");
    strip.check({ { 35, { 1, 0 }, -1, "Mixer/Gain", 7, 0, -1 } });
}

TEST(ChannelStrip, MetersReadBackThroughTheStrip)
{
    OneBlock strip(plainClass(), "ChannelStrip");
    strip.rig.router().idle(false);
    simdsp::ModuleFramework& dsp = strip.rig.sim(1).Framework();
    struct Meter {
        unsigned int number;
        const char* path;
        float reading;
        double stored;
    };
    const Meter meters[] = {
        { 60, "Limiter/Gain Reduction", -3.5f, -3.5 },
        { 61, "Limiter/Threshold Meter", 1.7f, 1 },
        { 61, "Limiter/Threshold Meter", -2.0f, 0 },
        { 61, "Limiter/Threshold Meter", 300.0f, 255 },  // saturates instead of wrapping
        { 62, "Limiter/Input Level", -20, -20 },
        { 63, "Input Level", -12, -12 },
        { 64, "Strip Input Level", -9, -9 },
        { 65, "Output Level", -1.5f, -1.5 },
    };
    for (const Meter& m : meters) {
        ASSERT_TRUE(dsp.SetMeterValue(strip.meterPath(m.path), 0, 2, m.reading)) << m.path;
        EXPECT_DOUBLE_EQ(m.stored, strip.read(m.number, { 2, 0 })) << m.path;
    }
    // A read that fails keeps the previous value.
    strip.rig.sim(1).InjectFault(Fault::Failure("busy"));
    testing::internal::CaptureStdout();
    EXPECT_DOUBLE_EQ(-1.5, strip.read(65, { 2, 0 }));
    testing::internal::GetCapturedStdout();
    // Nothing requested, nothing read.
    strip.rig.sim(1).ClearRequests();
    std::mutex lock;
    strip.rig.router().timerTick(lock, 50);
    EXPECT_EQ(0u, strip.rig.sim(1).RequestCount());
}

TEST(BiampChannelStrip, EveryParameterReachesItsModulePath)
{
    OneBlock strip(stripClass(128, "BiampChannelStrip", 51, { 12, 24 }, { 60, 61, 62, 63, 64, 65 }, { 61 }),
                   "BiampChannelStrip");
    std::vector<Case> cases = baseCases();
    cases.insert(cases.end(), {
        { 43, { 1, 0 }, 1200, "Component Crossover/Frequency", 0, 1, 1200 },
        { 44, { 1, 0 }, 24, "Component Crossover/Slope", 0, 1, 24 },
        { 45, { 1, 0 }, 2, "Component Crossover/Type", 0, 1, 2 },
        { 46, { 1, 0 }, 1, "Component Crossover/Bypass", 0, 1, 1 },
        { 47, { 2, 1 }, 1, "Component Delay/Bypass", 0, 2, 1 },
        { 48, { 1, 0 }, 0.004, "Component Delay/Delay Time", 0, 1, 0.004f },
        { 49, { 1, 0 }, -3, "Component Trim/Gain", 0, 1, -3 },
        { 50, { 1, 0 }, 1, "Component Trim/Polarity Invert", 0, 1, 1 },
        { 51, { 2, 3 }, 1, "Component Trim/Mute", 0, 2, 1 },
    });
    strip.check(cases);
    EXPECT_EQ("CBiampChannelStrip", strip.rig.sim(1).Framework().ModuleClassName("Design/Strip0100002A"));
    EXPECT_EQ(propertyRequests({ "inputChannels", "outputChannels", "firstInputChannelToMeter",
                                 "inputChannelsToMeter" }),
              strip.properties);
    EXPECT_EQ(1.0f, strip.rig.sim(1).Framework().ModuleProperties("Design/Strip0100002A").at("inputChannels"));
    // Sub outputs absent: nothing for 35 to 42.
    EXPECT_TRUE(strip.set(39, { 0, 0 }, 1).empty());

    strip.rig.router().idle(false);
    ASSERT_TRUE(strip.rig.sim(1).Framework().SetMeterValue(strip.meterPath("Output Level"), 0, 1, -7));
    EXPECT_DOUBLE_EQ(-7, strip.read(65, { 1, 0 }));
}

TEST(TalentChannelStrip, EveryParameterReachesItsModulePath)
{
    OneBlock strip(stripClass(129, "TalentChannelStrip", 13, { 11 }, { 50, 51 }), "TalentChannelStrip");
    strip.check({
        { 0, { 1, 2 }, -6, "Mixer/Gain", 1, 2, -6 },
        { 1, { 1, 2 }, 1, "Mixer/Mute", 1, 2, 1 },
        { 2, { 1, 2 }, -3, "Mixer/Output Gain", 1, 0, -3 },
        { 3, { 2, 0 }, 1, "Mixer/Output Mute", 2, 0, 1 },
        { 4, { 1, 2 }, 6, "In Level/Gain", 0, 1, 6 },
        { 5, { 1, 0 }, 1, "In Level/Polarity Invert", 0, 1, 1 },
        { 6, { 2, 0 }, 1, "In Level/Mute", 0, 2, 1 },
        { 7, { 1, 1 }, 800, "PEQ/Frequency", 1, 1, 800 },
        { 8, { 1, 1 }, -2, "PEQ/Gain", 1, 1, -2 },
        { 9, { 1, 1 }, 1.4, "PEQ/Q", 1, 1, 1.4f },
        { 12, { 2, 3 }, 1, "Delay/Bypass", 0, 0, 1 },
        { 13, { 2, 0 }, 0.02, "Delay/Delay Time", 0, 2, 0.02f },
    });
    EXPECT_EQ("CTalentChannelStrip", strip.rig.sim(1).Framework().ModuleClassName("Design/Strip0100002A"));
    EXPECT_EQ(propertyRequests({ "inputChannels", "outputChannels" }), strip.properties);

    // Type 21 takes the Q, type 15 the slope.
    Vorn::DAParameterIndex band { 1, 1 };
    strip.set(10, band, 18);
    std::vector<SetRequest> sent = strip.set(11, band, 21);
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ("Design/Strip0100002A/PEQ/Filter Type", sent[0].path);
    EXPECT_FLOAT_EQ(21, sent[0].value);
    EXPECT_FLOAT_EQ(1.4f, sent[3].value);
    sent = strip.set(11, band, 15);
    ASSERT_EQ(4u, sent.size());
    EXPECT_FLOAT_EQ(18, sent[3].value);

    strip.rig.router().idle(false);
    simdsp::ModuleFramework& dsp = strip.rig.sim(1).Framework();
    ASSERT_TRUE(dsp.SetMeterValue(strip.meterPath("Input Level"), 0, 2, -30));
    ASSERT_TRUE(dsp.SetMeterValue(strip.meterPath("Output Level"), 0, 2, -10));
    EXPECT_DOUBLE_EQ(-30, strip.read(50, { 2, 0 }));
    EXPECT_DOUBLE_EQ(-10, strip.read(51, { 2, 0 }));
}
