// The I/O and clock manager on the simulated FPGA and DSPs, with a recording digital
// board port; clock-check ticks are driven by the test.
#include "drivers/Hal.h"
#include "tests/app/products/ProductRig.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

using producttest::ProductRig;
using Bytes = std::vector<unsigned char>;
using Routes = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kPreview48k = 16666;
constexpr std::uint32_t kPreview96k = 8333;
constexpr std::uint8_t kRegEnables = 3;
constexpr std::uint32_t kBusMuteBit = 0x01;

// What `work` prints on the standard output.
template <class Work>
std::string printed(Work work)
{
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

struct IOManagerTest : ::testing::Test {
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            rig.ioManager().onTimeout();
    }
    // The outputs as the manager leaves them: analog mute requests and the bus mute bit.
    bool analogMuted() { return HalAnalogMuteCount() > 0; }
    bool busMuted() { return (rig.fpga.writtenRegister(kRegEnables) & kBusMuteBit) != 0; }
    double clockLocked()
    {
        auto& io = rig.ioManager();
        io.startSensorRead(*io.findSV(io.findSV("ClockLocked", Vorn::Admin, true), Vorn::Admin));
        return rig.sv("IOManager", "ClockLocked");
    }
    // Routes written to the DSP input slots (destinations 64 to 159) since the last call.
    Routes inputRoutes()
    {
        Routes routes;
        for (auto& route : rig.fpga.routes())
            if (route.first >= 64 && route.first < 160)
                routes.push_back(route);
        rig.fpga.clear();
        return routes;
    }
    // The four DSPs' routes of one input slot from one FPGA channel.
    static Routes slotRoutes(std::uint8_t slot, std::uint8_t channel)
    {
        Routes routes;
        for (int dsp = 0; dsp < 4; ++dsp)
            routes.emplace_back(static_cast<std::uint8_t>(64 + slot + 24 * dsp), channel);
        return routes;
    }

    // The timer's service and dispatcher outlive the manager.
    boost::asio::io_context io;
    Vorn::DispatcherBase dispatcher;
    ProductRig rig {1};
};

}

TEST_F(IOManagerTest, BindPushesTheDesignsClockAndRateOnce)
{
    // The design asks for 96 kHz on the internal clock; nothing was notified at creation.
    rig.ioManager().findSV(1, Vorn::Admin)->setValueFromUnits(3, Vorn::Admin, false);
    std::string out = printed([&] { rig.ioManager().setDispatcher(io, &dispatcher); });
    EXPECT_NE(out.find("New Clock Source: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Changing samplerate 3\n"), std::string::npos) << out;
    EXPECT_EQ(TlxConfigMgr::SR_96, rig.ioManager().getSampleRate());
    // 96000 to the board as its one-value sample-rate command.
    auto frames = rig.boardFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), (Bytes {0x82, 0x7D, 0x02, 0x01, 0x01}));
    // The mute of the clock change goes with the next tick; a second bind pushes nothing.
    EXPECT_TRUE(analogMuted());
    ticks(1);
    EXPECT_FALSE(analogMuted());
    EXPECT_FALSE(busMuted());
    EXPECT_EQ(1, clockLocked());
    EXPECT_EQ(std::string::npos,
              printed([&] { rig.ioManager().setDispatcher(io, &dispatcher); }).find("Changing samplerate"));
}

TEST_F(IOManagerTest, AesClockRelocksAndUnmutes751TicksLater)
{
    rig.ioManager().setDispatcher(io, &dispatcher);
    ticks(1);
    rig.fpga.setPreviewCount(kPreview48k);
    rig.pauses.clear();
    rig.boardFrames();

    std::string out = printed([&] { rig.set("IOManager", "ClockSource", 1); });
    EXPECT_NE(out.find("New Clock Source: 1\nAttempting to set AES clock\n"), std::string::npos) << out;
    EXPECT_EQ(rig.pauses, (std::vector<std::chrono::milliseconds> {1000ms}));
    EXPECT_EQ(0xFEu, rig.fpga.writtenRegister(6));   // host priority
    EXPECT_TRUE(analogMuted());
    EXPECT_TRUE(busMuted());
    EXPECT_EQ(rig.boardFrames().size(), 1u);          // the AES master clock on

    // Re-lock on the next tick: the rate is applied and shown; the outputs stay muted.
    out = printed([&] { ticks(1); });
    EXPECT_NE(out.find("Changing samplerate 1\n"), std::string::npos) << out;
    EXPECT_EQ(1, rig.sv("IOManager", "SampleRate"));
    EXPECT_EQ(0, clockLocked());
    ticks(750);
    EXPECT_TRUE(analogMuted());
    EXPECT_TRUE(busMuted());
    EXPECT_EQ(0, clockLocked());
    ticks(1);
    EXPECT_FALSE(analogMuted());
    EXPECT_FALSE(busMuted());
    EXPECT_EQ(1, clockLocked());
    EXPECT_EQ(0, TlxConfigMgr::clockCheckState());

    // The measured rate is refreshed on every tick.
    EXPECT_NEAR(48.0, rig.sv("IOManager", "MeasuredSampleRate"), 0.01);
}

TEST_F(IOManagerTest, LostClockAndRateChangeMuteWithinOneTick)
{
    rig.fpga.setPreviewCount(kPreview48k);
    rig.ioManager().setDispatcher(io, &dispatcher);
    EXPECT_NE(printed([&] { rig.set("IOManager", "ClockSource", 2); }).find("Attempting to set House clock\n"),
              std::string::npos);
    ticks(752);
    ASSERT_FALSE(analogMuted());

    // Unplugged: muted at once; the re-lock waits for a valid clock and restarts if it goes.
    rig.fpga.setPreviewCount(0);
    ticks(1);
    EXPECT_TRUE(analogMuted());
    EXPECT_TRUE(busMuted());
    ticks(5);
    rig.fpga.setPreviewCount(kPreview48k);
    ticks(400);
    rig.fpga.setPreviewCount(0);
    ticks(1);
    rig.fpga.setPreviewCount(kPreview48k);
    ticks(751);
    EXPECT_TRUE(analogMuted());
    ticks(1);
    EXPECT_FALSE(analogMuted());
    EXPECT_EQ(0, TlxConfigMgr::analogMuteRequests());

    // The source changes its rate: the unit follows it.
    rig.fpga.setPreviewCount(kPreview96k);
    ticks(2);
    EXPECT_TRUE(analogMuted());
    EXPECT_EQ(3, rig.sv("IOManager", "SampleRate"));
    EXPECT_EQ(TlxConfigMgr::SR_96, rig.ioManager().getSampleRate());
    ticks(751);
    EXPECT_FALSE(analogMuted());
    EXPECT_FALSE(busMuted());
}

TEST_F(IOManagerTest, RateRequestsUnderAnExternalClockAreRefused)
{
    rig.fpga.setPreviewCount(kPreview48k);
    rig.ioManager().setDispatcher(io, &dispatcher);
    rig.set("IOManager", "ClockSource", 1);
    ticks(752);
    rig.fpga.clear();
    std::string out = printed([&] { rig.set("IOManager", "SampleRate", 3); });
    EXPECT_EQ(1, rig.sv("IOManager", "SampleRate"));
    EXPECT_EQ(std::string::npos, out.find("Changing samplerate"));
    EXPECT_TRUE(rig.fpga.writes().empty());
}

TEST_F(IOManagerTest, ClockChangesShareOneMute)
{
    rig.ioManager().setDispatcher(io, &dispatcher);
    ticks(1);
    rig.fpga.setPreviewCount(kPreview48k);
    // Two changes within one tick take one mute, which the next tick releases on the
    // internal clock.
    rig.set("IOManager", "ClockSource", 1);
    rig.set("IOManager", "ClockSource", 0);
    EXPECT_EQ(1, HalAnalogMuteCount());
    EXPECT_EQ(1, TlxConfigMgr::busMuteRequests());
    ticks(1);
    EXPECT_EQ(0, HalAnalogMuteCount());
    EXPECT_EQ(0, TlxConfigMgr::busMuteRequests());

    // Back to internal while the check holds its mute: released on the next tick.
    rig.set("IOManager", "ClockSource", 1);
    ticks(100);
    EXPECT_TRUE(analogMuted());
    rig.set("IOManager", "ClockSource", 0);
    EXPECT_EQ(1, HalAnalogMuteCount());
    ticks(1);
    EXPECT_EQ(0, HalAnalogMuteCount());
    EXPECT_EQ(0, TlxConfigMgr::busMuteRequests());

    // An unknown source leaves the check suspended, muted, until a valid one comes.
    std::string out = printed([&] { rig.ioManager().onClockSourceChange(static_cast<TlxConfigMgr::eClockSource>(3)); });
    EXPECT_NE(out.find("Clock cannot be set\n"), std::string::npos);
    ticks(10);
    EXPECT_TRUE(analogMuted());
    rig.ioManager().onClockSourceChange(TlxConfigMgr::CLOCK_INTERNAL);
    ticks(1);
    EXPECT_FALSE(analogMuted());
}

TEST_F(IOManagerTest, LaterManagerTakesOverTheClockCheckAndItsMute)
{
    rig.fpga.setPreviewCount(kPreview48k);
    rig.ioManager().setDispatcher(io, &dispatcher);
    rig.set("IOManager", "ClockSource", 1);
    ticks(10);
    ASSERT_TRUE(analogMuted());
    // The configuration changes in the middle of settling: the next configuration's manager
    // binds on the internal clock and releases the one mute held.
    rig.switchTo(2);
    rig.ioManager().setDispatcher(io, &dispatcher);
    ticks(1);
    EXPECT_EQ(0, HalAnalogMuteCount());
    EXPECT_EQ(0, TlxConfigMgr::busMuteRequests());
}

TEST_F(IOManagerTest, VirtualInputRouting)
{
    struct Case {
        int input;
        int code;
        int src;
        Routes routes;
        int offRampByte;   // bus channel in off-ramp register 33, byte 2 (slot 6); -1: none
    };
    const Case cases[] = {
        {1, 1, 0, slotRoutes(0, 195), -1},   // analog input 1 through the converter map
        {2, 5, 0, slotRoutes(1, 199), -1},   // analog input 5
        {3, 25, 0, slotRoutes(2, 224), -1},  // digital input 1
        {4, 41, 0, slotRoutes(3, 240), -1},  // digital input 17, direct
        {4, 41, 1, slotRoutes(3, 248), -1},  // the converter's first output
        {5, 0, 0, slotRoutes(4, 191), -1},
        {7, 52, 0, slotRoutes(6, 6), 3},     // bus channel 3 through off-ramp slot 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        rig.ioManager().findSV(3, Vorn::Admin)->setValueFromUnits(c.src, Vorn::Admin, false);
        // Set the value twice so that the second set is a change whatever it held.
        rig.set("IOManager", "VirtualInput_" + std::to_string(c.input) + "_Source", c.code == 0 ? 1 : 0);
        rig.fpga.clear();
        rig.set("IOManager", "VirtualInput_" + std::to_string(c.input) + "_Source", c.code);
        if (c.offRampByte >= 0) {
            EXPECT_EQ(c.offRampByte, (rig.fpga.writtenRegister(33) >> 16) & 0xFF);
        }
        EXPECT_EQ(c.routes, inputRoutes());
    }
    EXPECT_EQ(0, rig.dspMute());

    // While the generator is on, a source change writes no route; switching it off
    // re-applies all 24.
    rig.set("SignalGenerator", "SignalGeneratorEnable", 1);
    rig.fpga.clear();
    rig.set("IOManager", "VirtualInput_9_Source", 12);
    EXPECT_TRUE(inputRoutes().empty());
    EXPECT_EQ(0, rig.dspMute());
    rig.set("SignalGenerator", "SignalGeneratorEnable", 0);
    Routes all = inputRoutes();
    EXPECT_EQ(96u, all.size());
    // Input 9 now takes analog input 12: FPGA channel 203, 200 through the converter map.
    EXPECT_EQ(slotRoutes(8, 200), Routes(all.begin() + 32, all.begin() + 36));
}

TEST_F(IOManagerTest, ConverterReroutesOnlyDigitalInputs)
{
    const int codes[24] = {1, 25, 40, 41, 48, 49, 2, 3, 44, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (int n = 1; n <= 24; ++n)
        rig.ioManager().findSV(99 + n, Vorn::Admin)->setValueFromUnits(codes[n - 1], Vorn::Admin, false);
    rig.fpga.clear();
    rig.boardFrames();
    rig.set("IOManager", "SRC", 1);
    EXPECT_EQ(rig.boardFrames().size(), 1u);
    Routes expected;
    for (auto r : {slotRoutes(1, 224), slotRoutes(2, 239), slotRoutes(3, 248), slotRoutes(4, 255), slotRoutes(8, 251)})
        expected.insert(expected.end(), r.begin(), r.end());
    EXPECT_EQ(expected, inputRoutes());
    rig.set("IOManager", "SRC", 0);
    Routes back = inputRoutes();
    EXPECT_EQ(slotRoutes(3, 240), Routes(back.begin() + 8, back.begin() + 12));
}

TEST_F(IOManagerTest, SensitivityAndClipSensors)
{
    rig.set("IOManager", "InputSensitivity_C", 2);
    EXPECT_EQ(rig.boardFrames(), (std::vector<Bytes> {{0x8E, 0x71, 0x03, 0x01, 0x02}}));
    EXPECT_EQ(0, HalAnalogMuteCount());

    auto& io = rig.ioManager();
    auto read = [&](const char* name) {
        io.startSensorRead(*io.findSV(io.findSV(name, Vorn::Admin, true), Vorn::Admin));
        return rig.sv("IOManager", name);
    };
    EXPECT_EQ(0, read("InputClipping"));
    EXPECT_EQ(0, read("InputOutputClipping"));
    // An output clip indicator alone.
    io.findSV(263, Vorn::Admin)->setValueFromUnits(3, Vorn::Admin, false);
    EXPECT_EQ(0, read("InputClipping"));
    EXPECT_EQ(1, read("OutputClipping"));
    EXPECT_EQ(1, read("InputOutputClipping"));
    io.findSV(216, Vorn::Admin)->setValueFromUnits(3, Vorn::Admin, false);
    EXPECT_EQ(1, read("InputClipping"));
}
