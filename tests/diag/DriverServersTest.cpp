// The DSP command servers as the DSP driver runs them, on the unit's ports, against the
// four simulated DSPs of the SPI bus. Runs in a network namespace of its own.
#include "diag/DspcmdSocketServer.h"
#include "drivers/DSPDriver.h"
#include "platform/pins/Pio.h"
#include "sim/dspbus/DspBus.h"
#include "tests/diag/Client.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using diagtest::Client;
using namespace std::chrono_literals;

namespace {

const char* const kImage = "/mnt/nandfs/usr/QuillfarthDsp.ldr";

class DriverServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pio::reset();
        root.write(kImage, std::string(4000, '\x5a'));
        InstallDspcmdServers();
        driver = std::make_unique<DSPDriver>();
        driver->SetBootTimeout(2s);
        ASSERT_TRUE(driver->Start(true, kImage, kImage, kImage, kImage, true));
    }
    void TearDown() override
    {
        driver.reset();
        DSPDriver::SetCommandServerFactory(nullptr);
        platform::pio::reset();
    }

    testsupport::TempRoot root;
    sim::DspBus bus;
    std::unique_ptr<DSPDriver> driver;
};

// Connects to a DSP's server and reads its greeting.
std::unique_ptr<Client> connect(int dsp)
{
    auto client = std::make_unique<Client>(DSPDriver::dsp_server_port[dsp]);
    EXPECT_TRUE(client->connected);
    EXPECT_EQ(client->readUntil("processor\r\n"), "Started Dspcmd processor\r\n");
    return client;
}

}

TEST_F(DriverServers, EachDspIsServedOnItsPort)
{
    bus.dsp(2).Framework().AddModule("", "OnlyOnDsp3", "CGain");
    auto dsp1 = connect(0);
    dsp1->send("-rc module nosuch\n");
    EXPECT_EQ(dsp1->readUntil("\r\n"), "80: unable to get id for module \"nosuch\"\r\n");
    dsp1->send("--version\n");
    EXPECT_EQ(dsp1->readUntil("Build\r\n"), "dspcmd 2011JUN20 edition\r\nRelease Build\r\n");

    auto dsp3 = connect(2);
    dsp3->send("-rc module OnlyOnDsp3 getpath\n");
    EXPECT_EQ(dsp3->readUntil("\r\n"), "00: \"OnlyOnDsp3\"\r\n");
    dsp3->send("-rc echo 7\n");
    EXPECT_EQ(dsp3->readUntil("\r\n"), "00: 7\r\n");
}

TEST_F(DriverServers, MatrixPresetSavesSixCoordsAndReloadsElsewhere)
{
    auto& fw = bus.dsp(0).Framework();
    ASSERT_TRUE(fw.AddModule("", "A", "CMixer", {{"inputs", 3}, {"outputs", 2}}));  // 2 rows (outputs) of 3
    ASSERT_TRUE(fw.AddModule("", "B", "CMixer", {{"inputs", 3}, {"outputs", 2}}));
    auto client = connect(0);
    client->send("param A/Gain at 1 2 set -9\n");
    const std::string change = "param \"A/Gain\" @ [1,2] = -9 ( -9.00 dB )\r\n";
    EXPECT_EQ(client->readUntil(change), change);

    client->send("module A savepreset a.xml -rc getpath\n");
    EXPECT_EQ(client->readUntil("\r\n"), "00: \"A\"\r\n");
    const std::string saved = root.read("/mnt/nandfs/usr/dspcmd/a.xml");
    const std::string gain = saved.substr(saved.find("<matrixparam name=\"Gain\">"));
    std::size_t coords = 0;
    for (std::size_t at = gain.find("<coord "); at < gain.find("</matrixparam>"); at = gain.find("<coord ", at + 1))
        ++coords;
    EXPECT_EQ(coords, 6u);
    EXPECT_NE(gain.find("<coord row=\"1\" col=\"2\">-9.0000000000</coord>"), std::string::npos);

    client->send("module B loadpreset a.xml -rc getpath\n");
    const std::string reloaded = client->readUntil("00: \"B\"\r\n");
    std::size_t gainLines = 0;
    for (std::size_t at = reloaded.find("param \"B/Gain\" @ ["); at != std::string::npos;
         at = reloaded.find("param \"B/Gain\" @ [", at + 1))
        ++gainLines;
    EXPECT_EQ(gainLines, 6u);
    EXPECT_NE(reloaded.find("param \"B/Gain\" @ [1,2] = -9 ( -9.00 dB )\r\n"), std::string::npos);
    float value = 0.0f;
    ASSERT_TRUE(fw.GetParamValue("B/Gain", 1, 2, &value));
    EXPECT_EQ(value, -9.0f);
}

TEST_F(DriverServers, ClientsThatDropOrFloodLeaveTheServerServing)
{
    ASSERT_TRUE(bus.dsp(1).Framework().AddModule("", "Amp", "CGain"));
    {
        auto dropper = connect(1);
        dropper->send("-rc module Amp par");
    }
    {
        auto quitter = connect(1);
        quitter->send("-rc id\nquit\n");
        quitter->readToClose();
        EXPECT_TRUE(quitter->closedByServer());
    }
    {
        auto flooder = connect(1);
        flooder->send(std::string(20000, '#'));
        flooder->readToClose();
        EXPECT_TRUE(flooder->closedByServer());
    }
    auto next = connect(1);
    next->send("-rc module Amp params\n");
    EXPECT_EQ(next->readUntil("\r\n"), "00: \"Gain\" \"Polarity Invert\" \"Mute\"\r\n");
}
