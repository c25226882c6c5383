// Configuration switches in a running `model`: product configurations 3, 5 and a broken
// 4 (no "AutoEq"), each with a DSP chain, are switched through the console as a user does;
// the event log, the simulated DSPs (read through DSP1's command server) and the
// front-panel LEDs (the simulated panel prints each LED it is set to) show the result.
#include "framework/config/Security.h"
#include "framework/storage/VornStorage.h"
#include "tests/app/manager/ProductDesign.h"
#include "tests/diag/Client.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

using consoletest::TcpPeer;
using diagtest::Client;
using testsupport::ModelProcess;

namespace {

struct ConfigSwitchModelTest : ::testing::Test {
    ConfigSwitchModelTest()
    {
        // The configurations of data/, each with a DSP chain added; configuration 4 without
        // its "AutoEq".
        for (const auto& file : managertest::productClassFiles())
            if (file.first.find("TestGain") != std::string::npos || file.first.find("TestChain") != std::string::npos)
                unit.write(file.first, file.second);
        for (unsigned int n : { 3u, 4u, 5u }) {
            const std::string path = "/mnt/nandfs/usr/xml/Config/vantle_config" + std::to_string(n) + ".xml";
            std::string design = unit.read(path);
            const std::size_t end = design.rfind("    </VirtualDeviceInstance>");
            design.insert(end, "      <ProcessingObjectInstance ClassName=\"TestChain\" ID=\"42\" Name=\"Chain\"/>\n");
            if (n == 4)
                design = std::regex_replace(design, std::regex(".*Name=\"AutoEq\".*\n"), "");
            unit.write(path, design);
        }
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        unit.start({ "-eth", "lo" });
        booted = unit.waitFor("Running Model");
    }
    ~ConfigSwitchModelTest() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    // One console command and its reply line.
    std::string command(TcpPeer& console, const std::string& line)
    {
        console.send(line + "\n");
        return console.readUntil("\n");
    }
    // The configuration events of the event log, oldest first: "<id in hex> <info>".
    std::vector<std::string> configurationEvents()
    {
        VornStorage::SQLiteDataBlockProvider provider("/mnt/nandfs/usr/eventLog.db");
        static const std::regex entry("ID=\"([0-9]+)\".*Info=\"([^\"]*)\"");
        std::vector<std::string> found;
        for (int slot = 0; slot < 1000; ++slot) {
            std::string text;
            std::smatch match;
            if (!provider.getBlockAsString("Event." + std::to_string(slot), text) || !std::regex_search(text, match, entry))
                continue;
            const unsigned long id = std::stoul(match[1].str());
            if (id >= 0xB012 && id <= 0xB014) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%lx", id);
                found.push_back(std::string(hex) + " " + match[2].str());
            }
        }
        return found;
    }
    // One command to DSP1's command server, on a connection of its own (a connection
    // also carries the DSP's notices of later changes).
    std::string dsp(const std::string& command)
    {
        Client client(19274);
        client.readUntil("processor\r\n");
        client.send("-rc " + command + "\n");
        return client.readUntil("\r\n");
    }

    ModelProcess unit;
    bool booted = false;
};

}

TEST_F(ConfigSwitchModelTest, SwitchesReachTheDspsTheEventLogAndTheLeds)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer console(19272);
    console.read(16);
    ASSERT_EQ("connect logged in as admin\n", command(console, "connect admin pw"));

    command(console, "set this\\Node\\SV\\Configuration 3");
    ASSERT_TRUE(unit.waitFor("Config 3 now active")) << unit.output();
    // The LED manager runs from the first product configuration on: the status LEDs at its
    // first refresh.
    EXPECT_TRUE(unit.waitForAll({ "Panel LED 26 code 0x10", "Panel LED 29 code 0x1" })) << unit.output();
    EXPECT_EQ("00: -6\r\n", dsp("param \"Design/Gain0300002A/Gain\" get"));

    command(console, "set this\\Node\\SV\\Configuration 5");
    ASSERT_TRUE(unit.waitForAll({ "setActiveConfig: 5 Current config = 3", "Turning AutoEQ off", "Removed VD:3",
                                  "Compiling Audio", "Config 5 now active" }))
        << unit.output();
    EXPECT_EQ((std::vector<std::string> { "b012 Switch to Config 0", "b013 Cfg Switch Done",
                                          "b012 Switch to Config 3", "b013 Cfg Switch Done",
                                          "b012 Switch to Config 5", "b013 Cfg Switch Done" }),
              configurationEvents());
    // The DSPs hold the new design and run it.
    EXPECT_EQ("00: -6\r\n", dsp("param \"Design/Gain0500002A/Gain\" get"));
    EXPECT_EQ(std::string::npos, dsp("param \"Design/Gain0300002A/Gain\" get").find("00: "));
    EXPECT_EQ("00: 0\r\n", dsp("param Idle get"));
    // A bound state variable of configuration 5 reaches its module.
    command(console, "set this\\Config\\Chain\\SV\\Level -12");
    EXPECT_EQ("00: -12\r\n", dsp("param \"Design/Gain0500002A/Gain\" get"));

    // The LEDs of configuration 5: an input routed to the first strip lights its LED and
    // the strip's output; this console's connection on 19272 lights the network LED within
    // a scan.
    command(console, "set this\\Config\\Biamp_Strip_1\\SV\\Input_2_MixLevel -10");
    EXPECT_TRUE(unit.waitForAll({ "Panel LED 2 code 0x14", "Panel LED 33 code 0x14" })) << unit.output();
    command(console, "set this\\Config\\BassManager\\SV\\Input_2_Level -0.5");
    EXPECT_TRUE(unit.waitFor("Panel LED 2 code 0x23")) << unit.output();
    EXPECT_EQ("get \"\\\\this\\Config\\IOManager\\SV\\FrontPanelInput_2_Meter\" \"3\"\n",
              command(console, "get this\\Config\\IOManager\\SV\\FrontPanelInput_2_Meter"));
    EXPECT_TRUE(unit.waitToSee("Panel LED 28 code 0x10")) << unit.output();

    // Configuration 4 has no "AutoEq": the switch fails after its compile, configuration 5
    // is built again and stays active.
    command(console, "set this\\Node\\SV\\Configuration 4");
    ASSERT_TRUE(unit.waitForAll({ "setActiveConfig: 4 Current config = 5", "Set Active Config failed: ",
                                  "Restoring config 5", "Config 5 still active", "Config 4 not activated",
                                  "Configuration Change to 4 Refused, Staying at: 5" }))
        << unit.output();
    EXPECT_FALSE(unit.saw("Configuration Completed Changing to: 4")) << unit.output();
    std::vector<std::string> events = configurationEvents();
    ASSERT_EQ(8u, events.size());
    EXPECT_EQ("b012 Switch to Config 4", events[6]);
    EXPECT_EQ(0u, events[7].find("b014 Config 4 switch failed: ")) << events[7];
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Configuration\" \"5\"\n",
              command(console, "get this\\Node\\SV\\Configuration"));
    EXPECT_EQ("00: -6\r\n", dsp("param \"Design/Gain0500002A/Gain\" get"));
    EXPECT_EQ(std::string::npos, dsp("param \"Design/Gain0400002A/Gain\" get").find("00: "));
    EXPECT_EQ("00: 0\r\n", dsp("param Idle get"));
    EXPECT_FALSE(unit.saw("Config 4 now active"));

    // The same configuration again changes nothing.
    command(console, "set this\\Node\\SV\\Configuration 5");
    command(console, "get this\\Node\\SV\\Configuration");
    EXPECT_EQ(8u, configurationEvents().size());
}
