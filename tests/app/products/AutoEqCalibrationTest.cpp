// The room calibration on the product rig: entering and leaving calibration mode, the
// results it writes and keeps, and its four procedures, with the measuring blocks played
// by the test (it sets the result meters the way the blocks' answers arrive). Pauses are
// recorded by the rig, never waited for.
#include "app/products/ZqAutoEq.h"
#include "app/products/ZqAutoEqStates.h"
#include "app/products/ProductObjects.h"
#include "framework/objects/SVBase.h"
#include "tests/app/products/ProductRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using producttest::ProductRig;
using producttest::RigOptions;

namespace {

class Calibration {
public:
    explicit Calibration(unsigned int configuration, RigOptions options = {})
        : rig(configuration, options)
        , eq(dynamic_cast<ZqAutoEq&>(rig.object("AutoEq")))
    {
        eq.setConfiguration(static_cast<unsigned char>(configuration));
        rig.bassSwitches.clear();
    }

    void set(const std::string& name, double units)
    {
        products::svNamed(eq, name).setValueFromUnits(units, Vorn::Admin, true);
    }
    void set(unsigned short id, double units) { eq.findSV(id, Vorn::Admin)->setValueFromUnits(units, Vorn::Admin, true); }
    double get(const std::string& name) { return products::unitsOf(eq, name); }
    double channel(unsigned int i, const char* suffix) { return get("Channel_" + std::to_string(i + 1) + suffix); }
    void enable(std::initializer_list<unsigned int> channels)
    {
        for (unsigned int i : channels)
            set("Channel_" + std::to_string(i + 1) + "_Enable", 1);
    }
    std::string stripName(unsigned int i) { return eq.getChannelStrips()[i]->getName(); }
    double strip(unsigned int i, const std::string& name) { return rig.sv(stripName(i), name); }
    void setStrip(unsigned int i, const std::string& name, double units) { rig.set(stripName(i), name, units); }
    double gain(unsigned int i) { return strip(i, "SpeakerLevelGain"); }
    std::string status() { return eq.getSVValue<Vorn::ZynString>(eq.findSV("Status", Vorn::Admin, true)); }
    void command(int c) { set("Command", c); }
    // The blocks' answers.
    void level(int code) { set("LevelResultMeter", code); }
    void result(int code) { set("AutoEqResultMeter", code); }
    template <class State>
    bool in()
    {
        return eq.state_cast<const State*>() != nullptr;
    }

    ProductRig rig;
    ZqAutoEq& eq;
};

// Trims the channel being measured with the block proposing `adjustment` at once.
void trimWith(Calibration& c, float adjustment)
{
    c.level(8);
    c.set("LevelAdjustAmountMeter", adjustment);
}

// The 36 PEQ results of one channel: band b at 100 * (b + 1) Hz, gain -b dB, Q 2.
void deliverPeq(Calibration& c, float offset)
{
    for (unsigned int b = 0; b < 12; ++b) {
        c.set(static_cast<unsigned short>(5000 + 3 * b), 100.0 * (b + 1) + offset);
        c.set(static_cast<unsigned short>(5001 + 3 * b), -1.0 * b);
        c.set(static_cast<unsigned short>(5002 + 3 * b), 2.0);
    }
}

}

TEST(AutoEqCalibrationTest, CalibrationModeSavesNeutralisesAndRestores)
{
    Calibration c(2);
    // Before: channel 0 muted and soloed, a master gain, muted talent outputs, a user EQ.
    c.setStrip(0, "IsMuted", 1);
    c.setStrip(0, "IsSoloed", 1);
    c.setStrip(0, "Input_2_MixLevel", -30);
    c.setStrip(21, "Input_3_MixLevel", -25);
    c.setStrip(3, "SpeakerLevelGain", -7);
    c.rig.set("BassManager", "MasterGain", -6);
    c.rig.set("TalentStrip_23_24", "Output_1_OutputMute", 1);
    c.enable({0, 21});

    c.set("AutoCalibrationEnable", 1);
    EXPECT_TRUE(c.eq.isInAutoEqMode());
    EXPECT_EQ(c.status(), "Ready");
    for (unsigned int i : {0u, 5u, 21u}) {
        EXPECT_EQ(c.strip(i, "IsMuted"), 1) << i;
        EXPECT_EQ(c.strip(i, "IsSoloed"), 0) << i;
    }
    EXPECT_EQ(c.strip(0, "Input_2_MixLevel"), 0.0);
    EXPECT_EQ(c.strip(21, "Input_3_MixLevel"), 0.0);
    EXPECT_EQ(c.strip(0, "AlignToMaxDistance"), 1);
    EXPECT_EQ(c.strip(1, "AlignToMaxDistance"), 0);
    EXPECT_EQ(c.eq.getSavedMutes()[0], 1);
    EXPECT_EQ(c.eq.getSavedSolos()[0], 1);
    EXPECT_EQ(c.eq.getSavedMasterGain(), -6.0f);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterMute"), 0);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterGain"), 0.0);
    EXPECT_EQ(c.rig.sv("BassManager", "IsBassManagementEnabled"), 0);
    EXPECT_EQ(c.rig.sv("BassManager", "Input_1_Gain"), -120.0);
    EXPECT_EQ(c.rig.sv("BassManager", "Input_2_Gain"), 0.0);
    EXPECT_EQ(c.rig.sv("BassManager", "Input_3_Gain"), 0.0);
    EXPECT_EQ(c.rig.sv("BassManager", "Input_3_IsLFE"), 1);
    EXPECT_EQ(c.rig.sv("UserEQ", "Channel_1_Band_1_Gain"), 0.0);
    EXPECT_EQ(c.rig.sv("UserEQ", "Channel_22_Band_8_Gain"), 0.0);
    EXPECT_EQ(c.rig.sv("UserEQ", "Channel_23_Band_1_Gain"), 3.0);
    EXPECT_EQ(c.rig.sv("TalentStrip_23_24", "Output_2_OutputMute"), 1);
    EXPECT_EQ(c.get("AutoEqNumberOfMicPositions"), 64);
    EXPECT_EQ(c.rig.bassSwitches, std::vector<bool>({false, true}));

    // A second switch-on changes nothing; a procedure disturbs a saved setting.
    c.set("AutoCalibrationEnable", 1);
    EXPECT_EQ(c.rig.bassSwitches.size(), 2u);
    c.eq.setChannelMute(0, false);
    c.eq.setChannelGain(3, -40);

    c.set("AutoCalibrationEnable", 0);
    EXPECT_FALSE(c.eq.isInAutoEqMode());
    EXPECT_EQ(c.status(), "Not Enabled");
    EXPECT_EQ(c.strip(0, "IsMuted"), 1);
    EXPECT_EQ(c.strip(0, "IsSoloed"), 1);
    EXPECT_EQ(c.strip(5, "IsMuted"), 0);
    EXPECT_EQ(c.strip(0, "Input_2_MixLevel"), -30);
    EXPECT_EQ(c.strip(21, "Input_3_MixLevel"), -25);
    EXPECT_EQ(c.strip(3, "SpeakerLevelGain"), -7);
    EXPECT_EQ(c.strip(0, "AlignToMaxDistance"), 0);
    EXPECT_EQ(c.channel(0, "_Enable"), 0);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterGain"), -6);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterMute"), 0);
    EXPECT_EQ(c.rig.sv("BassManager", "IsBassManagementEnabled"), 1);
    EXPECT_EQ(c.rig.sv("UserEQ", "Channel_1_Band_1_Gain"), 3.0);
    // The talent outputs are unmuted whatever they were.
    EXPECT_EQ(c.rig.sv("TalentStrip_23_24", "Output_1_OutputMute"), 0);
    EXPECT_EQ(c.rig.bassSwitches.back(), true);

    // Switching off again does nothing.
    c.set("AutoCalibrationEnable", 0);
    EXPECT_EQ(c.rig.bassSwitches.size(), 4u);
}

TEST(AutoEqCalibrationTest, LeavingAfterAFailedEntryRunsEveryStepAndReportsTheFailure)
{
    RigOptions options;
    options.withoutTalentStrip = true;
    Calibration c(4, options);
    c.rig.set("BassManager", "MasterGain", -9);
    c.setStrip(2, "IsMuted", 1);

    // Entry stops where it looks for the talent strip, yet the object is in the mode.
    c.set("AutoCalibrationEnable", 1);
    EXPECT_TRUE(c.eq.isInAutoEqMode());
    EXPECT_EQ(c.rig.bassSwitches, std::vector<bool>({false}));

    c.rig.set("BassManager", "MasterMute", 1);
    c.rig.set("BassManager", "MasterGain", -50);
    c.set("AutoCalibrationEnable", 0);
    // Every step after the failing one ran: saved settings back, master unmuted at the gain
    // it had, the bass manager switched on, the mode left.
    EXPECT_FALSE(c.eq.isInAutoEqMode());
    EXPECT_EQ(c.rig.sv("BassManager", "MasterMute"), 0);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterGain"), -9);
    EXPECT_EQ(c.rig.bassSwitches.back(), true);
    EXPECT_EQ(c.strip(2, "IsMuted"), 1);
    EXPECT_EQ(c.status().rfind("Calibration Error: Leaving AutoEQMode: ", 0), 0u) << c.status();
}

TEST(AutoEqCalibrationTest, ResultsWrittenToTheStrips)
{
    Calibration c(5);
    // Channel 0: the tuning's high-pass (type 4) at 100 Hz in band 3; channel 1 at 300 Hz;
    // channel 2 has none.
    c.setStrip(0, "SpeakerEQ_Band_3_Type", 4);
    c.setStrip(0, "SpeakerEQ_Band_3_Frequency", 100);
    c.setStrip(1, "SpeakerEQ_Band_1_Type", 4);
    c.setStrip(1, "SpeakerEQ_Band_1_Frequency", 300);
    EXPECT_FLOAT_EQ(c.eq.getChannelLowerFreqBound(0), 79.37005f);
    EXPECT_FLOAT_EQ(c.eq.getChannelLowerFreqBound(1), 200.0f);
    EXPECT_FLOAT_EQ(c.eq.getChannelLowerFreqBound(2), 40.0f);

    c.eq.setAutoEqFrequencyBoundaries(50, ZqAutoEq::SubChannel);
    EXPECT_EQ(c.get("AutoEqHighBoundaryFreq"), 120);
    EXPECT_EQ(c.get("AutoLevelRMSLevelMaxFreq"), 100);
    c.eq.setAutoEqFrequencyBoundaries(70, ZqAutoEq::TalentChannel);
    EXPECT_EQ(c.get("AutoEqLowBoundaryFreq"), 50);
    c.eq.setAutoEqFrequencyBoundaries(70, ZqAutoEq::BiampChannel);
    EXPECT_EQ(c.get("AutoEqLowBoundaryFreq"), 70);
    EXPECT_EQ(c.get("AutoEqTargetCurveAvgMaxFreq"), 4000);

    // Nothing measured: final gains change nothing (never a -120 dB master); final delays
    // only clear the largest distance.
    c.rig.set("BassManager", "MasterGain", -5);
    c.eq.setChannelGain(0, -10);
    c.eq.updateFinalGains();
    EXPECT_EQ(c.rig.sv("BassManager", "MasterGain"), -5);
    EXPECT_EQ(c.gain(0), -10);
    c.rig.set("BassManager", "MaxSpeakerDistance", 700);
    c.eq.updateFinalDelays();
    EXPECT_EQ(c.rig.sv("BassManager", "MaxSpeakerDistance"), 0.0);

    // Channels 0 to 2 bi-amp measured at 2, 5 and 3, channel 3 at 9 but with its EQ
    // calculated (8), channel 10 a sub at 7.
    const float delays[] = {2, 5, 3, 9};
    const float gains[] = {-10, -4, -7, -1};
    for (unsigned int i = 0; i < 4; ++i) {
        c.eq.setChannelGain(i, gains[i]);
        c.eq.setChannelValue(i, "_AutoEqResult", i == 3 ? 8 : 7);
        c.eq.setChannelValue(i, "_MeasuredDelay", delays[i]);
        c.eq.setChannelValue(i, "_MeasuredDistance", delays[i] * 100);
    }
    c.eq.setChannelValue(10, "_AutoEqResult", 7);
    c.eq.setChannelValue(10, "_MeasuredDelay", 7);
    c.eq.setChannelGain(10, -8);
    c.eq.updateFinalDelays();
    EXPECT_EQ(c.channel(0, "_Delay"), 3);
    EXPECT_EQ(c.channel(1, "_Delay"), 0);
    EXPECT_EQ(c.channel(2, "_Delay"), 2);
    EXPECT_EQ(c.channel(3, "_Delay"), 0);
    EXPECT_EQ(c.channel(10, "_Delay"), 0);
    EXPECT_EQ(c.rig.sv("BassManager", "MaxSpeakerDistance"), 500);
    EXPECT_EQ(c.strip(0, "DistanceFromHome"), 200);
    EXPECT_EQ(c.strip(3, "DistanceFromHome"), 0);

    c.eq.updateFinalGains();
    EXPECT_EQ(c.gain(0), -6);
    EXPECT_EQ(c.gain(1), 0);
    EXPECT_EQ(c.gain(2), -3);
    EXPECT_EQ(c.gain(3), -1);
    EXPECT_EQ(c.gain(10), -4);
    EXPECT_EQ(c.channel(10, "_LevelCalibratedGain"), -4);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterGain"), -4);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterGainAt85dBSpl"), -4);
    EXPECT_EQ(c.eq.getCalibratedMasterGain(), -4);

    // The bump starts from the object's record of the gain, not the strip's.
    c.setStrip(0, "SpeakerLevelGain", -30);
    c.eq.bumpChannelGain(0, 2);
    EXPECT_EQ(c.gain(0), -4);
}

TEST(AutoEqCalibrationTest, ApplyingKeepsOnlyCompletedResultsThroughLeaving)
{
    Calibration c(1);
    c.enable({0});
    c.set("AutoCalibrationEnable", 1);
    c.eq.setChannelGain(0, -12);
    c.setStrip(0, "RoomEQ_Band_1_Gain", 4);
    c.eq.setChannelValue(0, "_AutoEqResult", 7);
    c.set("AutoEqEnable", 1);

    // Neither procedure has completed: nothing is kept, the switch reads 0 again, and the
    // step ends with the status every apply ends with.
    c.set("ApplyCalibrationSettings", 1);
    EXPECT_EQ(c.status(), "Results are applied to channels.");
    EXPECT_EQ(c.get("ApplyCalibrationSettings"), 0);
    EXPECT_EQ(c.rig.pauses.back(), std::chrono::milliseconds(1000));

    c.set("AutoCalibrationEnable", 0);
    EXPECT_EQ(c.gain(0), 0.0);
    EXPECT_EQ(c.strip(0, "RoomEQ_Band_1_Gain"), 0.0);
}

// The four procedures from operator commands to the results kept in the strips, as a
// whole calibration of three mono channels and a sub in configuration 1.
TEST(AutoEqCalibrationTest, AWholeCalibrationAgainstTheRoom)
{
    Calibration c(1);
    c.setStrip(0, "SpeakerEQ_Band_2_Type", 4);
    c.setStrip(0, "SpeakerEQ_Band_2_Frequency", 100);
    c.setStrip(5, "SpeakerLevelGain", -3);
    c.rig.set("BassManager", "MasterGain", -20);
    c.enable({0, 1, 2, 20});
    c.set("AutoCalibrationEnable", 1);
    ASSERT_TRUE(c.in<autoeq::IdleState>());

    // Pre-level trim.
    c.command(1);
    ASSERT_TRUE(c.in<autoeq::AutoTrimState>());
    EXPECT_EQ(c.status(), "Measuring Channel 1");
    EXPECT_EQ(c.get("LevelCommand"), 1);
    EXPECT_EQ(c.gain(0), -60);
    EXPECT_EQ(c.strip(0, "IsMuted"), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(c.get("LevelLowBoundaryFreq")), 79.37005f);
    EXPECT_EQ(c.get("LevelHighBoundaryFreq"), 20000);
    c.level(5);  // no signal at -60 dB: 12 dB more
    EXPECT_EQ(c.gain(0), -48);
    EXPECT_EQ(c.get("LevelCommand"), 1);
    c.level(7);
    EXPECT_EQ(c.get("LevelCommand"), 2);
    trimWith(c, 3.0f);  // outside the window: again from -45 dB
    EXPECT_EQ(c.gain(0), -45);
    EXPECT_EQ(c.channel(0, "_LevelResult"), 0);
    trimWith(c, 1.5f);
    EXPECT_EQ(c.gain(0), -43.5);
    EXPECT_EQ(c.channel(0, "_LevelResult"), 7);
    EXPECT_EQ(c.channel(0, "_LevelCalibration"), 1.5);
    EXPECT_EQ(c.status(), "Measuring Channel 2");
    trimWith(c, -2.0f);
    trimWith(c, 0.5f);
    EXPECT_EQ(c.status(), "Measuring Channel 21");
    EXPECT_EQ(c.get("LevelHighBoundaryFreq"), 120);
    trimWith(c, 0.0f);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_EQ(c.status(), "Ready");
    EXPECT_EQ(c.get("LevelCommand"), 0);
    EXPECT_EQ(c.gain(1), -62);
    EXPECT_EQ(c.gain(2), -59.5);
    EXPECT_EQ(c.gain(20), -60);
    EXPECT_EQ(c.gain(5), -3);
    EXPECT_EQ(c.channel(20, "_LevelResult"), 7);

    // System delay and latency on channel 1.
    c.set("ChannelForSystemCalibration", 1);
    c.rig.pauses.clear();
    c.command(2);
    ASSERT_TRUE(c.in<autoeq::SystemDelayState>());
    EXPECT_EQ(c.get("AutoEqCommand"), 1);
    EXPECT_EQ(c.get("AutoEqChirpGain"), -84);
    EXPECT_EQ(c.gain(1), -62);  // 0 dB only for the first second
    EXPECT_EQ(c.rig.pauses,
              std::vector<std::chrono::milliseconds>({std::chrono::milliseconds(200), std::chrono::milliseconds(1000)}));
    c.result(5);
    EXPECT_EQ(c.get("AutoEqChirpGain"), -78);
    EXPECT_EQ(c.get("SystemCalibrationResult"), 5);
    c.result(7);
    EXPECT_EQ(c.status(), "Calculating");
    EXPECT_EQ(c.get("AutoEqCommand"), 2);
    c.result(9);
    ASSERT_TRUE(c.in<autoeq::SystemUpdateLatencyState>());
    c.set("AutoDelayTimeOfFlightMeter", 12.5);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_EQ(c.get("AutoDelayHardwareLatencyMs"), 12.5);
    EXPECT_EQ(c.get("SystemCalibrationResult"), 7);
    EXPECT_EQ(c.get("AutoEqCommand"), 0);

    // Auto-EQ at two microphone positions.
    c.command(3);
    ASSERT_TRUE(c.in<autoeq::AutoEqState>());
    EXPECT_EQ(c.get("AutoEqNumberOfChannels"), 4);
    EXPECT_EQ(c.status(), "Measuring Channel 1");
    EXPECT_FLOAT_EQ(static_cast<float>(c.get("AutoEqLowBoundaryFreq")), 79.37005f);
    EXPECT_EQ(c.get("AutoEqHighBoundaryFreq"), 600);
    c.result(7);
    EXPECT_EQ(c.get("AutoEqCommand"), 2);
    c.result(8);
    c.result(8);
    c.result(8);
    EXPECT_EQ(c.status(), "Measuring Channel 21");
    EXPECT_EQ(c.get("AutoEqHighBoundaryFreq"), 120);
    c.result(9);
    EXPECT_EQ(c.status(), "Ready For Next Mic Position");
    EXPECT_EQ(c.channel(20, "_AutoEqResult"), 7);
    EXPECT_EQ(c.get("AutoEqCommand"), 0);
    c.command(4);
    EXPECT_EQ(c.channel(0, "_AutoEqResult"), 0);
    EXPECT_EQ(c.status(), "Measuring Channel 1");
    c.result(8);
    c.result(8);
    c.result(8);
    c.result(10);
    EXPECT_EQ(c.status(), "Calculating AutoEq Results: 1");
    EXPECT_EQ(c.get("AutoEqCommand"), 5);
    for (unsigned int i : {0u, 1u, 2u, 20u}) {
        if (i == 1u) {
            // PEQ values the block has not announced as results are not applied.
            deliverPeq(c, 50.0f);
            EXPECT_EQ(c.channel(1, "_AutoEqResult"), 7);
        }
        c.result(11);
        EXPECT_EQ(c.status(), "Auto Eq Results Ready");
        deliverPeq(c, static_cast<float>(i));
        EXPECT_EQ(c.channel(i, "_AutoEqResult"), 8) << i;
        EXPECT_EQ(c.strip(i, "RoomEQ_Band_2_Frequency"), 200 + i);
        EXPECT_EQ(c.strip(i, "RoomEQ_Band_12_Gain"), -11);
        EXPECT_EQ(c.get("Channel_" + std::to_string(i + 1) + "_Peq_Band_12_Q"), 2);
        if (i != 20u)
            c.result(10);
    }
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_TRUE(c.eq.isAutoEqDone());

    // Final level: times of flight 2, 5 and 3 on the monos.
    c.set("LevelReferenceLevel", 75);
    c.command(6);
    ASSERT_TRUE(c.in<autoeq::FinalLevelState>());
    EXPECT_EQ(c.get("AutoLevelRMSLevelOffset"), -75);
    EXPECT_EQ(c.channel(0, "_AutoEqResult"), 0);
    const float levels[] = {2.5f, -1.0f, 0.0f, 4.0f};
    const float flights[] = {2.0f, 5.0f, 3.0f, 9.0f};
    const unsigned int channels[] = {0, 1, 2, 20};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c.status(), "Measuring Channel " + std::to_string(channels[k] + 1));
        c.result(8);
        EXPECT_EQ(c.status(), "Calculating...");
        // The time of flight first: the channel stays current until its level arrives.
        c.set("AutoDelayTimeOfFlightMeter", flights[k]);
        EXPECT_EQ(c.eq.getCurrentChannel(), channels[k]);
        c.set("AutoLevelRMSLevelMeter", levels[k]);
    }
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_TRUE(c.eq.isFinalLevelDone());
    EXPECT_EQ(c.get("AutoEqCommand"), 0);
    EXPECT_EQ(c.channel(0, "_MeasuredLevel"), -2.5);
    EXPECT_EQ(c.channel(1, "_MeasuredDistance"), 500);
    // Gains -46, -61, -59.5 and -64 dB: the loudest goes to 0 dB and the master takes -46.
    EXPECT_EQ(c.gain(0), 0);
    EXPECT_EQ(c.gain(1), -15);
    EXPECT_EQ(c.gain(2), -13.5);
    EXPECT_EQ(c.gain(20), -18);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterGain"), -46);
    EXPECT_EQ(c.channel(0, "_Delay"), 3);
    EXPECT_EQ(c.channel(1, "_Delay"), 0);
    EXPECT_EQ(c.channel(2, "_Delay"), 2);
    EXPECT_EQ(c.rig.sv("BassManager", "MaxSpeakerDistance"), 500);

    // Accept, then leave: the results stay, everything else comes back.
    c.set("ApplyCalibrationSettings", 1);
    EXPECT_EQ(c.status(), "Results are applied to channels.");
    c.set("AutoCalibrationEnable", 0);
    EXPECT_EQ(c.gain(1), -15);
    EXPECT_EQ(c.gain(5), -3);
    EXPECT_EQ(c.strip(2, "DistanceFromHome"), 300);
    EXPECT_EQ(c.strip(20, "RoomEQ_Band_1_Frequency"), 120);
    EXPECT_EQ(c.rig.sv("BassManager", "MasterGain"), -46);
    EXPECT_EQ(c.strip(0, "IsMuted"), 0);
}

// A block that answers the read after a channel's EQ with that channel's results again
// instead of being ready for the next: the calibration is not done until every enabled
// channel has its EQ, and the repeat starts the next channel's calculation.
TEST(AutoEqCalibrationTest, RepeatedResultsNeverEndTheAutoEqEarly)
{
    Calibration c(1);
    c.enable({0, 1});
    c.set("AutoCalibrationEnable", 1);
    c.command(3);
    c.result(8);
    c.result(10);
    ASSERT_EQ(c.status(), "Calculating AutoEq Results: 1");
    c.result(11);
    deliverPeq(c, 0.0f);
    EXPECT_EQ(c.channel(0, "_AutoEqResult"), 8);
    EXPECT_EQ(c.get("AutoEqCommand"), 0) << "idle, waiting for the next channel";

    // The block still says its results are ready, and they are channel 1's once more.
    c.result(0);
    c.result(11);
    deliverPeq(c, 0.0f);
    EXPECT_TRUE(c.in<autoeq::AutoEqState>());
    EXPECT_FALSE(c.eq.isAutoEqDone());
    EXPECT_EQ(c.channel(1, "_AutoEqResult"), 7);
    EXPECT_EQ(c.status(), "Calculating AutoEq Results: 2");
    EXPECT_EQ(c.get("AutoEqCommand"), 5);
    EXPECT_EQ(c.eq.getCurrentChannel(), 1u);

    c.result(0);
    c.result(11);
    deliverPeq(c, 1.0f);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_TRUE(c.eq.isAutoEqDone());
    EXPECT_EQ(c.channel(1, "_AutoEqResult"), 8);
    EXPECT_EQ(c.strip(1, "RoomEQ_Band_2_Frequency"), 201);
}

// Pause, resume and cancel in each procedure.
TEST(AutoEqCalibrationTest, EachProcedurePausesResumesAndCancels)
{
    Calibration c(3);
    c.enable({0, 4});
    c.set("AutoCalibrationEnable", 1);
    c.set("ChannelForSystemCalibration", 4);

    // Pre-level trim: an error pauses at -60 dB; resume measures the channel again.
    c.command(1);
    c.eq.setChannelGain(0, -36);
    c.level(2);
    EXPECT_EQ(c.status(), "PreLevel Error");
    EXPECT_EQ(c.channel(0, "_LevelResult"), 2);
    EXPECT_EQ(c.gain(0), -60);
    EXPECT_EQ(c.get("LevelCommand"), 4);
    c.command(8);
    EXPECT_EQ(c.status(), "Measuring Channel 1");
    EXPECT_EQ(c.get("LevelCommand"), 1);
    c.command(7);
    c.level(8);  // a running measurement's answer is still taken while paused
    c.command(9);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_EQ(c.get("LevelCommand"), 0);
    EXPECT_EQ(c.channel(0, "_LevelResult"), 0);
    EXPECT_EQ(c.status(), "Ready");
    EXPECT_EQ(c.get("Command"), 0);

    // System delay: a clip at the lowest level is an error; resume starts at -84 dB again.
    c.command(2);
    c.result(2);
    EXPECT_EQ(c.status(), "System Measurement Error");
    c.command(8);
    EXPECT_EQ(c.status(), "Measuring...");
    c.result(7);
    c.command(9);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_EQ(c.get("AutoEqCommand"), 0);
    EXPECT_EQ(c.strip(4, "IsMuted"), 1);

    // Auto-EQ: an error on the second channel; resume measures it again, channel 0 keeps 7.
    c.command(3);
    c.result(8);
    c.result(3);
    EXPECT_EQ(c.status(), "AutoCalibration Error");
    EXPECT_EQ(c.channel(4, "_AutoEqResult"), 3);
    c.command(8);
    EXPECT_EQ(c.status(), "Measuring Channel 5");
    EXPECT_EQ(c.channel(0, "_AutoEqResult"), 7);
    c.command(7);
    EXPECT_EQ(c.get("Command"), 0);
    c.command(9);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_EQ(c.channel(0, "_AutoEqResult"), 0);
    EXPECT_FALSE(c.eq.isAutoEqDone());

    // Final level: the failed channel stays first; cancel computes nothing.
    c.command(6);
    c.result(5);
    EXPECT_EQ(c.status(), "Final Level Error");
    c.command(8);
    EXPECT_EQ(c.status(), "Measuring Channel 1");
    c.result(8);
    c.set("AutoLevelRMSLevelMeter", 1.0);
    c.set("AutoDelayTimeOfFlightMeter", 4.0);
    EXPECT_EQ(c.status(), "Measuring Channel 5");
    c.command(9);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_FALSE(c.eq.isFinalLevelDone());
    EXPECT_EQ(c.channel(0, "_MeasuredDelay"), 4.0);

    // Starting with no channel enabled: the trim stays idle, the others complete at once.
    c.set("Channel_1_Enable", 0);
    c.set("Channel_5_Enable", 0);
    c.command(1);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    c.command(3);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_TRUE(c.eq.isAutoEqDone());
    c.command(6);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_TRUE(c.eq.isFinalLevelDone());
}

// Where the pre-level trim and the system delay stop changing a level: four retries of a
// correction, the 12 dB steps up to 0 dB, the 6 dB steps of the signal and the clip latch.
TEST(AutoEqCalibrationTest, TheTrimAndTheSystemDelayStopAtTheirLimits)
{
    Calibration c(1);
    c.enable({0, 1});
    c.set("AutoCalibrationEnable", 1);

    // Channel 0 stays too quiet: four retries of +3 dB, then the fifth correction decides
    // the channel as low and the trim goes on; channel 1 stays too loud and is accepted
    // after four retries with the fifth correction.
    c.command(1);
    for (float expected : {-57.0f, -54.0f, -51.0f, -48.0f}) {
        trimWith(c, 3.0f);
        EXPECT_EQ(c.gain(0), expected);
        EXPECT_EQ(c.status(), "Measuring Channel 1");
    }
    trimWith(c, 3.0f);
    EXPECT_EQ(c.channel(0, "_LevelResult"), 6);
    EXPECT_EQ(c.channel(0, "_LevelCalibration"), 3.0);
    EXPECT_EQ(c.gain(0), -48);
    EXPECT_EQ(c.status(), "Measuring Channel 2");
    for (int k = 0; k < 5; ++k)
        trimWith(c, -5.0f);
    EXPECT_EQ(c.channel(1, "_LevelResult"), 7);
    EXPECT_EQ(c.gain(1), -85);
    EXPECT_TRUE(c.in<autoeq::IdleState>());

    // No signal: the gain climbs in 12 dB steps to 0 dB, where no signal is an error.
    c.command(1);
    for (float expected : {-48.0f, -36.0f, -24.0f, -12.0f, 0.0f}) {
        c.level(5);
        EXPECT_EQ(c.gain(0), expected);
    }
    c.level(5);
    EXPECT_EQ(c.status(), "PreLevel Error");
    EXPECT_EQ(c.channel(0, "_LevelResult"), 5);
    EXPECT_EQ(c.gain(0), -60);
    c.command(9);

    // System delay: weak results raise the signal from -84 dB in 6 dB steps to 0 dB; one
    // more is an error with the block's code.
    c.command(2);
    for (int step = 1; step <= 14; ++step) {
        c.result(5);
        EXPECT_EQ(c.get("AutoEqChirpGain"), -84 + 6 * step);
    }
    c.result(5);
    EXPECT_EQ(c.status(), "System Measurement Error");
    EXPECT_EQ(c.get("SystemCalibrationResult"), 5);
    EXPECT_EQ(c.get("AutoEqChirpGain"), 0);
    // Resume starts again at -84 dB: a clip lowers the level, and after a clip a weak
    // result is an error instead of a raise.
    c.command(8);
    EXPECT_EQ(c.get("AutoEqChirpGain"), -84);
    for (int k = 0; k < 4; ++k)
        c.result(5);
    c.result(2);
    EXPECT_EQ(c.get("AutoEqChirpGain"), -66);
    EXPECT_EQ(c.status(), "Measuring...");
    c.result(6);
    EXPECT_EQ(c.status(), "System Measurement Error");
    EXPECT_EQ(c.get("SystemCalibrationResult"), 6);
    EXPECT_EQ(c.get("AutoEqChirpGain"), -66);
    // The error cleared the clip latch: a weak result raises the level again.
    c.command(8);
    c.result(5);
    EXPECT_EQ(c.get("AutoEqChirpGain"), -78);
    c.result(2);
    EXPECT_EQ(c.get("AutoEqChirpGain"), -84);
    c.result(2);
    EXPECT_EQ(c.status(), "System Measurement Error");
    c.command(9);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
}

TEST(AutoEqCalibrationTest, AFailingReactionReturnsTheStatechartToIdleWithAnError)
{
    RigOptions options;
    options.stripsWithoutRoomEq = true;
    Calibration c(1, options);
    c.enable({0});
    c.set("AutoCalibrationEnable", 1);
    c.command(3);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_EQ(c.status().rfind("Calibration Error", 0), 0u) << c.status();
    EXPECT_FALSE(c.eq.isMeasuring());
    // The statechart goes on: final level needs no room EQ.
    c.command(6);
    EXPECT_TRUE(c.in<autoeq::FinalLevelState>());
    c.result(8);
    c.set("AutoLevelRMSLevelMeter", 0.0);
    c.set("AutoDelayTimeOfFlightMeter", 1.0);
    EXPECT_TRUE(c.in<autoeq::IdleState>());
    EXPECT_TRUE(c.eq.isFinalLevelDone());
}
