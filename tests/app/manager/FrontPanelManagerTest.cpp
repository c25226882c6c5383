// The front-panel LED manager bound to product configurations in a node, driving a panel
// driver whose frames are recorded: meter, routing, limiter and status LEDs, and the
// meter states mirrored into the I/O manager.
#include "app/manager/FrontPanelManager.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "sim/fpga/FpgaSim.h"
#include "tests/app/manager/NodeUnit.h"
#include "tests/app/manager/ProductDesign.h"
#include "tests/drivers/FakePort.h"

#include <gtest/gtest.h>

using Vorn::Admin;
using Bytes = std::vector<unsigned char>;

namespace {

// The FPGA the status LEDs read: bus master, clock source 0.
sim::FpgaSim& fpga()
{
    static sim::FpgaSim sim;
    return sim;
}

struct FrontPanelManagerTest : ::testing::Test {
    FrontPanelManagerTest()
    {
        fpga();
        managertest::ProductDesignOptions options;
        options.withDspChain = false;
        for (const auto& file : managertest::productClassFiles(options))
            unit.root.write(file.first, file.second);
        Vorn::CPOParser parser;
        Vorn::CPOClassInfo info;
        for (const auto& file : managertest::productClassFiles(options))
            if (file.first.find("/PO/") != std::string::npos)
                parser.vParseDefinitionFile(info, file.first);
        Vorn::CDesignParser designs(parser);
        for (unsigned int n : { 3u, 6u }) {
            const auto design = managertest::productDesign(n, options);
            unit.root.write(design.first, design.second);
            designs.vParseFile(design.first, configurations);
        }
        for (Vorn::Configuration& configuration : configurations)
            configuration.activate(*unit.device.getNode());
        manager = std::make_unique<FrontPanelManager>(&unit.device, io, &dispatcher,
                                                      std::make_unique<FrontPanelDriver>(port));
    }
    ~FrontPanelManagerTest() override
    {
        manager.reset();
        Vorn::VDFactory::removeStructure(2100);
        for (unsigned short id = 2102; id <= 2109; ++id)
            Vorn::ZynObjectFactory::removeStructure(id);
    }

    void bind(unsigned char config)
    {
        manager->setConfiguration(config);
        manager->active = true;
        port->clear();
        bound = config;
    }
    // An object of the bound configuration (both are named "Config").
    Vorn::ZynObject& object(const char* name)
    {
        return *unit.device.getNode()->findVD(bound, Admin)->findChildObject(Vorn::ZynString(name), Admin, true);
    }
    void set(const char* objectName, const std::string& sv, double units)
    {
        Vorn::ZynObject& o = object(objectName);
        o.findSV(o.findSV(Vorn::ZynString(sv.c_str()), Admin, true), Admin)->setValueFromUnits(units, Admin, true);
    }
    double get(const char* objectName, const std::string& sv)
    {
        Vorn::ZynObject& o = object(objectName);
        return o.findSV(o.findSV(Vorn::ZynString(sv.c_str()), Admin, true), Admin)->getValueAsUnits(Admin, false);
    }
    // The LED number and code of every frame sent since the last call.
    std::vector<std::pair<int, int>> leds()
    {
        std::vector<std::pair<int, int>> out;
        for (const Bytes& frame : port->sent())
            out.push_back({ frame.at(2), frame.at(3) });
        port->clear();
        return out;
    }

    managertest::NodeUnit unit;
    std::list<Vorn::Configuration> configurations;
    boost::asio::io_context io;
    Vorn::DispatcherBase dispatcher;
    std::shared_ptr<testdrivers::FakePort> port = std::make_shared<testdrivers::FakePort>();
    std::unique_ptr<FrontPanelManager> manager;
    unsigned char bound = 0;
};

using Leds = std::vector<std::pair<int, int>>;

}

TEST_F(FrontPanelManagerTest, PowerLedAndStatusLedsInTheirFrames)
{
    // LED 25 lit at construction, in the panel's frame: command, inverse, LED, code, sum.
    EXPECT_EQ((std::vector<Bytes> { { 0x86, 0x79, 0x19, 0x10, 0x01, 0x28 } }), port->sent());
    bind(3);
    manager->networkActivity = true;
    manager->onTimeout();
    // Bus master, no converter, network activity, clock source 0 locked.
    EXPECT_EQ((Leds { { 26, 0x10 }, { 27, 0x00 }, { 28, 0x10 }, { 29, 0x10 }, { 30, 0x00 }, { 31, 0x00 }, { 32, 0x00 } }),
              leds());
    manager->onTimeout();
    EXPECT_TRUE(leds().empty()) << "only changes are sent";
    set("IOManager", "ClockLocked", 0);
    set("IOManager", "SRC", 1);
    manager->networkActivity = false;
    manager->onTimeout();
    EXPECT_EQ((Leds { { 27, 0x10 }, { 28, 0x00 }, { 29, 0x13 } }), leds());

    // Inactive: neither the refresh nor the reactions send anything.
    manager->active = false;
    manager->networkActivity = true;
    manager->onTimeout();
    set("Biamp_Strip_1", "Input_1_MixLevel", -10);
    EXPECT_TRUE(leds().empty());
}

TEST_F(FrontPanelManagerTest, InputMetersFollowRoutingAndLevel)
{
    bind(3);
    // Routed to the first bi-amp strip: input 1 and both outputs of the strip in use.
    set("Biamp_Strip_1", "Input_1_MixLevel", -10);
    EXPECT_EQ((Leds { { 1, 0x14 }, { 33, 0x14 }, { 34, 0x14 } }), leds());
    EXPECT_EQ(1, get("IOManager", "FrontPanelInput_1_Meter"));
    EXPECT_EQ(1, get("IOManager", "FrontPanelOutput_2_Meter"));

    const struct {
        double level;
        Leds sent;
        int mirrored;
    } levels[] = { { -50.0, {}, 1 }, { -1.0, { { 1, 0x10 } }, 2 }, { -0.5, { { 1, 0x23 } }, 3 }, { -60, { { 1, 0x14 } }, 1 } };
    for (const auto& step : levels) {
        set("BassManager", "Input_1_Level", step.level);
        EXPECT_EQ(step.sent, leds()) << step.level;
        EXPECT_EQ(step.mirrored, get("IOManager", "FrontPanelInput_1_Meter")) << step.level;
    }

    // Mixed out of every strip: off, unless it is the LFE input.
    set("Biamp_Strip_1", "Input_1_MixLevel", -120);
    EXPECT_EQ((Leds { { 1, 0x00 }, { 33, 0x00 }, { 34, 0x00 } }), leds());
    set("BassManager", "LfeInputChannel", 1);
    EXPECT_EQ((Leds { { 1, 0x14 } }), leds());
    set("BassManager", "LfeInputChannel", 0);
    EXPECT_EQ((Leds { { 1, 0x00 } }), leds());
}

TEST_F(FrontPanelManagerTest, OutputMetersLimitersAndSubFeeds)
{
    bind(3);
    set("Biamp_Strip_2", "Input_5_MixLevel", 0);
    leds();
    // One limiter meter drives both outputs of a bi-amp strip (outputs 3 and 4).
    set("Biamp_Strip_2", "LimiterThresholdMeter", 0.5);
    EXPECT_EQ((Leds { { 35, 0x23 }, { 36, 0x23 } }), leds());
    EXPECT_EQ(3, get("IOManager", "FrontPanelOutput_3_Meter"));
    set("Biamp_Strip_2", "Output_1_OutputLevel", -3);
    EXPECT_TRUE(leds().empty()) << "limiting wins over the level";
    set("Biamp_Strip_2", "LimiterThresholdMeter", 0);
    EXPECT_EQ((Leds { { 35, 0x10 }, { 36, 0x14 } }), leds());

    // A main feed of the first sub strip (after 3 bi-amp and 14 mono strips: output 21).
    set("Sub_Strip_1", "Main_2_MixLevel", -20);
    EXPECT_EQ((Leds { { 53, 0x14 } }), leds());
    set("Sub_Strip_1", "OutputLevel", -0.2);
    EXPECT_EQ((Leds { { 53, 0x23 } }), leds());
}

TEST_F(FrontPanelManagerTest, TalentStripAndRebinding)
{
    bind(6);
    // Configuration 6: 10 bi-amp strips, 2 sub strips, the talent strip on outputs 23 and 24.
    set("TalentStrip_23_24", "Output_2_Input_7_MixerGain", -6);
    EXPECT_EQ((Leds { { 7, 0x14 }, { 56, 0x14 } }), leds());

    // Rebinding sends each LED's first computed state again.
    bind(6);
    set("TalentStrip_23_24", "Output_2_Input_7_MixerGain", -7);
    EXPECT_EQ((Leds { { 7, 0x14 }, { 56, 0x14 } }), leds());

    // 7 binds nothing: no refresh, no reaction.
    manager->setConfiguration(7);
    manager->active = true;
    port->clear();
    manager->onTimeout();
    set("TalentStrip_23_24", "Output_2_Input_7_MixerGain", -8);
    EXPECT_TRUE(leds().empty());

    // A configuration whose objects are missing fails the binding.
    EXPECT_THROW(manager->setConfiguration(2), Vorn::VornException);
}

TEST(FrontPanelManagerStates, MeterStateOfEachLedState)
{
    const unsigned short expected[] = { 0, 2, 0, 0, 3, 1, 0 };
    for (int state = 0; state <= 6; ++state)
        EXPECT_EQ(expected[state], FrontPanelManager::LEDStateToMeterState(static_cast<LED_STATE>(state))) << state;
}
