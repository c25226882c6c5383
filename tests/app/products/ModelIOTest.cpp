// The I/O objects and the signal generator in a running `model`, booted in a temporary
// root seeded from the flash image on its
// simulators, driven through the console as a user does: a configuration
// switch configures them, the clock follows the simulated house clock, the generator
// switches on and off.
#include "framework/config/Security.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>

using consoletest::TcpPeer;
using testsupport::ModelProcess;

namespace {

const char* const io = "this\\Config\\IOManager\\SV\\";

struct ModelIOTest : ::testing::Test {
    ModelIOTest()
    {
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        // 96 kHz on the house clock input.
        unit.write("/sim/fixture", "house-96k\n");
        unit.start({ "-eth", "lo" });
        booted = unit.waitFor("Running Model");
    }
    ~ModelIOTest() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    // One console command and its reply line.
    std::string command(TcpPeer& peer, const std::string& line)
    {
        peer.send(line + "\n");
        return peer.readUntil("\n");
    }

    ModelProcess unit;
    bool booted = false;
};

}

TEST_F(ModelIOTest, ConfigurationClockAndGenerator)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer peer(19272);
    peer.read(16);
    ASSERT_EQ("connect logged in as admin\n", command(peer, "connect admin pw"));

    // The switch gives the generator its strips and starts the clock check, which brings
    // the hardware to the design's clock and rate.
    command(peer, "set this\\Node\\SV\\Configuration 1");
    ASSERT_TRUE(unit.waitForAll({ "void SignalGenerator::setConfiguration(Vorn::VDID):1", "AutoEQ configured",
                                  "New Clock Source: 0", "Changing samplerate 1", "Config 1 now active" }))
        << unit.output();

    // The house clock: the unit re-locks to the measured 96 kHz on the next tick.
    EXPECT_EQ("setr \"\\\\this\\Config\\IOManager\\SV\\ClockSource\" \"House\"\n",
              command(peer, std::string("set ") + io + "ClockSource House"));
    ASSERT_TRUE(unit.waitForAll({ "Attempting to set House clock", "Changing samplerate 3" })) << unit.output();
    ASSERT_TRUE(unit.waitFor("Changing Sample Rate to: 3")) << unit.output();
    EXPECT_EQ("get \"\\\\this\\Config\\IOManager\\SV\\SampleRate\" \"96kHz\"\n",
              command(peer, std::string("get ") + io + "SampleRate"));
    EXPECT_EQ("get \"\\\\this\\Config\\IOManager\\SV\\ClockLocked\" \"0\"\n",
              command(peer, std::string("get ") + io + "ClockLocked"));

    // The generator: every strip but the first muted, and back.
    const std::string mute = "this\\Config\\Mono_Strip_2\\SV\\SpeakerLevelMute";
    command(peer, "set this\\Config\\SignalGenerator\\SV\\SignalGeneratorEnable On");
    ASSERT_TRUE(unit.waitFor("FPGA::: Setting Signal GeneratorAsInput")) << unit.output();
    EXPECT_EQ("get \"\\\\" + mute + "\" \"1\"\n", command(peer, "get " + mute));
    EXPECT_EQ("get \"\\\\this\\Config\\Mono_Strip_1\\SV\\SpeakerLevelMute\" \"0\"\n",
              command(peer, "get this\\Config\\Mono_Strip_1\\SV\\SpeakerLevelMute"));
    command(peer, "set this\\Config\\SignalGenerator\\SV\\SignalGeneratorEnable Off");
    EXPECT_EQ("get \"\\\\" + mute + "\" \"0\"\n", command(peer, "get " + mute));

    // Bus and analog routes are taken without complaint.
    EXPECT_EQ("setr \"\\\\this\\Config\\QuillfarthTrevaneOutput\\SV\\OnRamp_1_Source\" \"5\"\n",
              command(peer, "set this\\Config\\QuillfarthTrevaneOutput\\SV\\OnRamp_1_Source 5"));
    EXPECT_EQ("setr \"\\\\this\\Config\\AnalogOutput\\SV\\AnalogOutput_6_Source\" \"7\"\n",
              command(peer, "set this\\Config\\AnalogOutput\\SV\\AnalogOutput_6_Source 7"));
    EXPECT_FALSE(unit.saw("Set Active Config failed")) << unit.output();
}
