// The channel strips (mono, sub, bi-amp) and the talent strip in a design on a simulated
// DSP, from the class files of the flash image: their state variables reach their block's
// channel, a tuning name loads and applies that tuning, and names that are not plain file
// names are refused.
#include "app/products/ChannelStripBase.h"
#include "framework/core/VornException.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/Scene.h"
#include "tests/app/products/StripRig.h"

#include <gtest/gtest.h>

using productstest::StripRig;
using productstest::flashFile;

namespace {

const char* const kStrips = "Design/Strip0100000A/";
const char* const kBiamp = "Design/Strip0100000B/";

struct StripTest : ::testing::Test {
    StripTest()
        : rig({ "QuillfarthChannelStripBlock:10:StripBlock|<DeviceAbstraction Name=\"Strip\"><UByteProperty "
                "Name=\"outputs\">2</UByteProperty></DeviceAbstraction>",
                "QuillfarthBiampChannelStripBlock:11:BiampBlock",
                "QuillfarthMonoChannelStrip:20:Left|<UWordAttributeValue ID=\"32768\">10</UWordAttributeValue>"
                "<UByteAttributeValue ID=\"32769\">0</UByteAttributeValue>",
                "QuillfarthSubChannelStrip:21:Sub|<UWordAttributeValue ID=\"32768\">10</UWordAttributeValue>"
                "<UByteAttributeValue ID=\"32769\">1</UByteAttributeValue>",
                "QuillfarthBiampChannelStrip:22:Right|<UWordAttributeValue ID=\"32768\">11</UWordAttributeValue>"
                "<UByteAttributeValue ID=\"32769\">0</UByteAttributeValue>",
                "QuillfarthTalentChannelStrip:23:Talent" })
    {
        for (const char* name : { "Quillfarth_M12", "Quillfarth_B215" }) {
            const std::string path = std::string("/mnt/nandfs/usr/tunings/") + name + ".xml";
            rig.root.write(path, flashFile(path));
        }
    }
    std::string setTuning(unsigned int strip, const std::string& name)
    {
        testing::internal::CaptureStdout();
        try {
            rig.set(strip, "SpeakerTuning", name);
        } catch (const Vorn::VornException& e) {
            std::string out = testing::internal::GetCapturedStdout();
            return out + "threw " + e.what();
        }
        return testing::internal::GetCapturedStdout();
    }

    StripRig rig;
};

}

TEST_F(StripTest, StateVariablesReachTheirChannelOfTheBlock)
{
    struct Case {
        unsigned int strip;
        const char* sv;
        const char* text;
        std::string path;
        int row;
        int column;
        float value;
    };
    const std::string s = kStrips;
    const std::string b = kBiamp;
    const Case cases[] = {
        { 20, "SpeakerLevelGain", "-3", s + "Speaker Trim/Gain", 0, 0, -3 },
        { 21, "SpeakerLevelGain", "-5", s + "Speaker Trim/Gain", 0, 1, -5 },
        { 21, "Polarity", "Inverted", s + "Speaker Trim/Polarity Invert", 0, 1, 1 },
        { 20, "TrimMute", "On", s + "Speaker Trim/Mute", 0, 0, 1 },
        { 20, "LimiterThreshold", "-10", s + "Limiter/Threshold", 0, 0, -10 },
        { 21, "LimiterRelease", "250", s + "Limiter/Release", 0, 1, 250 },
        { 20, "SpeakerEQ_Band_1_Frequency", "125", s + "PEQ/Frequency", 0, 8, 125 },
        { 21, "SpeakerEQ_Band_14_Gain", "4", s + "PEQ/Gain", 1, 21, 4 },
        // Filter type 0 is 21 in the speaker and sidechain EQ, 1 in the second group.
        { 20, "SpeakerEQ_Band_2_Type", "Low Shelf", s + "PEQ/Filter Type", 0, 9, 12 },
        { 20, "RoomEQ_Band_1_Frequency", "800", s + "PEQ/Frequency", 0, 22, 800 },
        { 20, "RoomEQ_Band_12_Type", "High Pass", s + "PEQ/Filter Type", 0, 33, 8 },
        { 20, "SidechainEQ_Band_3_Frequency", "5000", s + "Sidechain EQ/Frequency", 0, 2, 5000 },
        { 21, "SidechainEQ_Band_1_Bypass", "On", s + "Sidechain EQ/Bypass", 1, 0, 1 },
        { 22, "SpeakerLevelGain", "-2", b + "Speaker Trim/Gain", 0, 0, -2 },
        { 22, "Output_2_ComponentCrossoverFreq", "300", b + "Component Crossover/Frequency", 0, 1, 300 },
        { 22, "Output_1_ComponentTrimGain", "-6", b + "Component Trim/Gain", 0, 0, -6 },
        { 22, "Output_2_ComponentMute", "On", b + "Component Trim/Mute", 0, 1, 1 },
        { 23, "Output_2_Gain", "-4", "Design/Talent01000017/Mixer/Output Gain", 1, 0, -4 },
    };
    for (const Case& c : cases) {
        rig.set(c.strip, c.sv, c.text);
        EXPECT_FLOAT_EQ(c.value, rig.dsp(c.path, c.row, c.column)) << c.sv;
    }
    // The type scripts: value 0 of each band group.
    rig.set(20, "SpeakerEQ_Band_2_Type", "Bell");
    EXPECT_FLOAT_EQ(21, rig.dsp(s + "PEQ/Filter Type", 0, 9));
    rig.set(20, "RoomEQ_Band_12_Type", "Bell");
    EXPECT_FLOAT_EQ(1, rig.dsp(s + "PEQ/Filter Type", 0, 33));

    // The crossover types written at creation: mono 1, sub 0, bi-amp channel 1 with its
    // high component 1 and its low component 0.
    EXPECT_EQ(1.0, rig.blockValue(10, 6, 0, 0));
    EXPECT_EQ(0.0, rig.blockValue(10, 6, 1, 0));
    EXPECT_EQ(1.0, rig.blockValue(11, 6, 0, 0));
    EXPECT_EQ(1.0, rig.blockValue(11, 45, 0, 0));
    EXPECT_EQ(0.0, rig.blockValue(11, 45, 1, 0));
}

TEST_F(StripTest, SecondGroupBypassSetsTheTwelveBandsAndNothingElse)
{
    rig.set(20, "SecondEQBypass", "On");
    for (unsigned short id = 200; id < 272; ++id)
        EXPECT_EQ((id - 200) % 6 == 5 ? 1.0 : ((id - 200) % 6 == 0 ? 1000.0 : ((id - 200) % 6 == 2 ? 1.0 : 0.0)),
                  rig.units(20, id))
            << id;
    for (int band = 22; band < 34; ++band)
        EXPECT_FLOAT_EQ(1, rig.dsp(std::string(kStrips) + "PEQ/Bypass", 0, band)) << band;
    EXPECT_EQ(0.0, rig.units(20, 113));  // a speaker EQ bypass
    rig.set(20, "SecondEQBypass", "Off");
    EXPECT_FLOAT_EQ(0, rig.dsp(std::string(kStrips) + "PEQ/Bypass", 0, 27));
}

TEST_F(StripTest, TuningNameWritesTheTuningIntoTheChannel)
{
    EXPECT_EQ("", setTuning(21, "Quillfarth_M12"));
    const float frequencies[] = { 40, 63, 100, 160, 250, 400, 630, 1000, 1600, 2500, 4000, 6300, 10000, 16000 };
    for (int k = 0; k < 14; ++k) {
        EXPECT_FLOAT_EQ(frequencies[k], rig.dsp(std::string(kStrips) + "PEQ/Frequency", 1, 8 + k)) << k;
        EXPECT_FLOAT_EQ(static_cast<float>(k % 5 - 2), rig.dsp(std::string(kStrips) + "PEQ/Gain", 1, 8 + k)) << k;
    }
    // High Pass (4) reaches the block as 8, Low Shelf (1) as 12, Low Pass (3) as 5.
    EXPECT_FLOAT_EQ(8, rig.dsp(std::string(kStrips) + "PEQ/Filter Type", 1, 8));
    EXPECT_FLOAT_EQ(12, rig.dsp(std::string(kStrips) + "PEQ/Filter Type", 1, 9));
    EXPECT_FLOAT_EQ(5, rig.dsp(std::string(kStrips) + "PEQ/Filter Type", 1, 21));
    // The second input's three filters are the sidechain EQ.
    EXPECT_FLOAT_EQ(80, rig.dsp(std::string(kStrips) + "Sidechain EQ/Frequency", 1, 0));
    EXPECT_FLOAT_EQ(2000, rig.dsp(std::string(kStrips) + "Sidechain EQ/Frequency", 1, 1));
    EXPECT_FLOAT_EQ(-1, rig.dsp(std::string(kStrips) + "Sidechain EQ/Gain", 1, 2));
    // The first input's limiter, its modes through their labels.
    EXPECT_FLOAT_EQ(6, rig.dsp(std::string(kStrips) + "Limiter/Knollary", 0, 1));
    EXPECT_FLOAT_EQ(200, rig.dsp(std::string(kStrips) + "Limiter/Release", 0, 1));
    EXPECT_EQ("On", rig.get(21, "LimiterAutoMode"));
    EXPECT_EQ("Off", rig.get(21, "LimiterBrimhold"));
    // The other strip of the block is untouched.
    EXPECT_FLOAT_EQ(1000, rig.dsp(std::string(kStrips) + "PEQ/Frequency", 0, 8));
}

TEST_F(StripTest, TuningApplicationTakesOnlyWhatTheTuningHolds)
{
    // One input of two filters: those two bands and the limiter are set; the other bands
    // and the sidechain EQ, which the tuning does not hold, keep their values.
    const std::string frequency = std::string(kStrips) + "PEQ/Frequency";
    rig.set(20, "SpeakerEQ_Band_3_Frequency", "300");
    rig.set(20, "SidechainEQ_Band_1_Frequency", "90");
    rig.root.write("/mnt/nandfs/usr/tunings/Short.xml",
                   "<SpeakerTuning><Cabinet><Input><Filter Frequency=\"50\" Type=\"Bell\"/><Filter Frequency=\"60\" "
                   "Type=\"Low Shelf\"/><Limiter Knollary=\"9\"/></Input></Cabinet></SpeakerTuning>");
    EXPECT_EQ("", setTuning(20, "Short"));
    EXPECT_FLOAT_EQ(50, rig.dsp(frequency, 0, 8));
    EXPECT_FLOAT_EQ(60, rig.dsp(frequency, 0, 9));
    EXPECT_FLOAT_EQ(12, rig.dsp(std::string(kStrips) + "PEQ/Filter Type", 0, 9));
    EXPECT_FLOAT_EQ(300, rig.dsp(frequency, 0, 10));
    EXPECT_FLOAT_EQ(90, rig.dsp(std::string(kStrips) + "Sidechain EQ/Frequency", 0, 0));
    EXPECT_FLOAT_EQ(9, rig.dsp(std::string(kStrips) + "Limiter/Knollary", 0, 0));
}

TEST_F(StripTest, AnEmptyNameTakesTheTuningOff)
{
    const std::string frequency = std::string(kStrips) + "PEQ/Frequency";
    // Without a tuning an empty name is no error and changes nothing.
    rig.set(20, "SpeakerEQ_Band_3_Frequency", "300");
    EXPECT_EQ("", setTuning(20, ""));
    EXPECT_FLOAT_EQ(300, rig.dsp(frequency, 0, 10));
    // With one, what the tuning wrote goes back to the class defaults; a value it left
    // alone stays. So on a bi-amp strip, for both components.
    rig.root.write("/mnt/nandfs/usr/tunings/Short.xml",
                   "<SpeakerTuning><Cabinet><Input><Filter Frequency=\"50\" Type=\"Low Shelf\"/>"
                   "<Limiter Knollary=\"9\"/></Input></Cabinet></SpeakerTuning>");
    EXPECT_EQ("", setTuning(20, "Short"));
    EXPECT_FLOAT_EQ(50, rig.dsp(frequency, 0, 8));
    EXPECT_EQ("", setTuning(22, "Quillfarth_B215"));
    EXPECT_EQ("Inverted", rig.get(22, "Output_2_ComponentTrimPolarity"));
    for (unsigned int strip : { 20u, 22u }) {
        EXPECT_EQ("", setTuning(strip, "")) << strip;
        EXPECT_EQ("", rig.get(strip, "SpeakerTuning")) << strip;
    }
    EXPECT_FLOAT_EQ(1000, rig.dsp(frequency, 0, 8));
    EXPECT_FLOAT_EQ(21, rig.dsp(std::string(kStrips) + "PEQ/Filter Type", 0, 8));  // Bell
    EXPECT_FLOAT_EQ(0, rig.dsp(std::string(kStrips) + "Limiter/Knollary", 0, 0));
    EXPECT_FLOAT_EQ(300, rig.dsp(frequency, 0, 10));
    EXPECT_EQ("1000", rig.get(22, "Output_1_ComponentCrossoverFreq"));
    EXPECT_EQ("Normal", rig.get(22, "Output_2_ComponentTrimPolarity"));
    EXPECT_EQ("0", rig.get(22, "Output_1_ComponentTrimGain"));
    // A tuning loaded after that starts from a strip without one.
    EXPECT_EQ("", setTuning(20, "Short"));
    EXPECT_FLOAT_EQ(9, rig.dsp(std::string(kStrips) + "Limiter/Knollary", 0, 0));
}

TEST_F(StripTest, BiampTuningSetsBothComponents)
{
    EXPECT_EQ("", setTuning(22, "Quillfarth_B215"));
    EXPECT_EQ("1200", rig.get(22, "Output_1_ComponentCrossoverFreq"));
    EXPECT_EQ("LR24", rig.get(22, "Output_1_ComponentCrossoverFilterType"));
    EXPECT_EQ("-4.5", rig.get(22, "Output_1_ComponentTrimGain"));
    EXPECT_EQ("Normal", rig.get(22, "Output_1_ComponentTrimPolarity"));
    EXPECT_EQ("Inverted", rig.get(22, "Output_2_ComponentTrimPolarity"));
    EXPECT_FLOAT_EQ(0.25f, rig.dsp(std::string(kBiamp) + "Component Delay/Delay Time", 0, 0));
    EXPECT_FLOAT_EQ(1200, rig.dsp(std::string(kBiamp) + "Component Crossover/Frequency", 0, 1));
    // The first input's EQ and limiter as for any strip.
    EXPECT_FLOAT_EQ(3150, rig.dsp(std::string(kBiamp) + "PEQ/Frequency", 0, 8));
    EXPECT_FLOAT_EQ(4, rig.dsp(std::string(kBiamp) + "Limiter/Knollary", 0, 0));
    // The crossover types stay as set at creation.
    EXPECT_EQ(1.0, rig.blockValue(11, 45, 0, 0));
    EXPECT_EQ(0.0, rig.blockValue(11, 45, 1, 0));
}

TEST_F(StripTest, MissingTuningThrowsAndChangesNothing)
{
    EXPECT_EQ("Exception: Speaker tuning Error: Speaker tuning file does not exist: "
              "/mnt/nandfs/usr/tunings/Nowhere.xml\nthrew Speaker file error",
              setTuning(20, "Nowhere"));
    EXPECT_FLOAT_EQ(1000, rig.dsp(std::string(kStrips) + "PEQ/Frequency", 0, 8));
    // The refused name goes back to the tuning in effect: none, then the one loaded.
    EXPECT_EQ("", rig.get(20, "SpeakerTuning"));
    EXPECT_EQ("", setTuning(20, "Quillfarth_M12"));
    const float loaded = rig.dsp(std::string(kStrips) + "PEQ/Frequency", 0, 8);
    EXPECT_NE(std::string::npos, setTuning(20, "NoSuchTuning").find("threw Speaker file error"));
    EXPECT_EQ("Quillfarth_M12", rig.get(20, "SpeakerTuning"));
    EXPECT_FLOAT_EQ(loaded, rig.dsp(std::string(kStrips) + "PEQ/Frequency", 0, 8));
}

TEST_F(StripTest, NamesThatAreNotPlainFileNamesAreRefusedBeforeTheyAreStored)
{
    EXPECT_EQ("", setTuning(20, "Quillfarth_M12"));
    const std::string refused[] = { "../M12", "sub/M12", "..", "a\\b", std::string("M12\0x", 5),
                                    std::string(ChannelStripBase::MAX_TUNING_NAME_LENGTH + 1, 'a') };
    for (const std::string& name : refused) {
        const std::string out = setTuning(20, name);
        EXPECT_EQ(0u, out.find("Exception: Speaker tuning Error: Speaker tuning name ")) << out;
        EXPECT_NE(std::string::npos, out.find("\nthrew Speaker tuning name")) << out;
        EXPECT_EQ("Quillfarth_M12", rig.get(20, "SpeakerTuning"));
    }

    // A recall of stored settings sets without validation: the name is put back, reported
    // and refused all the same, and nothing is loaded.
    rig.set(20, "SpeakerEQ_Band_1_Frequency", "125");
    Vorn::Scene stored;
    stored[Vorn::LocalSVAddress(rig.object(20).getLocalAddress(), ChannelStripBase::TUNING_NAME_SV)] =
        Vorn::ZynValue(Vorn::ZynString("../tunings/Quillfarth_B215"));
    testing::internal::CaptureStdout();
    EXPECT_THROW(rig.designRig.node().recallScene(stored, Vorn::Admin), Vorn::VornException);
    EXPECT_EQ("Exception: Speaker tuning Error: Speaker tuning name is not a plain file name: "
              "../tunings/Quillfarth_B215\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ("Quillfarth_M12", rig.get(20, "SpeakerTuning"));
    EXPECT_FLOAT_EQ(125, rig.dsp(std::string(kStrips) + "PEQ/Frequency", 0, 8));
}

TEST_F(StripTest, TalentDelaysStayEqual)
{
    rig.set(23, "Output_1_DelayTime", "0.0025");
    EXPECT_EQ(250.0, rig.units(23, 4));
    EXPECT_FLOAT_EQ(250, rig.dsp("Design/Talent01000017/Delay/Delay Time", 0, 1));
    rig.set(23, "Output_2_DelayTime", "0.001");
    EXPECT_FLOAT_EQ(100, static_cast<float>(rig.units(23, 3)));
    rig.set(23, "Output_1_Gain", "-3");
    EXPECT_FLOAT_EQ(100, static_cast<float>(rig.units(23, 3)));
}
