// The objects that work across the channel strips of a configuration: the bass manager
// and its calculator, the user EQ, the frame delay and solo/mute, in a design on a
// simulated DSP from the flash image's class files. Momentary buttons are released by the
// device's timer tick, driven here tick by tick.
#include "app/products/BassManager.h"
#include "app/products/BassManagerCalculator.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/Scene.h"
#include "framework/objects/ZynObject.h"
#include "tests/app/products/StripRig.h"

#include <gtest/gtest.h>

#include <cmath>

using productstest::StripRig;

TEST(BassManagerCalculator, SumsTheAmplitudesOfTheBassManagedMains)
{
    struct Case {
        const char* what;
        std::vector<double> mainLevels;  // input 0 in each main, its gain in the sub
        std::vector<int> managed;
        int enabled;
        double summed;
    };
    const Case cases[] = {
        { "one strip at 0 dB", { 0 }, { 1 }, 1, 0.0 },
        { "two strips at 0 dB", { 0, 0 }, { 1, 1 }, 1, 20 * std::log10(2.0) },
        { "a contribution at -120 dB is dropped", { -120, -6 }, { 1, 0 }, 1, -120.0 },
        { "an unmanaged strip adds nothing", { -6, 0 }, { 1, 0 }, 1, -6.0 },
        { "bass management off", { 0, 0 }, { 1, 1 }, 0, -120.0 },
    };
    for (const Case& c : cases) {
        BassManagerCalculator calc(2, static_cast<int>(c.mainLevels.size()), 1);
        calc.enabled = c.enabled;
        calc.lfeFlags[1] = 1;
        calc.subs[0].levels = { -3, -9 };
        for (std::size_t i = 0; i < c.mainLevels.size(); ++i) {
            calc.mains[i].levels[0] = c.mainLevels[i];
            calc.mains[i].bassManaged = c.managed[i];
            calc.subs[0].gains[i] = 0.0;
        }
        calc.Calculate();
        EXPECT_NEAR(c.summed, calc.subs[0].summedLevels[0], 1e-9) << c.what;
        EXPECT_EQ(-120.0, calc.subs[0].summedLevels[1]) << c.what;
        // Only the LFE input reaches the sub output directly, whatever the mains do.
        EXPECT_EQ(-120.0, calc.subs[0].gatedLevels[0]) << c.what;
        EXPECT_EQ(-9.0, calc.subs[0].gatedLevels[1]) << c.what;
        EXPECT_EQ(calc.mains[0].levels, calc.mains[0].workingLevels);
    }
    BassManagerCalculator none(2, 1, 0);
    none.mains[0].levels[1] = 4;
    none.Calculate();
    EXPECT_EQ(4.0, none.mains[0].workingLevels[1]);
}

namespace {

const char* const kHolder = "<UWordAttributeValue ID=\"32768\">";
std::string strip(const char* cls, int id, const char* name, int holder, int channel)
{
    return std::string(cls) + ":" + std::to_string(id) + ":" + name + "|" + kHolder + std::to_string(holder) +
        "</UWordAttributeValue><UByteAttributeValue ID=\"32769\">" + std::to_string(channel) +
        "</UByteAttributeValue>";
}
std::string byteAttribute(int id, int value)
{
    return "<UByteAttributeValue ID=\"" + std::to_string(id) + "\">" + std::to_string(value) +
        "</UByteAttributeValue>";
}

// Mono strip 20 and sub strip 21 on channels 0 and 1 of block 10 (one sub output), bi-amp
// strip 22 on block 11, a talent strip, then the bass manager (2 inputs, 2 mains, 1 sub,
// 3 channels), the user EQ (3 channels), the frame delay and solo/mute.
struct ConfigurationTest : ::testing::Test {
    ConfigurationTest()
        : rig({ "QuillfarthChannelStripBlock:10:StripBlock|<DeviceAbstraction Name=\"Strip\"><UByteProperty "
                "Name=\"outputs\">2</UByteProperty><UByteProperty Name=\"numSubOutputs\">1</UByteProperty>"
                "</DeviceAbstraction>",
                "QuillfarthBiampChannelStripBlock:11:BiampBlock",
                strip("QuillfarthMonoChannelStrip", 20, "Left", 10, 0),
                strip("QuillfarthSubChannelStrip", 21, "Sub", 10, 1),
                strip("QuillfarthBiampChannelStrip", 22, "Right", 11, 0), "QuillfarthTalentChannelStrip:23:Talent",
                "QuillfarthBassManager:30:BassManager|" + byteAttribute(32766, 2) + byteAttribute(32767, 2) +
                    byteAttribute(32768, 1) + byteAttribute(32769, 3),
                "QuillfarthUserEQ:31:UserEQ|" + byteAttribute(32766, 3), "QuillfarthFrameDelay:32:FrameDelay",
                "QuillfarthSoloMute:33:SoloMute|" + byteAttribute(32766, 3) })
    {
    }
    BassManager& bassManager() { return dynamic_cast<BassManager&>(rig.object(30)); }

    StripRig rig;
};

}

TEST_F(ConfigurationTest, MasterGainAndMuteReachEveryStripWhileEnabled)
{
    rig.set(30, "MasterGain", "-6");
    EXPECT_EQ(0.0, rig.blockValue(10, 2, 0, 0)) << "disabled: no block changes";
    bassManager().Enable(true);
    struct Out {
        unsigned int holder, number, x;
    };
    const Out outs[] = { { 10, 2, 0 }, { 10, 2, 1 }, { 11, 2, 0 }, { 10, 37, 0 } };
    for (const Out& o : outs)
        EXPECT_EQ(-6.0, rig.blockValue(o.holder, o.number, o.x, 0)) << o.holder << " " << o.number << " " << o.x;
    rig.set(30, "MasterMute", "On");
    for (const Out& o : outs)
        EXPECT_EQ(-120.0, rig.blockValue(o.holder, o.number, o.x, 0)) << o.holder << " " << o.number << " " << o.x;
    EXPECT_FLOAT_EQ(-120, rig.dsp("Design/Strip0100000A/Mixer/Output Gain", 0, 0));
    rig.set(30, "MasterMute", "Off");
    rig.set(30, "MasterDim", "On");
    EXPECT_EQ(-26.0, rig.blockValue(10, 2, 0, 0));
    // A strip switched off the master gain gets 0 dB.
    rig.set(30, "Channel_2_MasterGainSwitch", "Off");
    EXPECT_EQ(0.0, rig.blockValue(11, 2, 0, 0));
    EXPECT_EQ(-26.0, rig.blockValue(10, 2, 0, 0));

    // The level calibration sets the master gain from its terms and its button goes back
    // to 0; the readback then gives the target back.
    rig.set(30, "CalibrationOffset", "-10");
    rig.set(30, "CalibrationTrim", "2");
    rig.set(30, "CalibrationTarget", "90");
    rig.set(30, "Calibrate", "On");
    EXPECT_FLOAT_EQ(-3.0f, static_cast<float>(rig.units(30, 75)));
    EXPECT_EQ("Off", rig.get(30, "Calibrate"));
    EXPECT_EQ(-23.0, rig.blockValue(10, 2, 0, 0));
    rig.object(30).startSensorRead(rig.sv(30, "CalibrationReadback"));
    EXPECT_FLOAT_EQ(90.0f, static_cast<float>(rig.units(30, 83)));
}

TEST_F(ConfigurationTest, BassManagedMainsFeedTheSubAndDistancesAlignTheDelays)
{
    bassManager().Enable(true);
    rig.set(20, "Input_1_MixLevel", "0");
    rig.set(22, "Input_1_MixLevel", "0");
    rig.set(21, "Main_1_MixLevel", "0");
    rig.set(21, "Main_2_MixLevel", "0");
    rig.set(30, "IsBassManagementEnabled", "On");
    rig.set(20, "IsBassManaged", "On");
    EXPECT_NEAR(0.0, rig.blockValue(10, 0, 1, 0), 1e-5);
    EXPECT_EQ(0.0, rig.blockValue(10, 7, 0, 0)) << "crossover in use";
    EXPECT_EQ(1.0, rig.blockValue(11, 7, 0, 0)) << "not bass-managed";
    rig.set(22, "IsBassManaged", "On");
    EXPECT_NEAR(20 * std::log10(2.0), rig.blockValue(10, 0, 1, 0), 1e-5);
    rig.set(30, "Input_1_Gain", "-10");
    EXPECT_NEAR(20 * std::log10(2.0) - 10, rig.blockValue(10, 0, 1, 0), 1e-5);
    EXPECT_EQ(-10.0, rig.blockValue(10, 0, 0, 0));
    // The LFE input 2 reaches the sub output at the sub's own mix level.
    rig.set(21, "Input_2_MixLevel", "-3");
    rig.set(30, "Input_2_IsLFE", "On");
    EXPECT_EQ(-3.0, rig.blockValue(10, 35, 0, 1));

    rig.set(20, "DistanceAlignment", "1");
    rig.set(22, "DistanceAlignment", "1");
    rig.set(22, "DistanceFromHome", "500");
    rig.set(20, "DistanceFromHome", "300");
    EXPECT_FLOAT_EQ(500, static_cast<float>(rig.units(30, 85)));
    EXPECT_FLOAT_EQ(2.0f, static_cast<float>(rig.units(20, 48)));
    EXPECT_FLOAT_EQ(0.0f, static_cast<float>(rig.units(22, 48)));
    rig.set(20, "DistanceFromHome", "600");
    EXPECT_FLOAT_EQ(600, static_cast<float>(rig.units(30, 85)));
    EXPECT_FLOAT_EQ(0.0f, static_cast<float>(rig.units(20, 48)));
    EXPECT_FLOAT_EQ(1.0f, static_cast<float>(rig.units(22, 48)));
    EXPECT_FLOAT_EQ(1.0f, rig.dsp("Design/Strip0100000B/Delay/Delay Time", 0, 0));
}

TEST_F(ConfigurationTest, SoloMutesTheOthersAndReleasingItRestoresThem)
{
    rig.set(22, "IsMuted", "On");
    EXPECT_EQ(1.0, rig.blockValue(11, 3, 0, 0));
    EXPECT_EQ(0.0, rig.blockValue(10, 3, 0, 0));
    rig.set(20, "IsSoloed", "On");
    EXPECT_EQ(0.0, rig.blockValue(10, 3, 0, 0));
    EXPECT_EQ(1.0, rig.blockValue(10, 3, 1, 0));
    EXPECT_EQ(1.0, rig.blockValue(10, 38, 0, 0)) << "the sub output";
    EXPECT_EQ(1.0, rig.blockValue(11, 3, 0, 0));
    EXPECT_FLOAT_EQ(1, rig.dsp("Design/Strip0100000A/Mixer/Output Mute", 1, 0));
    rig.designRig.object(33).startSensorRead(rig.sv(33, "SoloCount"));
    rig.designRig.object(33).startSensorRead(rig.sv(33, "MuteCount"));
    EXPECT_EQ(1.0, rig.units(33, 1));
    EXPECT_EQ(1.0, rig.units(33, 2)) << "own mutes only";

    // The clear button releases the solo and goes back to 0 half a second later.
    rig.set(33, "ClearSolos", "1");
    EXPECT_EQ("Off", rig.get(20, "IsSoloed"));
    EXPECT_EQ(0.0, rig.blockValue(10, 3, 1, 0));
    EXPECT_EQ(0.0, rig.blockValue(10, 38, 0, 0));
    EXPECT_EQ(1.0, rig.blockValue(11, 3, 0, 0)) << "muted itself";
    rig.tick(9);
    EXPECT_EQ(1.0, rig.units(33, 3));
    rig.tick(1);
    EXPECT_EQ(0.0, rig.units(33, 3));
}

TEST_F(ConfigurationTest, UserEqFlattenRestoreAndBypass)
{
    const std::string gain = "Design/Strip0100000A/PEQ/Gain";
    rig.set(31, "Channel_1_Band_1_Gain", "6");
    rig.set(31, "Channel_1_Band_2_Type", "Low Shelf");
    rig.set(31, "Channel_3_Band_8_Gain", "-4");
    EXPECT_FLOAT_EQ(6, rig.dsp(gain, 0, 0));
    EXPECT_FLOAT_EQ(12, rig.dsp("Design/Strip0100000A/PEQ/Filter Type", 0, 1));
    EXPECT_FLOAT_EQ(-4, rig.dsp("Design/Strip0100000B/PEQ/Gain", 0, 7));

    testing::internal::CaptureStdout();
    rig.set(31, "Channel_1_Flatten", "1");
    EXPECT_FLOAT_EQ(0, rig.dsp(gain, 0, 0));
    EXPECT_EQ("Bell", rig.get(31, "Channel_1_Band_2_Type"));
    rig.tick(9);
    EXPECT_EQ(1.0, rig.units(31, 1200));
    rig.tick(1);
    EXPECT_EQ(0.0, rig.units(31, 1200));
    rig.set(31, "Channel_1_Restore", "1");
    EXPECT_FLOAT_EQ(6, rig.dsp(gain, 0, 0));
    EXPECT_EQ("Low Shelf", rig.get(31, "Channel_1_Band_2_Type"));
    EXPECT_EQ("void UserEQ::flatten(unsigned int): 0\nvoid UserEQ::restore(unsigned int): 0\nRestoring scene\n",
              testing::internal::GetCapturedStdout());
    // Restored, the channel counts as changed: a second restore does nothing.
    rig.set(31, "Channel_1_Band_1_Gain", "3");
    rig.tick(10);
    rig.set(31, "Channel_1_Restore", "1");
    EXPECT_FLOAT_EQ(3, rig.dsp(gain, 0, 0));

    // Bypass then un-bypass: every band in again, the EQ as it was, with what was set
    // while bypassed.
    const std::string bypass = "Design/Strip0100000A/PEQ/Bypass";
    rig.set(31, "Channel_1_Band_3_Bypass", "On");
    rig.set(31, "Channel_1_UserEQBypass", "On");
    for (int b = 0; b < 8; ++b)
        EXPECT_FLOAT_EQ(1, rig.dsp(bypass, 0, b)) << b;
    EXPECT_FLOAT_EQ(0, rig.dsp(bypass, 1, 0)) << "channel 2 untouched";
    rig.set(31, "Channel_1_Band_4_Gain", "2");
    rig.set(31, "Channel_1_UserEQBypass", "Off");
    for (int b = 0; b < 8; ++b) {
        EXPECT_FLOAT_EQ(0, rig.dsp(bypass, 0, b)) << b;
        EXPECT_EQ(0.0, rig.units(31, static_cast<unsigned short>(6 * b + 5))) << b;
    }
    EXPECT_FLOAT_EQ(3, rig.dsp(gain, 0, 0));
    EXPECT_FLOAT_EQ(2, rig.dsp(gain, 0, 3));
    EXPECT_EQ("Low Shelf", rig.get(31, "Channel_1_Band_2_Type"));

    // A recall writes the EQ and then the switch off, as a preset does: what it wrote stays,
    // whether the channel was bypassed or not (no kept scene comes back over it).
    const auto at = [this](const std::string& name) {
        return Vorn::LocalSVAddress(rig.object(31).getLocalAddress(), rig.sv(31, name).getId());
    };
    Vorn::Scene preset;
    preset[at("Channel_1_Band_1_Gain")] = Vorn::ZynValue(-2.0f);
    preset[at("Channel_1_Band_5_Bypass")] = Vorn::ZynValue(static_cast<unsigned char>(1));
    preset[at("Channel_1_UserEQBypass")] = Vorn::ZynValue(static_cast<unsigned char>(0));
    rig.designRig.node().recallScene(preset, Vorn::Admin);
    EXPECT_FLOAT_EQ(-2, rig.dsp(gain, 0, 0));
    EXPECT_FLOAT_EQ(1, rig.dsp(bypass, 0, 4)) << "a band bypassed on its own stays so";
    EXPECT_FLOAT_EQ(0, rig.dsp(bypass, 0, 0));
    rig.set(31, "Channel_1_UserEQBypass", "On");
    preset[at("Channel_1_Band_1_Gain")] = Vorn::ZynValue(-5.0f);
    preset[at("Channel_1_Band_5_Bypass")] = Vorn::ZynValue(static_cast<unsigned char>(0));
    rig.designRig.node().recallScene(preset, Vorn::Admin);
    EXPECT_FLOAT_EQ(-5, rig.dsp(gain, 0, 0));
    for (int b = 0; b < 8; ++b)
        EXPECT_FLOAT_EQ(0, rig.dsp(bypass, 0, b)) << b;
}

TEST_F(ConfigurationTest, FrameDelayReachesEveryOutputAndTheTalentStrip)
{
    rig.set(32, "Delay", "5");
    EXPECT_EQ(5.0, rig.blockValue(10, 15, 0, 0));
    EXPECT_EQ(5.0, rig.blockValue(10, 15, 1, 0));
    EXPECT_EQ(5.0, rig.blockValue(11, 15, 0, 0));
    EXPECT_EQ(5.0, rig.blockValue(23, 13, 0, 0));
    EXPECT_EQ(5.0, rig.blockValue(23, 13, 1, 0));
    EXPECT_FLOAT_EQ(5, rig.dsp("Design/Talent01000017/Delay/Delay Time", 0, 1));
}

TEST(ConfigurationCounts, CountsBeyondTheTablesOrTheStripsFailTheActivation)
{
    const std::string strips[] = {
        "QuillfarthChannelStripBlock:10:StripBlock",
        strip("QuillfarthMonoChannelStrip", 20, "Left", 10, 0),
    };
    struct Case {
        std::string object;
        const char* message;
    };
    const Case cases[] = {
        { "QuillfarthBassManager:30:BassManager|" + byteAttribute(32766, 25), "BassManager: inputs 25 exceeds 24" },
        { "QuillfarthBassManager:30:BassManager|" + byteAttribute(32767, 2), "BassManager: main strips 2 exceeds 1" },
        { "QuillfarthBassManager:30:BassManager|" + byteAttribute(32768, 1), "BassManager: sub strips 1 exceeds 0" },
        { "QuillfarthUserEQ:31:UserEQ|" + byteAttribute(32766, 25), "UserEQ: channels 25 exceeds 24" },
        { "QuillfarthSoloMute:33:SoloMute|" + byteAttribute(32766, 2), "SoloMute: channels 2 exceeds 1" },
    };
    for (const Case& c : cases) {
        std::string text;
        try {
            StripRig rig({ strips[0], strips[1], c.object });
        } catch (const std::exception& e) {
            text = e.what();
        }
        EXPECT_NE(std::string::npos, text.find(c.message)) << text;
    }
}
