#include "gfx/LcdDisplay.h"
#include "gfx/Window.h"
#include "platform/lcd/LcdBus.h"
#include "platform/lcd/LcdPanel.h"
#include "platform/lcd/PanelImage.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string Joined(std::vector<std::string> const& lines)
{
    std::string text;
    for (auto const& l : lines)
        text += l + "\n";
    return text;
}

class LcdDisplay : public ::testing::Test {
protected:
    LcdDisplay() { platform::lcd::connect(panel); }
    ~LcdDisplay() override { platform::lcd::connectHostPanel(); }

    platform::lcd::Panel panel;
    std::vector<std::string> trace;
};

TEST_F(LcdDisplay, StartUpSequence)
{
    panel.setTrace(&trace);
    Display d;
    ::testing::internal::CaptureStdout();
    d.Start(true);
    EXPECT_EQ("Setting LCD Contrast to 1f\n", ::testing::internal::GetCapturedStdout());
    gfxtest::ExpectGolden("lcd_startup.txt", Joined(trace));
    EXPECT_EQ(Display::kSpiMode, platform::lcd::lcdConfig().mode);
    EXPECT_EQ(10000000u, platform::lcd::lcdConfig().clockHz);
    EXPECT_TRUE(panel.displayOn());
    EXPECT_TRUE(panel.reversed());
    EXPECT_EQ(0x1F, panel.contrast());
    EXPECT_TRUE(panel.a0());
    EXPECT_GE(d.SpiHandle(), 0);
}

TEST_F(LcdDisplay, StartWithoutInitialisingTouchesNoPanelSetting)
{
    panel.setTrace(&trace);
    Display d;
    d.Start(false);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(0u, panel.commandCount());
}

TEST_F(LcdDisplay, Contrast)
{
    Display d;
    d.Start(false);
    panel.setTrace(&trace);
    ::testing::internal::CaptureStdout();
    d.SetLcdContrast(0x7F);
    EXPECT_EQ("Setting LCD Contrast to 7f\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ((std::vector<std::string> {"a0 0", "cmd 81", "cmd 3f", "a0 1"}), trace);
    EXPECT_EQ(0x3F, panel.contrast());
}

TEST_F(LcdDisplay, FlushSendsTheWholeDrawBuffer)
{
    Display d;
    ::testing::internal::CaptureStdout();
    d.Start(true);
    ::testing::internal::GetCapturedStdout();
    const unsigned before = panel.dataCount();
    d.SetBit(5, 9, 1, window::DrawBufferOnly);
    EXPECT_FALSE(panel.memory(5, 9));
    EXPECT_EQ(0, d.ShadowBuffer()[128 + 5]);
    d.Flush(rectangle(0, 0, 0, 0));
    EXPECT_TRUE(panel.memory(5, 9));
    EXPECT_EQ(0, std::memcmp(d.DrawBuffer(), d.ShadowBuffer(), 1024));
    d.Flush(rectangle(0, 0, 0, 0));
    EXPECT_EQ(before + 2048, panel.dataCount());
    EXPECT_TRUE(panel.memory(5, 9));

    d.FillLcd();
    EXPECT_TRUE(panel.memory(100, 60));
    d.Flush(rectangle());
    EXPECT_FALSE(panel.memory(100, 60));
    EXPECT_TRUE(panel.memory(5, 9));
    d.ClearLcd();
    EXPECT_FALSE(panel.memory(5, 9));
}

TEST_F(LcdDisplay, OpenFailureIsReportedAndDrawingGoesOn)
{
    platform::lcd::disconnect();
    Display d;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    d.Start(true);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ("SPI open failed, spi_fd = -1 errno = 19\n", ::testing::internal::GetCapturedStderr());
    EXPECT_LT(d.SpiHandle(), 0);
    d.SetBit(1, 1, 1, window::DrawBufferOnly);
    d.Flush(rectangle());
    EXPECT_EQ(0x02, d.ShadowBuffer()[1]);
}

TEST_F(LcdDisplay, OneInstance)
{
    Display* a = Display::getInstance();
    EXPECT_EQ(a, Display::getInstance());
    EXPECT_EQ(128u, a->GetWidth());
}

// A whole screen through the driver to the panel, kept as the picture a person would
// see (golden/screen.png) and as text.
TEST_F(LcdDisplay, RenderedScreenPicture)
{
    Display d;
    ::testing::internal::CaptureStdout();
    d.Start(true);
    ::testing::internal::GetCapturedStdout();
    window screen(d, rectangle(0, 0, 127, 63), false);
    // The panel runs in reverse: clear to 1, draw in 0, as the front panel does.
    screen.background = 1;
    screen.foreground = 0;
    screen.Clear();
    screen.SetFont(arialBold10ptFont);
    screen.PutString(64, 2, "Vantle", window::JustifyCentre);
    screen.SetFont(Font5x8Font);
    screen.PutString(64, 20, "IP 192.168.1.200", window::JustifyCentre);
    screen.SetFont(Font3x5Font);
    screen.PutString(2, 32, "12/14 08:15 SYSTEM BOOT");
    screen.PutString(2, 39, "12/14 08:16 PRESET 3 RECALLED");
    screen.DrawPieSlice(point(110, 52), 9, 0, 250);
    screen.DrawCircle(point(110, 52), 10);
    screen.DrawTriangle(point(4, 58), point(12, 58), 5);
    screen.InvalidateAndFlush();

    const platform::lcd::Image image = platform::lcd::shownImage(panel);
    gfxtest::ExpectGolden("screen.txt", panel.toText());
    gfxtest::ExpectGolden("screen.png", platform::lcd::encodePng(image));
}

}
