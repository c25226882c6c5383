#include "platform/lcd/LcdPanel.h"
#include "platform/lcd/PanelImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using platform::lcd::Panel;

void Commands(Panel& p, std::vector<std::uint8_t> const& bytes)
{
    p.setA0(false);
    p.receive(bytes.data(), bytes.size());
}

void Data(Panel& p, std::vector<std::uint8_t> const& bytes)
{
    p.setA0(true);
    p.receive(bytes.data(), bytes.size());
}

TEST(LcdPanel, CommandsSetTheControllerUp)
{
    Panel p;
    EXPECT_FALSE(p.displayOn());
    Commands(p, {0xA2, 0xA0, 0xC8, 0x25, 0x81, 0x20, 0x2F, 0xA7, 0xAF, 0x81, 0x1F});
    EXPECT_TRUE(p.displayOn());
    EXPECT_TRUE(p.reversed());
    EXPECT_EQ(0x1F, p.contrast());
    EXPECT_EQ(11u, p.commandCount());

    struct Case {
        std::vector<std::uint8_t> bytes;
        int page, column, startLine;
        bool on, reverse, all;
    } cases[] = {
        {{0xB3}, 3, 0, 0, true, true, false},
        {{0x12, 0x05}, 0, 0x25, 0, true, true, false},
        {{0x45}, 0, 0, 5, true, true, false},
        {{0xA6, 0xA5}, 0, 0, 0, true, false, true},
        {{0xAE}, 0, 0, 0, false, true, false},
        {{0x81, 0xAE}, 0, 0, 0, true, true, false},   // AE is the volume value here
        {{0xE2}, 0, 0, 0, false, false, false},       // software reset
        {{0xE3, 0xF8, 0x00}, 0, 0, 0, true, true, false},
    };
    for (auto const& c : cases) {
        Panel q;
        Commands(q, {0xAF, 0xA7});
        Commands(q, c.bytes);
        EXPECT_EQ(c.page, q.page());
        EXPECT_EQ(c.column, q.column());
        EXPECT_EQ(c.startLine, q.startLine());
        EXPECT_EQ(c.on, q.displayOn());
        EXPECT_EQ(c.reverse, q.reversed());
        EXPECT_EQ(c.all, q.allPointsOn());
    }
}

TEST(LcdPanel, DataGoesToTheAddressedPageAndColumn)
{
    Panel p;
    Commands(p, {0xAF, 0xB2, 0x10, 0x05});
    Data(p, {0x01, 0x80});
    EXPECT_TRUE(p.memory(5, 16));
    EXPECT_TRUE(p.memory(6, 23));
    EXPECT_FALSE(p.memory(6, 16));
    EXPECT_EQ(7, p.column());
    EXPECT_TRUE(p.shown(5, 16));
    EXPECT_EQ(2u, p.dataCount());

    // The column counter stops at the end of the controller's memory.
    Commands(p, {0x18, 0x03});
    Data(p, std::vector<std::uint8_t>(10, 0xFF));
    EXPECT_EQ(Panel::kColumns, p.column());
    EXPECT_FALSE(p.memory(0, 24));
}

TEST(LcdPanel, FrameTransferAddressesEveryPage)
{
    Panel p;
    Commands(p, {0xAF, 0xB5, 0x13});
    std::vector<std::uint8_t> frame(1024, 0);
    frame[0] = 0x01;                  // page 0, column 0, row 0
    frame[7 * 128 + 127] = 0x80;      // page 7, column 127, row 63
    p.setA0(true);
    p.receiveFrame(frame.data(), frame.size());
    EXPECT_TRUE(p.shown(0, 0));
    EXPECT_TRUE(p.shown(127, 63));
    EXPECT_FALSE(p.shown(1, 0));

    // With A0 low the same bytes are commands, not pixels.
    Panel q;
    q.setA0(false);
    q.receiveFrame(frame.data(), frame.size());
    EXPECT_EQ(0u, q.dataCount());
}

TEST(LcdPanel, ResetIgnoresBytesAndRestoresSettingsButKeepsMemory)
{
    Panel p;
    Commands(p, {0xAF, 0xA7});
    Data(p, {0xFF});
    p.setReset(true);
    EXPECT_FALSE(p.displayOn());
    EXPECT_FALSE(p.reversed());
    Commands(p, {0xAF});
    EXPECT_FALSE(p.displayOn());
    EXPECT_FALSE(p.shown(0, 0));
    p.setReset(false);
    Commands(p, {0xAF});
    EXPECT_TRUE(p.shown(0, 0));
}

TEST(LcdPanel, WhatTheGlassShows)
{
    Panel p;
    Commands(p, {0xB0, 0x10, 0x00});
    Data(p, {0x01});
    EXPECT_FALSE(p.shown(0, 0));   // display off
    Commands(p, {0xAF});
    EXPECT_TRUE(p.shown(0, 0));
    EXPECT_FALSE(p.shown(1, 0));
    Commands(p, {0xA7});
    EXPECT_FALSE(p.shown(0, 0));
    EXPECT_TRUE(p.shown(1, 0));
    Commands(p, {0xA6, 0x41});     // start line 1: memory row 1 shows on the top row
    EXPECT_FALSE(p.shown(0, 0));
    EXPECT_TRUE(p.shown(0, 63));
    Commands(p, {0xA5});
    EXPECT_TRUE(p.shown(50, 50));
    EXPECT_FALSE(p.shown(-1, 0));
    EXPECT_FALSE(p.shown(128, 0));
}

TEST(LcdPanel, TraceCollapsesDataRuns)
{
    Panel p;
    std::vector<std::string> trace;
    p.setTrace(&trace);
    p.setReset(true);
    p.setReset(false);
    Commands(p, {0xAF});
    Data(p, {1, 2, 3});
    Data(p, {4});
    EXPECT_EQ((std::vector<std::string> {"reset 1", "reset 0", "a0 0", "cmd af", "a0 1", "data 3", "a0 1", "data 1"}),
              trace);
}

TEST(LcdPanel, StateRoundTrip)
{
    Panel p;
    Commands(p, {0xAF, 0xA7, 0x81, 0x2A, 0x47, 0xB4, 0x12, 0x03});
    Data(p, {0x5A, 0xC3});
    const std::string state = p.save();
    Panel q;
    ASSERT_TRUE(q.restore(state));
    EXPECT_EQ(state, q.save());
    EXPECT_EQ(p.toText(), q.toText());
    EXPECT_EQ(0x2A, q.contrast());
    EXPECT_EQ(7, q.startLine());

    std::string bad = state;
    bad[0] = 'X';
    EXPECT_FALSE(q.restore(bad));
    EXPECT_FALSE(q.restore(state.substr(0, 100)));
    std::string outOfRange = state;
    outOfRange[9 + 9] = 9;   // page 9
    EXPECT_FALSE(q.restore(outOfRange));
    std::string unusedByte = state;
    unusedByte[9 + 15] = 1;   // the unused last settings byte
    EXPECT_FALSE(q.restore(unusedByte));
    EXPECT_EQ(state, q.save());   // a refused state changes nothing
}

TEST(LcdPanel, AColumnPastTheLastIsSavedAndRestored)
{
    Panel p;
    Commands(p, {0x1A, 0x00});   // column 160: beyond the 132 the memory has
    EXPECT_EQ(160, p.column());
    Data(p, {0xFF});   // dropped, and the counter stays
    EXPECT_EQ(160, p.column());
    const std::string state = p.save();
    Panel q;
    ASSERT_TRUE(q.restore(state));
    EXPECT_EQ(160, q.column());
    EXPECT_EQ(state, q.save());
}

TEST(PanelImage, Pbm)
{
    platform::lcd::Image image;
    image.width = 10;
    image.height = 2;
    image.pixels.assign(20, 0);
    image.pixels[0] = 1;
    image.pixels[19] = 1;
    const std::string pbm = platform::lcd::encodePbm(image);
    EXPECT_EQ(std::string("P4\n10 2\n\x80\x00\x00\x40", 12), pbm);
}

// The PNG encoder's output decodes (with netpbm's pngtopnm) to the same picture as the PBM.
TEST(PanelImage, PngDecodesToThePbm)
{
    if (std::system("command -v pngtopnm > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pngtopnm is not installed";
    platform::lcd::Image image;
    image.width = 51;
    image.height = 30;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 51; ++x)
            image.pixels.push_back(((x * 7 + y * 3) % 5) == 0 ? 1 : 0);
    const std::string dir = testing::TempDir();
    const std::string png = dir + "/panel_image_test.png", pnm = dir + "/panel_image_test.pnm";
    {
        std::ofstream out(png, std::ios::binary);
        out << platform::lcd::encodePng(image);
    }
    ASSERT_EQ(0, std::system(("pngtopnm " + png + " > " + pnm + " 2>/dev/null").c_str()));
    std::ifstream in(pnm, std::ios::binary);
    std::stringstream decoded;
    decoded << in.rdbuf();
    EXPECT_EQ(platform::lcd::encodePbm(image), decoded.str());
    std::filesystem::remove(png);
    std::filesystem::remove(pnm);
}

}
