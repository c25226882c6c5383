// The per-DSP block factory and design compiler and the router, driven as the device
// manager drives them, against simulated DSPs; the gain and delay blocks on the way.
#include "app/blocks/DAKelverstoneDelay.h"
#include "app/blocks/DAKelverstoneGain.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "tests/app/blocks/BlockRig.h"

#include <gtest/gtest.h>

using namespace blockstest;
using VornKelverstone::DAKelverstone;
using simdsp::Fault;

namespace {

std::string failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

const char* kLevel = "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"1\" Name=\"Level\" Min=\"-100\" Max=\"20\" "
                     "Default=\"0\">\n    <Binding DeviceAbstraction=\"Gain\" Parameter=\"gain\"/>\n"
                     "  </Float32StateVariable>\n";

// DSPSinks -> Gain -> Delay -> DSPSources in object 42 of VD 1, on dsp1.
struct ChainTest : ::testing::Test {
    explicit ChainTest(int dsps = 1)
        : rig(dsps)
    {
        rig.addGainAndDelayClasses();
        rig.addDesignVD();
        rig.addPOClass(300,
                       chainClass(300, "Chain",
                                  { { "Gain", "Gain", "<LongProperty Name=\"channels\">2</LongProperty>" },
                                    { "Delay", "Delay", "<LongProperty Name=\"channels\">4</LongProperty>" } },
                                  kLevel));
    }
    DesignRig rig;
};

struct TwoDspTest : ChainTest {
    TwoDspTest()
        : ChainTest(2)
    {
        // The owner names dsp2; its block asks for dsp1 and loses.
        rig.addPOClass(301,
                       chainClass(301, "Remote",
                                  { { "Gain", "Gain", "<StringProperty Name=\"DSP\">dsp1</StringProperty>" } },
                                  "  <StringProperty Name=\"DSP\">dsp2</StringProperty>\n"));
        // No owner property: the block's own, set in the design, names dsp2.
        rig.addPOClass(302, chainClass(302, "Own", { { "Delay", "Delay", "" } }));
        rig.activate(DesignRig::design({ "Chain:42:Chain", "Remote:43:Remote",
                                         "Own:44:Own|<DeviceAbstraction Name=\"Delay\"><StringProperty "
                                         "Name=\"DSP\">dsp2</StringProperty></DeviceAbstraction>" }));
    }
};

}

TEST_F(ChainTest, CompileSendsTheDesignDownloadOfTheChain)
{
    rig.activate(DesignRig::design({ "Chain:42:Chain" }));
    rig.router().idle(true);
    rig.sim(1).ClearRequests();
    rig.router().compile(rig.node());

    const std::vector<Seen> expected {
        { 0x8C, { "Design" } },
        { 0xA9, {} },
        { 0xA6, { "CGain", "Gain0100002A" } },
        { 0xA7, { "Gain0100002A", "channels" } },
        { 0xA6, { "CDelay", "Delay0100002A" } },
        { 0xA7, { "Delay0100002A", "channels" } },
        { 0xA7, { "Delay0100002A", "maxDelayTimeMs" } },
        { 0xA8, { "Delay0100002A", "0", "{Output}", "0" } },
        { 0xA8, { "{Input}", "0", "Gain0100002A", "0" } },
        { 0xA8, { "Gain0100002A", "0", "Delay0100002A", "0" } },
        { 0xAA, {} },
    };
    EXPECT_EQ(expected, seen(rig.sim(1)));
    // Every request of the download went to the container module.
    std::vector<uint8_t> container = rig.sim(1).Framework().ModuleAddress("Design");
    for (const simdsp::RecordedRequest& r : rig.sim(1).Requests()) {
        if (r.type >= 0xA6) {
            EXPECT_EQ(container, r.address);
        }
    }

    simdsp::ModuleFramework& dsp = rig.sim(1).Framework();
    EXPECT_EQ("CGain", dsp.ModuleClassName("Design/Gain0100002A"));
    EXPECT_EQ(2.0f, dsp.ModuleProperties("Design/Gain0100002A").at("channels"));
    EXPECT_EQ(1.0f, dsp.ModuleProperties("Design/Delay0100002A").at("maxDelayTimeMs"));
    EXPECT_EQ("CDelay", dsp.ModuleClassName("Design/Delay0100002A"));
}

TEST_F(ChainTest, ConnectPushesEveryValueAndBoundChangesReachTheModule)
{
    rig.activate(DesignRig::design({ "Chain:42:Chain" }));
    int steps = 0;
    EXPECT_EQ(4, rig.router().setCallback(&steps, [](void* context) { ++*static_cast<int*>(context); }));
    rig.compileAndConnect();
    // Two run-order entries during the compile, one per block during the connect.
    EXPECT_EQ(2 + 4, steps);

    // Gain: 2 x 2 gain elements (row not sent), invert and mute per column; delay: bypass
    // and four times.
    std::vector<SetRequest> pushed = sets(rig.sim(1));
    ASSERT_EQ(1u + 4 + 2 + 2 + 1 + 4, pushed.size());
    EXPECT_EQ("Idle", pushed.front().path);
    EXPECT_EQ("Design/Gain0100002A/Gain", pushed[1].path);
    EXPECT_EQ("Design/Delay0100002A/Delay Time", pushed.back().path);
    EXPECT_EQ(3, pushed.back().column);

    rig.sim(1).ClearRequests();
    rig.sv(42, "Level").setValueFromUnits(-12.0, Vorn::Admin, true);
    std::vector<SetRequest> sent = sets(rig.sim(1));
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("Design/Gain0100002A/Gain", sent[0].path);
    EXPECT_EQ(0, sent[0].row);
    EXPECT_EQ(0, sent[0].column);
    EXPECT_FLOAT_EQ(-12.0f, sent[0].value);
    float held = 0;
    ASSERT_TRUE(rig.sim(1).Framework().GetParamValue("Design/Gain0100002A/Gain", 0, 0, &held));
    EXPECT_FLOAT_EQ(-12.0f, held);

    // The same value again is no change and sends nothing.
    rig.sim(1).ClearRequests();
    rig.sv(42, "Level").setValueFromUnits(-12.0, Vorn::Admin, true);
    EXPECT_TRUE(sets(rig.sim(1)).empty());
}

TEST_F(ChainTest, GainAndDelayElementsReachTheirModuleColumns)
{
    rig.activate(DesignRig::design({ "Chain:42:Chain" }));
    rig.compileAndConnect();
    Vorn::DeviceAbstraction& gain = rig.block(42, "Gain");
    Vorn::DeviceAbstraction& delay = rig.block(42, "Delay");
    struct Case {
        Vorn::DeviceAbstraction* da;
        unsigned int parameter;
        Vorn::DAParameterIndex index;
        double value;
        const char* path;
        int column;
        float sent;
    };
    const Case cases[] = {
        { &gain, 0x6B0001, { 1, 1 }, -6.5, "Design/Gain0100002A/Gain", 1, -6.5f },
        { &gain, 0x6B0002, { 1, 0 }, 1, "Design/Gain0100002A/Polarity Invert", 1, 1.0f },
        { &gain, 0x6B0003, { 0, 0 }, 1, "Design/Gain0100002A/Mute", 0, 1.0f },
        { &delay, 0x780001, { 0, 0 }, 1, "Design/Delay0100002A/Bypass", 0, 1.0f },
        { &delay, 0x780002, { 3, 0 }, 0.0125, "Design/Delay0100002A/Delay Time", 3, 12.5f },
        { &delay, 0x780002, { 2, 0 }, -0.5, "Design/Delay0100002A/Delay Time", 2, -500.0f },
    };
    for (const Case& c : cases) {
        rig.sim(1).ClearRequests();
        c.da->setParameterFromDouble(c.parameter, c.value, c.index);
        std::vector<SetRequest> sent = sets(rig.sim(1));
        ASSERT_EQ(1u, sent.size()) << c.path;
        EXPECT_EQ(c.path, sent[0].path);
        EXPECT_EQ(0, sent[0].row);
        EXPECT_EQ(c.column, sent[0].column);
        EXPECT_FLOAT_EQ(c.sent, sent[0].value) << c.path;
    }

    // Disconnected, a change reaches only the framework.
    rig.router().disconnect();
    rig.sim(1).ClearRequests();
    gain.setParameterFromDouble(0x6B0001, 3.0, { 0, 0 });
    EXPECT_EQ(0u, rig.sim(1).RequestCount());
    EXPECT_DOUBLE_EQ(3.0, gain.getParameterAsDouble(0x6B0001, { 0, 0 }));
}

TEST_F(ChainTest, IdleAndMuteSetTheDspSwitches)
{
    rig.activate(DesignRig::design({ "Chain:42:Chain" }));
    VornKelverstone::OAKelverstoneClient& client = rig.dsp(1).client;
    float value = -1;
    simdsp::ModuleFramework& dsp = rig.sim(1).Framework();
    rig.router().idle(true);
    ASSERT_TRUE(dsp.GetParamValue("Idle", 0, 0, &value));
    EXPECT_EQ(1.0f, value);
    EXPECT_FALSE(client.isEnabled());
    rig.router().idle(false);
    ASSERT_TRUE(dsp.GetParamValue("Idle", 0, 0, &value));
    EXPECT_EQ(0.0f, value);
    EXPECT_TRUE(client.isEnabled());
    rig.router().mute(true);
    ASSERT_TRUE(dsp.GetParamValue("Mute", 0, 0, &value));
    EXPECT_EQ(1.0f, value);

    // Running, the client neither compiles nor connects.
    rig.sim(1).ClearRequests();
    rig.router().compile(rig.node());
    rig.router().connect();
    EXPECT_EQ(0u, rig.sim(1).RequestCount());

    // A DSP without the switch: reported, nothing set, and the running flag stays.
    testing::internal::CaptureStdout();
    rig.sim(1).InjectFault(Fault::Failure("No such parameter"));
    rig.router().idle(true);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Cannot locate kelverstone parameter : Idle\n")) << out;
    EXPECT_TRUE(client.isEnabled());
    ASSERT_TRUE(dsp.GetParamValue("Idle", 0, 0, &value));
    EXPECT_EQ(0.0f, value);
}

TEST_F(ChainTest, IdleDspTicksNoBlock)
{
    rig.activate(DesignRig::design({ "Chain:42:Chain" }));
    rig.compileAndConnect();
    std::mutex lock;
    EXPECT_NO_THROW(rig.router().timerTick(lock, 50));
    rig.router().idle(false);
    EXPECT_NO_THROW(rig.router().timerTick(lock, 50));
    // The mutex is free between ticks.
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST_F(ChainTest, DesignPathTheDspDoesNotHoldSendsNothingToItsRoot)
{
    DesignRig other;
    other.addGainAndDelayClasses();
    other.addDesignVD("Nowhere/Deep");
    other.addPOClass(300, chainClass(300, "Chain", { { "Gain", "Gain", "" } }));
    other.activate(DesignRig::design({ "Chain:42:Chain" }));
    other.router().idle(true);
    other.sim(1).ClearRequests();
    EXPECT_EQ("OpenArchitectureException:OpenArchitectureException:Cannot locate kelverstone module : Nowhere/Deep",
              failure([&] { other.router().compile(other.node()); }));
    for (const Seen& s : seen(other.sim(1)))
        EXPECT_LT(s.type, 0xA6);
}

TEST_F(ChainTest, RefusedDownloadStopsTheCompile)
{
    rig.activate(DesignRig::design({ "Chain:42:Chain" }));
    rig.router().idle(true);
    rig.sim(1).ClearRequests();
    // Lookup, clear, gain spec, gain property, then the refusal.
    for (int i = 0; i < 4; ++i)
        rig.sim(1).InjectFault(Fault::None());
    rig.sim(1).InjectFault(Fault::Failure("Unknown module class CDelay"));
    testing::internal::CaptureStdout();
    std::string text = failure([&] { rig.router().compile(rig.node()); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("OpenArchitectureException:OpenArchitectureException:Design download failed : module Delay0100002A of "
              "class CDelay in Design",
              text);
    std::vector<Seen> after = seen(rig.sim(1));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(0xA6, after.back().type);
    EXPECT_TRUE(seen(rig.sim(1), { 0xA8, 0xAA }).empty());
}

TEST_F(ChainTest, BlockWhoseParameterIsMissingIsLeftDisconnected)
{
    rig.activate(DesignRig::design({ "Chain:42:Chain" }));
    rig.router().idle(true);
    rig.router().compile(rig.node());
    // The gain module lost its "Mute".
    simdsp::ModuleFramework& dsp = rig.sim(1).Framework();
    simdsp::ModuleClass gainOnly;
    gainOnly.name = "CGain";
    gainOnly.params.resize(2);
    gainOnly.params[0].name = "Gain";
    gainOnly.params[1].name = "Polarity Invert";
    dsp.AddModuleClass(gainOnly);
    rig.router().compile(rig.node());
    EXPECT_EQ("OpenArchitectureException:Cannot locate kelverstone parameter : Design/Gain0100002A/Mute",
              failure([&] { rig.router().connect(); }));
    auto& gain = dynamic_cast<DAKelverstone&>(rig.block(42, "Gain"));
    auto& delay = dynamic_cast<DAKelverstone&>(rig.block(42, "Delay"));
    EXPECT_FALSE(gain.isConnected());
    EXPECT_FALSE(delay.isConnected());
    rig.sim(1).ClearRequests();
    gain.setParameterFromDouble(0x6B0001, 1.0, { 0, 0 });
    EXPECT_EQ(0u, rig.sim(1).RequestCount());
}

TEST_F(TwoDspTest, EachBlockIsCreatedCompiledAndConnectedOnItsOwnDsp)
{
    auto owner = [&](unsigned int object, const char* name) {
        auto* block = dynamic_cast<DAKelverstone*>(&rig.block(object, name));
        for (int n = 1; n <= 2; ++n)
            for (DAKelverstone* b : rig.dsp(n).client.getBlocks())
                if (b == block)
                    return n;
        return 0;
    };
    EXPECT_EQ(1, owner(42, "Gain"));
    EXPECT_EQ(2, owner(43, "Gain"));
    EXPECT_EQ(2, owner(44, "Delay"));
    EXPECT_EQ(1, owner(44, "In"));  // no "DSP" anywhere: the first client

    rig.compileAndConnect();
    simdsp::ModuleFramework& one = rig.sim(1).Framework();
    simdsp::ModuleFramework& two = rig.sim(2).Framework();
    EXPECT_TRUE(one.HasModule("Design/Gain0100002A"));
    EXPECT_FALSE(one.HasModule("Design/Gain0100002B"));
    EXPECT_TRUE(two.HasModule("Design/Gain0100002B"));
    EXPECT_TRUE(two.HasModule("Design/Delay0100002C"));
    EXPECT_FALSE(two.HasModule("Design/Gain0100002A"));

    // Routes: each client sends those between its own blocks; the sinks of object 44 sit on
    // dsp1, so the wire into dsp2's delay is sent by neither.
    std::vector<Seen> routes2 = seen(rig.sim(2), { 0xA8 });
    EXPECT_EQ((std::vector<Seen> { { 0xA8, { "Gain0100002B", "0", "{Output}", "0" } },
                                   { 0xA8, { "{Input}", "0", "Gain0100002B", "0" } } }),
              routes2);

    rig.sim(2).ClearRequests();
    rig.block(43, "Gain").setParameterFromDouble(0x6B0001, -3.0, { 0, 0 });
    ASSERT_EQ(1u, sets(rig.sim(2)).size());
    EXPECT_EQ("Design/Gain0100002B/Gain", sets(rig.sim(2))[0].path);
}

TEST(Router, ClientsByNameAndBroadcasts)
{
    simdsp::BrowserRig spare("DSP9");
    VornKelverstone::OAKelverstoneClient replacement(spare.browser.get());
    DesignRig rig(2);
    rig.router().addClient("dsp2", &replacement);
    EXPECT_EQ(&replacement, rig.router().getClients().at("dsp2"));
    rig.router().idle(false);
    EXPECT_TRUE(replacement.isEnabled());
    EXPECT_FALSE(rig.dsp(2).client.isEnabled());
    EXPECT_EQ(0, rig.router().setCallback(nullptr, nullptr));

    testing::internal::CaptureStdout();
    { VornKelverstone::OAMultiDSP gone; }
    EXPECT_EQ("~OAMultiDSP\n", testing::internal::GetCapturedStdout());

    // Without clients the router makes plain device abstractions.
    testing::internal::CaptureStdout();
    {
        VornKelverstone::OAMultiDSP empty;
        std::unique_ptr<Vorn::DeviceAbstraction> plain(
            empty.CreateDeviceAbstraction(107u, 1, "G", nullptr, nullptr, {}));
        EXPECT_EQ(nullptr, dynamic_cast<DAKelverstone*>(plain.get()));
    }
    testing::internal::GetCapturedStdout();
}
