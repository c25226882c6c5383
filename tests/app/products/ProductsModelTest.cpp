// The channel strips in a running `model` on its simulated DSPs, with the flash image's
// class, design and tuning files: configuration 1 is selected through the console, a
// tuning name set on a strip reaches DSP1's strip module (read back through its command
// server), a missing tuning and a path-like name are reported, and each strip's state
// variables reach their blocks; the bass manager and solo/mute act on the blocks.
#include "framework/config/Security.h"
#include "tests/diag/Client.h"
#include "tests/readme/Readme.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

using diagtest::Client;
using testsupport::ModelProcess;

namespace {

struct ProductsModelTest : ::testing::Test {
    ProductsModelTest()
    {
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        unit.start({ "-eth", "lo" });
        booted = unit.waitFor("Running Model");
    }
    ~ProductsModelTest() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }
    // One console command and its reply line.
    std::string console(Client& peer, const std::string& line)
    {
        peer.send(line + "\n");
        // A reply may take longer than one read's time limit on a loaded machine.
        std::string reply;
        for (int tries = 0; reply.empty() && tries < 12; ++tries)
            reply = peer.readUntil("\n");
        return reply;
    }
    std::string dspValue(Client& dsp, const std::string& path, int row, int column)
    {
        dsp.send("-rc param \"" + path + "\" at " + std::to_string(row) + " " + std::to_string(column) + " get\n");
        // Change lines of every set on the DSP come before the answer.
        for (;;) {
            const std::string text = dsp.readUntil("\r\n");
            if (text.empty())
                return text;
            const std::size_t at = text.compare(0, 4, "00: ") == 0 ? 0 : text.rfind("\n00: ");
            if (at != std::string::npos)
                return text.substr(at == 0 ? 0 : at + 1);
        }
    }

    // The DSP's value once it reads `expected`, or its last reading after a generous limit:
    // a set reaches the DSP through the block's own path, not always before the console
    // replies.
    std::string dspValueBecomes(Client& dsp, const std::string& path, int row, int column, const std::string& expected)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string value = dspValue(dsp, path, row, column);
        while (value != expected && !value.empty() && std::chrono::steady_clock::now() < limit)
            value = dspValue(dsp, path, row, column);
        return value;
    }

    ModelProcess unit;
    bool booted = false;
};

const char* const kStrips = "Design/Strip01000001/";

}

TEST_F(ProductsModelTest, StripsOfConfigurationOneReachTheDsp)
{
    ASSERT_TRUE(booted) << unit.output();
    Client peer(19272);
    ASSERT_TRUE(peer.connected);
    peer.readUntil("Zynbus Console\r\n");
    EXPECT_EQ("connect logged in as admin\n", console(peer, "connect admin pw"));
    console(peer, "set this\\Node\\SV\\Configuration 1");
    ASSERT_TRUE(unit.waitForAll({ "Activating config: 1", "Pushed SVs", "Config 1 now active" })) << unit.output();
    EXPECT_FALSE(unit.saw("Set Active Config failed")) << unit.output();

    Client dsp(19274);
    ASSERT_TRUE(dsp.connected);
    dsp.readUntil("processor\r\n");

    // The tuning name loads the tuning: its fourteen speaker EQ frequencies reach parameter 8
    // of the first mono strip's channel, bands 8 to 21.
    EXPECT_EQ("setr \"\\\\this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning\" \"Quillfarth_M12\"\n",
              console(peer, "set this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning Quillfarth_M12"));
    const char* frequencies[] = { "40", "63", "100", "160", "250", "400", "630",
                                  "1000", "1600", "2500", "4000", "6300", "10000", "16000" };
    for (int band = 0; band < 14; ++band)
        EXPECT_EQ(std::string("00: ") + frequencies[band] + "\r\n",
                  dspValueBecomes(dsp, std::string(kStrips) + "PEQ/Frequency", 0, 8 + band,
                                  std::string("00: ") + frequencies[band] + "\r\n"))
            << band;

    // A missing tuning is reported; a path-like name is refused and the name stays.
    console(peer, "set this\\Config\\Sub_Strip_1\\SV\\SpeakerTuning Nowhere");
    EXPECT_TRUE(unit.waitFor(
        "Exception: Speaker tuning Error: Speaker tuning file does not exist: /mnt/nandfs/usr/tunings/Nowhere.xml"))
        << unit.output();
    // A tuning that cannot be loaded is refused: the name goes back to the tuning in effect.
    EXPECT_EQ(0u, console(peer, "set this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning NoSuchTuning").find("error"));
    EXPECT_EQ("get \"\\\\this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning\" \"Quillfarth_M12\"\n",
              console(peer, "get this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning"));
    EXPECT_EQ(0u,
              console(peer, "set this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning ../xml/Config/vantle_main").find("error"));
    EXPECT_EQ("get \"\\\\this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning\" \"Quillfarth_M12\"\n",
              console(peer, "get this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning"));

    // An empty name, quoted either way, takes the tuning off: the bands go back to 1000 Hz.
    for (const char* empty : { "\"\"", "''" }) {
        console(peer, "set this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning Quillfarth_M12");
        EXPECT_EQ("00: 40\r\n", dspValueBecomes(dsp, std::string(kStrips) + "PEQ/Frequency", 0, 8, "00: 40\r\n"));
        EXPECT_EQ("setr \"\\\\this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning\" \"\"\n",
                  console(peer, std::string("set this\\Config\\Mono_Strip_1\\SV\\SpeakerTuning ") + empty))
            << empty;
        EXPECT_EQ("00: 1000\r\n",
                  dspValueBecomes(dsp, std::string(kStrips) + "PEQ/Frequency", 0, 8, "00: 1000\r\n"))
            << empty;
    }

    // The strips' state variables reach their blocks: the first sub strip is channel 4 of
    // the third strip block.
    console(peer, "set this\\Config\\Sub_Strip_1\\SV\\SpeakerLevelGain -7");
    EXPECT_EQ("00: -7\r\n", dspValueBecomes(dsp, "Design/Strip01000003/Speaker Trim/Gain", 0, 4, "00: -7\r\n"));
    console(peer, "set this\\Config\\Mono_Strip_10\\SV\\Polarity Inverted");
    EXPECT_EQ("00: 1\r\n", dspValueBecomes(dsp, "Design/Strip01000002/Speaker Trim/Polarity Invert", 0, 1, "00: 1\r\n"));

    // The configuration's bass manager runs once the configuration is active; solo/mute
    // across the strips.
    console(peer, "set this\\Config\\BassManager\\SV\\MasterMute On");
    EXPECT_EQ("00: -120\r\n", dspValueBecomes(dsp, std::string(kStrips) + "Mixer/Output Gain", 0, 0, "00: -120\r\n"));
    console(peer, "set this\\Config\\Mono_Strip_1\\SV\\IsSoloed On");
    EXPECT_EQ("00: 1\r\n", dspValueBecomes(dsp, std::string(kStrips) + "Mixer/Output Mute", 1, 0, "00: 1\r\n"));
    EXPECT_EQ("00: 0\r\n", dspValueBecomes(dsp, std::string(kStrips) + "Mixer/Output Mute", 0, 0, "00: 0\r\n"));
    console(peer, "set this\\Config\\Mono_Strip_1\\SV\\IsSoloed Off");
    EXPECT_EQ("00: 0\r\n", dspValueBecomes(dsp, std::string(kStrips) + "Mixer/Output Mute", 1, 0, "00: 0\r\n"));

    // The user EQ's channel 1 is the first output of the first strip block, bands 0 to 7.
    // Its flatten button flattens and goes back to 0 on the unit's own timer tick.
    console(peer, "set this\\Config\\UserEQ\\SV\\Channel_1_Band_1_Gain 6");
    EXPECT_EQ("00: 6\r\n", dspValueBecomes(dsp, std::string(kStrips) + "PEQ/Gain", 0, 0, "00: 6\r\n"));
    console(peer, "set this\\Config\\UserEQ\\SV\\Channel_1_Flatten 1");
    EXPECT_EQ("00: 0\r\n", dspValueBecomes(dsp, std::string(kStrips) + "PEQ/Gain", 0, 0, "00: 0\r\n"));
    const std::string released = "get \"\\\\this\\Config\\UserEQ\\SV\\Channel_1_Flatten\" \"0\"\n";
    std::string button = console(peer, "get this\\Config\\UserEQ\\SV\\Channel_1_Flatten");
    for (auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         button != released && std::chrono::steady_clock::now() < limit;)
        button = console(peer, "get this\\Config\\UserEQ\\SV\\Channel_1_Flatten");
    EXPECT_EQ(released, button);
}

TEST_F(ProductsModelTest, EveryConfigurationOfTheFlashImageActivates)
{
    ASSERT_TRUE(booted) << unit.output();
    Client peer(19272);
    ASSERT_TRUE(peer.connected);
    peer.readUntil("Zynbus Console\r\n");
    EXPECT_EQ("connect logged in as admin\n", console(peer, "connect admin pw"));
    for (int n = 1; n <= 6; ++n) {
        console(peer, "set this\\Node\\SV\\Configuration " + std::to_string(n));
        ASSERT_TRUE(unit.waitFor("Config " + std::to_string(n) + " now active")) << unit.output();
    }
    // From boot through the six switches the unit reports nothing wrong (on a fresh flash
    // each first bind finds no current preset yet: that line and its reason are expected).
    static const std::regex wrong("exception|error|fail|not found|cannot|can't|missing|invalid|unknown",
                                  std::regex::icase);
    std::vector<std::string> reported;
    for (const std::string& line : unit.lines())
        if (std::regex_search(line, wrong) && line != "Exception recalling Preset")
            reported.push_back(line);
    EXPECT_EQ(std::vector<std::string>(), reported) << unit.output();

    // Back into a configuration whose settings its first visit saved, the strips take their
    // saved empty tuning names, no tuning, without a word.
    for (int n : { 1, 2 }) {
        const std::vector<std::string>::size_type before = unit.lines().size();
        console(peer, "set this\\Node\\SV\\Configuration " + std::to_string(n));
        ASSERT_TRUE(unit.waitFor("Config " + std::to_string(n) + " now active")) << unit.output();
        const std::vector<std::string> lines = unit.lines();
        const auto said = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                                        [](const std::string& line) { return line.find("tuning") != std::string::npos; });
        EXPECT_EQ(0, said) << unit.output();
    }
}
