// A room calibration in a running `model`, driven through the console as an operator
// does, against the simulated DSPs' measuring room (/sim/room scripts what the two
// measuring modules report): pre-level trim, system delay and latency, auto-EQ at two
// microphone positions, final level, then the results applied and calibration mode left.
#include "framework/config/Security.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <sstream>

using consoletest::TcpPeer;
using testsupport::ModelProcess;

namespace {

const char* const autoEq = "this\\Config\\AutoEq\\SV\\";

// The 36 PEQ results the auto-EQ module calculates: band b at 100 (b + 1) + offset Hz,
// -b dB, Q 2 + b/10.
std::string peq(int offset = 0)
{
    std::ostringstream out;
    for (int b = 0; b < 12; ++b)
        out << (b ? "," : "") << 100 * (b + 1) + offset << "," << -b - 1 << "," << 2 + b / 10.0;
    return out.str();
}

struct AutoEqModelTest : ::testing::Test {
    AutoEqModelTest()
    {
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
    }
    // Boots the unit with the room's script (one measurement a line, in the order of the
    // commands that start them; "never" stands for the stop and reset commands, which
    // report nothing), logs in on the console and activates configuration 1.
    void boot(const std::string& room)
    {
        unit.write("/sim/room", room);
        unit.start({ "-eth", "lo" });
        ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
        peer = std::make_unique<TcpPeer>(19272);
        peer->read(16);
        ASSERT_EQ("connect logged in as admin\n", command("connect admin pw"));
        command("set this\\Node\\SV\\Configuration 1");
        ASSERT_TRUE(unit.waitForAll({ "void ZqAutoEq::setConfiguration(Vorn::VDID):1", "Config 1 now active" }))
            << unit.output();
    }
    ~AutoEqModelTest() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    std::string command(const std::string& line)
    {
        peer->send(line + "\n");
        return peer->readUntil("\n");
    }
    void set(const std::string& name, const std::string& value) { command(std::string("set ") + autoEq + name + " " + value); }
    // The value's text as the console prints it.
    std::string get(const std::string& path)
    {
        const std::string reply = command("get " + path);
        const std::size_t end = reply.rfind('"');
        const std::size_t start = end == std::string::npos ? end : reply.rfind('"', end - 1);
        return start == std::string::npos ? reply : reply.substr(start + 1, end - start - 1);
    }
    std::string own(const std::string& name) { return get(std::string(autoEq) + name); }

    ModelProcess unit;
    std::unique_ptr<TcpPeer> peer;
};

}

TEST_F(AutoEqModelTest, AWholeCalibrationOfOneChannel)
{
    boot("level 8 adjust=0.5\n"                   // pre-level: measure
         "autoeq 7\n"                            // system delay: measure
         "autoeq 9 tof=12.5\n"                   //   continue
         "autoeq never\nautoeq never\n"          //   stop, reset
         "autoeq 9\n"                            // auto-EQ: first position
         "autoeq 10\n"                           //   second position
         "autoeq 11 peq=" + peq() + "\n"         //   calculate
         "autoeq never\nautoeq never\n"          //   reset, stop
         "autoeq 8 tof=2 rms=2.5\n"              // final level: measure
         "autoeq never\nautoeq never\n");        //   stop, reset
    if (HasFatalFailure())
        return;

    set("Channel_1_Enable", "1");
    set("AutoCalibrationEnable", "1");
    ASSERT_TRUE(unit.waitFor("Set Master Mute")) << unit.output();
    EXPECT_EQ("Ready", own("Status"));

    // Pre-level trim: the level module proposes +0.5 dB at -60 dB.
    set("Command", "1");
    ASSERT_TRUE(unit.waitFor("AutoTrimState::react(AutoTrimLevelMeterEvent)")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    EXPECT_EQ("7", own("Channel_1_LevelResult"));

    // System delay on channel 0: a time of flight of 12.5 becomes the latency.
    set("ChannelForSystemCalibration", "0");
    set("Command", "2");
    ASSERT_TRUE(unit.waitFor("delay: 12.5")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    EXPECT_EQ("7", own("SystemCalibrationResult"));

    // Auto-EQ: the module wants a second position, then calculates.
    set("Command", "3");
    ASSERT_TRUE(unit.waitFor("Ready for Next Mic")) << unit.output();
    EXPECT_EQ("Ready For Next Mic Position", own("Status"));
    set("Command", "4");
    ASSERT_TRUE(unit.waitFor("Detected that we are all done in PeqResultEvent handler")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    EXPECT_EQ("8", own("Channel_1_AutoEqResult"));

    // Final level: level 2.5 dB and time of flight 2.
    set("Command", "6");
    ASSERT_TRUE(unit.waitFor("void ZqAutoEq::updateFinalDelays()")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    EXPECT_EQ("-2.5", own("Channel_1_MeasuredLevel").substr(0, 4));
    EXPECT_EQ("200", own("Channel_1_MeasuredDistance").substr(0, 3));

    set("ApplyCalibrationSettings", "1");
    EXPECT_EQ("Results are applied to channels.", own("Status"));
    set("AutoCalibrationEnable", "0");
    ASSERT_TRUE(unit.waitFor("exit")) << unit.output();
    EXPECT_EQ("Not Enabled", own("Status"));
    EXPECT_FALSE(unit.saw("Calibration Error")) << unit.output();

    // What was applied stays in the strip and the bass manager: the room EQ from the
    // module, the distance, the channel as the loudest at 0 dB with the master taking its
    // measured gain (-60 + 0.5 - 2.5 dB).
    const std::string strip = "this\\Config\\Mono_Strip_1\\SV\\";
    EXPECT_DOUBLE_EQ(200.0, std::stod(get(strip + "RoomEQ_Band_2_Frequency")));
    EXPECT_DOUBLE_EQ(-2.0, std::stod(get(strip + "RoomEQ_Band_2_Gain")));
    EXPECT_DOUBLE_EQ(200.0, std::stod(get(strip + "DistanceFromHome")));
    EXPECT_DOUBLE_EQ(0.0, std::stod(get(strip + "SpeakerLevelGain")));
    EXPECT_DOUBLE_EQ(-62.0, std::stod(get("this\\Config\\BassManager\\SV\\MasterGain")));
    EXPECT_EQ("Off", get(strip + "IsMuted"));
}

// Final level over three channels: each next channel's Measure follows the previous
// channel's, so the block only sends it because the command passes through Idle first.
// Times of flight 2, 5 and 3 give the delays 3, 0 and 2 and the largest distance 500.
TEST_F(AutoEqModelTest, FinalLevelOverThreeChannels)
{
    boot("autoeq 8 tof=2 rms=2.5\nautoeq 8 tof=5 rms=1\nautoeq 8 tof=3\n"
         "autoeq never\nautoeq never\n");  // stop, reset
    if (HasFatalFailure())
        return;
    for (const char* channel : { "Channel_1_Enable", "Channel_2_Enable", "Channel_3_Enable" })
        set(channel, "1");
    set("AutoCalibrationEnable", "1");
    ASSERT_TRUE(unit.waitFor("Set Master Mute")) << unit.output();

    set("Command", "6");
    ASSERT_TRUE(unit.waitFor("void ZqAutoEq::updateFinalDelays()")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    EXPECT_EQ("3", own("Channel_1_Delay").substr(0, 1));
    EXPECT_EQ("0", own("Channel_2_Delay").substr(0, 1));
    EXPECT_EQ("2", own("Channel_3_Delay").substr(0, 1));
    EXPECT_DOUBLE_EQ(500.0, std::stod(get("this\\Config\\BassManager\\SV\\MaxSpeakerDistance")));
    EXPECT_FALSE(unit.saw("Calibration Error")) << unit.output();
}

// Errors, pauses, resumes and cancels in each procedure of a running unit. Every command
// the calibration sends a module takes the room's next line for that module ("never" for
// the ones that report nothing or are cut short), so the script also checks that each
// resumed or repeated measurement reaches the module as a new command.
TEST_F(AutoEqModelTest, PausesResumesAndCancelsInEachProcedure)
{
    boot("level 2\n"                               // pre-level: clip, error
         "level never\n"                           //   reset
         "level never\nlevel never\n"              // resume: reset, measure (paused meanwhile)
         "level never\n"                           // resume: reset
         "level 8 adjust=0.5\n"                    //   measure
         "autoeq 5\n"                              // system delay: weak at -84 dB
         "autoeq 2\n"                              //   clip at -78 dB
         "autoeq 6\n"                              //   weak after a clip at -84 dB: error
         "autoeq never\n"                          // resume: measure (cancelled)
         "autoeq never\nautoeq never\n"            //   stop, reset
         "autoeq 9 tof=7.5\n"                      // again: measure
         "autoeq never\nautoeq never\n"            //   stop, reset
         "autoeq 3\n"                              // auto-EQ: too noisy, error
         "autoeq 9\n"                              // resume: measure
         "autoeq never\n"                          // next position: measure (cancelled)
         "autoeq never\n"                          //   stop
         "autoeq 5\n"                              // final level: no signal, error
         "autoeq never\n"                          //   reset
         "autoeq never\n"                          // resume: measure (paused meanwhile)
         "autoeq 8 tof=2 rms=2.5\n");              // resume: measure
    if (HasFatalFailure())
        return;
    set("Channel_1_Enable", "1");
    set("AutoCalibrationEnable", "1");
    ASSERT_TRUE(unit.waitFor("Set Master Mute")) << unit.output();

    // Pre-level trim: the error pauses at -60 dB; resume measures again, a pause while it
    // measures holds the channel, the next resume trims it.
    set("Command", "1");
    ASSERT_TRUE(unit.waitFor("AutoTrimState::pause")) << unit.output();
    EXPECT_EQ("PreLevel Error", own("Status"));
    EXPECT_EQ("2", own("Channel_1_LevelResult"));
    set("Command", "8");
    EXPECT_EQ("Measuring Channel 1", own("Status"));
    set("Command", "7");
    set("Command", "8");
    ASSERT_TRUE(unit.waitFor("AutoTrimState::react(AutoTrimLevelMeterEvent)")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    EXPECT_EQ("7", own("Channel_1_LevelResult"));
    EXPECT_DOUBLE_EQ(-59.5, std::stod(own("Channel_1_LevelCalibratedGain")));

    // System delay: the signal rises after a weak result and falls after a clip, each time
    // measured anew; a weak result after the clip pauses with an error; the resumed
    // measurement is cancelled; a new start stores the latency.
    set("Command", "2");
    ASSERT_TRUE(unit.waitFor("Error in System Calibration")) << unit.output();
    EXPECT_EQ("System Measurement Error", own("Status"));
    EXPECT_EQ("6", own("SystemCalibrationResult"));
    EXPECT_DOUBLE_EQ(-84.0, std::stod(own("AutoEqChirpGain")));
    set("Command", "8");
    EXPECT_EQ("Measuring...", own("Status"));
    set("Command", "9");
    EXPECT_EQ("Ready", own("Status"));
    set("Command", "2");
    ASSERT_TRUE(unit.waitFor("delay: 7.5")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    EXPECT_EQ("7", own("SystemCalibrationResult"));
    EXPECT_DOUBLE_EQ(7.5, std::stod(own("AutoDelayHardwareLatencyMs")));

    // Auto-EQ: the error pauses, resume measures the channel again, cancel at the next
    // position clears its result.
    set("Command", "3");
    ASSERT_TRUE(unit.waitFor("AutoEqState::pause")) << unit.output();
    EXPECT_EQ("AutoCalibration Error", own("Status"));
    EXPECT_EQ("3", own("Channel_1_AutoEqResult"));
    set("Command", "8");
    ASSERT_TRUE(unit.waitFor("Ready for Next Mic")) << unit.output();
    EXPECT_EQ("7", own("Channel_1_AutoEqResult"));
    set("Command", "4");
    EXPECT_EQ("Measuring Channel 1", own("Status"));
    set("Command", "9");
    EXPECT_EQ("Ready", own("Status"));
    EXPECT_EQ("0", own("Channel_1_AutoEqResult"));

    // Final level: the error pauses, resume measures again, a pause holds the channel, the
    // next resume measures it and the final gains and delays follow.
    set("Command", "6");
    ASSERT_TRUE(unit.waitFor("FinalLevelState::pause")) << unit.output();
    EXPECT_EQ("Final Level Error", own("Status"));
    EXPECT_EQ("5", own("Channel_1_AutoEqResult"));
    set("Command", "8");
    set("Command", "7");
    set("Command", "8");
    ASSERT_TRUE(unit.waitFor("void ZqAutoEq::updateFinalDelays()")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    EXPECT_EQ("-2.5", own("Channel_1_MeasuredLevel").substr(0, 4));
    EXPECT_DOUBLE_EQ(200.0, std::stod(own("Channel_1_MeasuredDistance")));
    EXPECT_FALSE(unit.saw("Calibration Error")) << unit.output();
}

// The auto-EQ over several channels at one microphone position: each channel's results
// are calculated and applied in turn (the module idles after each channel's results and
// is then ready to calculate the next), and the procedure ends only after the last.
class AutoEqOverChannels : public AutoEqModelTest, public ::testing::WithParamInterface<int> {};

TEST_P(AutoEqOverChannels, EveryEnabledChannelGetsItsEq)
{
    const int channels = GetParam();
    std::string room;
    for (int i = 0; i + 1 < channels; ++i)
        room += "autoeq 8\n";                                      // measured, next channel
    room += "autoeq 10\n";                                         // last one: ready to calculate
    for (int i = 0; i < channels; ++i)
        room += "autoeq 11 peq=" + peq(10 * i) + "\n";             // calculate channel i
    room += "autoeq never\nautoeq never\n";                        // reset, stop
    boot(room);
    if (HasFatalFailure())
        return;
    for (int i = 1; i <= channels; ++i)
        set("Channel_" + std::to_string(i) + "_Enable", "1");
    set("AutoCalibrationEnable", "1");
    ASSERT_TRUE(unit.waitFor("Set Master Mute")) << unit.output();
    // Applying before any result keeps nothing and ends as every apply does.
    set("ApplyCalibrationSettings", "1");
    EXPECT_EQ("Results are applied to channels.", own("Status"));

    set("Command", "3");
    ASSERT_TRUE(unit.waitFor("Detected that we are all done in PeqResultEvent handler")) << unit.output();
    ASSERT_TRUE(unit.waitFor("IdleState::IdleState")) << unit.output();
    for (int i = 1; i <= channels; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("8", own("Channel_" + std::to_string(i) + "_AutoEqResult"));
        const std::string strip = "this\\Config\\Mono_Strip_" + std::to_string(i) + "\\SV\\";
        EXPECT_DOUBLE_EQ(200.0 + 10 * (i - 1), std::stod(get(strip + "RoomEQ_Band_2_Frequency")));
        EXPECT_DOUBLE_EQ(-2.0, std::stod(get(strip + "RoomEQ_Band_2_Gain")));
    }
    const std::string printed = unit.output();
    EXPECT_EQ(printed.find("Setting AutoEQDone:0"), printed.rfind("Setting AutoEQDone:0")) << "channel 1 applied once";
    EXPECT_FALSE(unit.saw("Calibration Error")) << unit.output();
}

INSTANTIATE_TEST_SUITE_P(TwoAndThree, AutoEqOverChannels, ::testing::Values(2, 3));
