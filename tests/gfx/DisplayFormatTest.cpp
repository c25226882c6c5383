#include "gfx/DisplayFormat.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

namespace {

using gfxtest::TestFrame;

int CountSetBytes(unsigned char const* buffer)
{
    int n = 0;
    for (unsigned i = 0; i < CDisplayFormat::kBufferSize; ++i)
        n += buffer[i] != 0;
    return n;
}

TEST(DisplayFormat, PixelsFollowThePageLayout)
{
    TestFrame f;
    f.privateSetBit(0, 0, 1, window::DrawBufferOnly);
    EXPECT_EQ(0x01, f.Draw()[0]);
    f.privateSetBit(127, 63, 1, window::DrawBufferOnly);
    EXPECT_EQ(0x80, f.Draw()[1023]);
    f.privateSetBit(5, 10, 7, window::DrawBufferOnly);
    EXPECT_EQ(0x04, f.Draw()[128 + 5]);
    f.privateSetBit(5, 10, 0, window::DrawBufferOnly);
    EXPECT_EQ(0x00, f.Draw()[128 + 5]);
    f.privateSetBit(128, 0, 1, window::DrawBufferOnly);
    f.privateSetBit(0, 64, 1, window::DrawBufferOnly);
    f.privateSetBit(static_cast<unsigned>(-1), 3, 1, window::DrawBufferOnly);
    EXPECT_EQ(2, CountSetBytes(f.Draw()));
    EXPECT_EQ(0, CountSetBytes(f.Shadow()));
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(DisplayFormat, ShadowIsWrittenOnlyWhenAsked)
{
    TestFrame f;
    f.privateSetBit(3, 9, 1, window::DrawBufferAndShadow);
    EXPECT_EQ(0x02, f.Shadow()[128 + 3]);
    f.privateSetBit(4, 9, 1, static_cast<window::eDrawingMethod>(7));   // behaves as 0
    EXPECT_EQ(0, f.Shadow()[128 + 4]);
    EXPECT_EQ(0x02, f.Draw()[128 + 4]);
    f.privateSetBit(3, 9, 0, window::DrawBufferAndShadow);
    EXPECT_EQ(0, f.Shadow()[128 + 3]);
}

TEST(DisplayFormat, RectangleFillUsesPageMasks)
{
    struct Case {
        rectangle area;
        std::vector<std::pair<unsigned, unsigned char>> bytes;   // index, value; all others 0
    } cases[] = {
        {{0, 3, 2, 5}, {{0, 0x38}, {1, 0x38}, {2, 0x38}}},
        {{0, 6, 0, 9}, {{0, 0xC0}, {128, 0x03}}},
        {{10, 0, 10, 23}, {{10, 0xFF}, {138, 0xFF}, {266, 0xFF}}},
        {{127, 63, 127, 63}, {{1023, 0x80}}},
        {{4, 4, 3, 4}, {}},   // inverted: nothing
    };
    for (auto const& c : cases) {
        TestFrame f;
        f.Fill(1, c.area, window::DrawBufferAndShadow);
        for (auto const& b : c.bytes)
            EXPECT_EQ(b.second, f.Draw()[b.first]) << b.first;
        EXPECT_EQ(static_cast<int>(c.bytes.size()), CountSetBytes(f.Draw()));
        EXPECT_EQ(0, CountSetBytes(f.Shadow()));
        // Clearing the same area takes the bits away again.
        f.Fill(0, c.area, window::DrawBufferOnly);
        EXPECT_EQ(0, CountSetBytes(f.Draw()));
    }
}

TEST(DisplayFormat, ClearingKeepsTheBitsAroundTheArea)
{
    TestFrame f;
    f.Fill(1, window::DrawBufferOnly);
    f.Fill(0, rectangle(0, 3, 2, 5), window::DrawBufferOnly);
    EXPECT_EQ(0xC7, f.Draw()[0]);
    EXPECT_EQ(0xFF, f.Draw()[3]);
}

TEST(DisplayFormat, FillsNeverLeaveThePanel)
{
    const rectangle areas[] = {
        {-10, -10, 300, 300}, {-50, -20, -1, 10}, {120, 60, 5000, 900}, {0, 64, 127, 100},
        {128, 0, 200, 63},    {-2147483647, -2147483647, 2147483647, 2147483647},
    };
    for (auto const& area : areas) {
        TestFrame f;
        f.Fill(1, area, window::DrawBufferOnly);
        f.FillPage(-1, 0, 127, 0xFF, 1);
        f.FillPage(8, 0, 127, 0xFF, 1);
        f.FillPage(0, -20, 500, 0x01, 1);
        EXPECT_TRUE(f.GuardsIntact()) << area.left << "," << area.top << "," << area.right << "," << area.bottom;
    }
    TestFrame whole;
    whole.Fill(1, rectangle(-10, -10, 300, 300), window::DrawBufferOnly);
    EXPECT_EQ(1024, CountSetBytes(whole.Draw()));
    TestFrame corner;
    corner.Fill(1, rectangle(120, 60, 5000, 900), window::DrawBufferOnly);
    EXPECT_EQ(0xF0, corner.Draw()[7 * 128 + 120]);
    EXPECT_EQ(8, CountSetBytes(corner.Draw()));
}

TEST(DisplayFormat, WholeBufferFill)
{
    TestFrame f;
    f.Fill(1, window::DrawBufferAndShadow);
    EXPECT_EQ(1024, CountSetBytes(f.Draw()));
    EXPECT_EQ(1024, CountSetBytes(f.Shadow()));
    f.Fill(0, window::DrawBufferOnly);
    EXPECT_EQ(0, CountSetBytes(f.Draw()));
    EXPECT_EQ(1024, CountSetBytes(f.Shadow()));
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(DisplayFormat, FillPage)
{
    TestFrame f;
    f.FillPage(2, 3, 5, 0x81, 1);
    EXPECT_EQ(0x81, f.Draw()[256 + 3]);
    EXPECT_EQ(0x81, f.Draw()[256 + 5]);
    EXPECT_EQ(0, f.Draw()[256 + 6]);
    f.FillPage(2, 4, 4, 0x01, 0);
    EXPECT_EQ(0x80, f.Draw()[256 + 4]);
}

TEST(DisplayFormat, ConstructionLeavesTheBuffersAlone)
{
    unsigned char draw[1024], shadow[1024];
    std::fill(std::begin(draw), std::end(draw), 0x5A);
    std::fill(std::begin(shadow), std::end(shadow), 0x3C);
    struct Plain : CDisplayFormat {
        using CDisplayFormat::CDisplayFormat;
        void Flush(rectangle const&) override {}
    } f(draw, shadow);
    EXPECT_EQ(0x5A, draw[100]);
    EXPECT_EQ(0x3C, shadow[100]);
    EXPECT_EQ(128u, f.GetWidth());
    EXPECT_EQ(64u, f.GetHeight());
}

}
