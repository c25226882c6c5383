#include "drivers/EthernetInfo.h"
#include "drivers/Hal.h"
#include "platform/pins/Pio.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <string>

namespace pio = platform::pio;

namespace {

class Hal : public ::testing::Test {
protected:
    void SetUp() override
    {
        pio::reset();
        while (HalAnalogMuteCount() > 0)
            HalSetAnalogMute(false);
    }
    void TearDown() override { pio::reset(); }

    static bool level(int controller, std::uint32_t mask) { return (pio::levels(controller) & mask) != 0; }
};

}

TEST_F(Hal, InputsReadWithTheirSense)
{
    struct Case {
        const char* name;
        std::function<bool()> get;
        int controller;
        std::uint32_t mask;
        bool trueWhenHigh;
    };
    const Case cases[] = {
        {"reset button", HalGetResetButton, pio::C, 0x10, false},
        {"system button", HalGetSystemButton, pio::A, 0x10000, false},
        {"fpga config done", HalGetFpgaConfigDone, pio::C, 0x10000000, true},
        {"fpga status", HalGetFpgaStatus, pio::C, 0x1000000, true},
        {"fpga init done", HalGetFpgaInitDone, pio::C, 0x40, true},
        {"dsp1 int", HalGetDsp1Int, pio::A, 0x4, true},
        {"dsp2 int", HalGetDsp2Int, pio::A, 0x8, true},
        {"dsp3 int", HalGetDsp3Int, pio::A, 0x1000000, true},
        {"dsp4 int", HalGetDsp4Int, pio::A, 0x8000, true},
        {"dsp reset out 2", [] { return HalGetDspResetOut(2); }, pio::C, 0x40000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pio::setInput(c.controller, c.mask, true);
        EXPECT_EQ(c.get(), c.trueWhenHigh);
        pio::setInput(c.controller, c.mask, false);
        EXPECT_EQ(c.get(), !c.trueWhenHigh);
        pio::setInput(c.controller, c.mask, true);
    }
    // Buttons start released.
    EXPECT_FALSE(HalGetResetButton());
    EXPECT_FALSE(HalGetSystemButton());
    pio::pressSystemButton(true);
    EXPECT_TRUE(HalGetSystemButton());
}

TEST_F(Hal, OutputsDriveTheirPins)
{
    struct Case {
        const char* name;
        std::function<void(bool)> set;
        int controller;
        std::uint32_t mask;
        bool inverted;
    };
    const Case cases[] = {
        {"dsp reset", HalSetDspReset, pio::A, 0x80000, false},
        {"lcd reset", HalSetLcdReset, pio::A, 0x2000000, true},
        {"lcd a0", HalSetLcdA0CmdData, pio::A, 0x20000, false},
        {"mcu reset", HalSetMCUReset, pio::A, 0x10, true},
        {"adc reset", HalSetAdcReset, pio::C, 0x80, true},
        {"dac reset", HalSetDacReset, pio::C, 0x100, true},
        {"rta adc reset", HalSetAdcRtaReset, pio::C, 0x200, true},
        {"aes reset", HalSetAesReset, pio::C, 0x1000, true},
        {"src reset", HalSetSrcReset, pio::C, 0x4000, true},
        {"fpga config", HalSetFpgaConfig, pio::C, 0x2000000, false},
        {"fpga config clk", HalSetFpgaConfigClk, pio::C, 0x4000000, false},
        {"fpga data0", HalSetFpgaData0, pio::C, 0x8000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t others = pio::levels(c.controller) & ~c.mask;
        c.set(true);
        EXPECT_EQ(level(c.controller, c.mask), !c.inverted);
        c.set(false);
        EXPECT_EQ(level(c.controller, c.mask), c.inverted);
        EXPECT_EQ(pio::levels(c.controller) & ~c.mask, others);
        c.set(c.inverted);
    }
}

TEST_F(Hal, AnalogMuteNestsAndNeverGoesBelowZero)
{
    const std::uint32_t mutePin = 0x2000;
    HalSetAnalogMute(true);
    HalSetAnalogMute(true);
    HalSetAnalogMute(false);
    EXPECT_FALSE(level(pio::C, mutePin)) << "one request still open";
    HalSetAnalogMute(false);
    EXPECT_TRUE(level(pio::C, mutePin));

    // A stray release must not cancel the next request.
    HalSetAnalogMute(false);
    EXPECT_EQ(HalAnalogMuteCount(), 0);
    HalSetAnalogMute(true);
    EXPECT_FALSE(level(pio::C, mutePin));
    HalSetAnalogMute(false);
    EXPECT_TRUE(level(pio::C, mutePin));
}

TEST_F(Hal, InputSensitivityPins)
{
    const std::uint32_t pin10 = 0x400, pin11 = 0x800;
    HalSetAnalogInputSensitivity(HalInputLevelMid);
    EXPECT_TRUE(level(pio::C, pin10));
    EXPECT_FALSE(level(pio::C, pin11));
    HalSetAnalogInputSensitivity(HalInputLevelHigh);
    EXPECT_FALSE(level(pio::C, pin10));
    EXPECT_TRUE(level(pio::C, pin11));
    unsigned long maps = pio::mapCount();
    HalSetAnalogInputSensitivity(static_cast<HalInputLevel>(3));
    EXPECT_EQ(pio::mapCount(), maps);
    HalSetAnalogInputSensitivity(HalInputLevelLow);
    EXPECT_FALSE(level(pio::C, pin10));
    EXPECT_FALSE(level(pio::C, pin11));
}

TEST_F(Hal, PinHelpersAndFailures)
{
    pio::setInput(pio::B, 0x3, true);
    EXPECT_TRUE(HalGetPin(PORT_B, 0x3));
    pio::setInput(pio::B, 0x2, false);
    EXPECT_FALSE(HalGetPin(PORT_B, 0x3));
    EXPECT_TRUE(HalGetPin(PORT_B, 0x1));

    unsigned long maps = pio::mapCount();
    EXPECT_FALSE(HalGetDspResetOut(4));
    EXPECT_EQ(pio::mapCount(), maps);

    EXPECT_EQ(HalGetHwVersion(), 7);
    pio::setInput(pio::C, 0x20000000, false);
    EXPECT_EQ(HalGetHwVersion(), 6);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(HalGetPin(static_cast<PORT>(4), 0x1));
    pio::setMapFailure(true);
    EXPECT_FALSE(HalGetSystemButton()) << "an unreadable button is released";
    EXPECT_FALSE(HalGetResetButton());
    EXPECT_FALSE(HalGetPin(PORT_A, 0x1));
    EXPECT_EQ(HalGetHwVersion(), 0);
    HalSetDspReset(false);
    pio::setMapFailure(false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("PIO Map Failed"), std::string::npos);
    EXPECT_NE(err.find("mmap failed"), std::string::npos);
    EXPECT_TRUE(level(pio::A, 0x80000)) << "a failed mapping writes nothing";
}

TEST(EthernetInfo, NetmaskIsDottedTextOfARunningInterface)
{
    char text[16];
    std::memset(text, '?', sizeof text);
    ethernet_netmask(text);
    ASSERT_NE(std::memchr(text, '\0', sizeof text), nullptr);
    std::string mask(text);
    // Either the placeholder (no running IPv4 interface) or four dotted numbers.
    if (mask != "xxx.xxx.xxx.xxx") {
        in_addr parsed {};
        EXPECT_EQ(inet_pton(AF_INET, text, &parsed), 1) << mask;
    }
}
