#include "gfx/RasterDisplay.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// A display that records its pixels and checks that the hooks pair up.
class PixelDisplay : public display {
public:
    PixelDisplay() : display(128, 64) {}

    void Flush(rectangle const& area) override { flushes.push_back(area); }
    void privateSetBit(unsigned x, unsigned y, unsigned long colour, window::eDrawingMethod) override
    {
        EXPECT_GT(depth, 0) << "pixel drawn outside the critical section";
        if (x < width && y < height) {
            if (colour)
                on.insert({static_cast<int>(x), static_cast<int>(y)});
            else
                on.erase({static_cast<int>(x), static_cast<int>(y)});
        }
    }
    void EnterCriticalSection() override { ++depth; }
    void LeaveCriticalSection() override { --depth; }
    void YieldIfElapsed() override { ++yields; }

    bool At(int x, int y) const { return on.count({x, y}) != 0; }
    std::set<int> Columns() const
    {
        std::set<int> c;
        for (auto const& p : on)
            c.insert(p.first);
        return c;
    }

    std::set<std::pair<int, int>> on;
    std::vector<rectangle> flushes;
    int depth = 0;
    int yields = 0;
};

const rectangle kPanel(0, 0, 127, 63);

TEST(Display, MeasureString)
{
    PixelDisplay d;
    unsigned w = 1, h = 1;
    d.MeasureString(Font5x8Font, w, h, "", 0);
    EXPECT_EQ(0u, w);
    EXPECT_EQ(0u, h);
    d.MeasureString(Font5x8Font, w, h, "AI", 0);
    EXPECT_EQ(10u, w);
    EXPECT_EQ(8u, h);
    d.MeasureString(Font5x8Font, w, h, "AIAI", 2);
    EXPECT_EQ(10u, w);
    d.MeasureString(Font5x8Font, w, h, "\x01", 0);   // the invalid glyph: 1 + 5 + 1
    EXPECT_EQ(7u, w);
    EXPECT_EQ(7u, h);
    const sFont none = {nullptr, 0, 0};
    d.MeasureString(none, w, h, "AI", 0);
    EXPECT_EQ(0u, w);
    d.MeasureString(Font5x8Font, w, h, nullptr, 3);
    EXPECT_EQ(0u, w);
}

TEST(Display, NegativeSpacingOfTheEndsIsNotCounted)
{
    static const unsigned char bits[] = {0xFF};
    static const sGlyph glyphs[] = {{2, 2, -1, -1, bits}, {3, 1, 1, 2, bits}};
    const sFont font = {glyphs, 2, 'a'};
    PixelDisplay d;
    unsigned w = 0, h = 0;
    d.MeasureString(font, w, h, "a", 0);
    EXPECT_EQ(2u, w);   // both spacings dropped
    d.MeasureString(font, w, h, "aa", 0);
    EXPECT_EQ(2u - 1 - 1 + 2, w);   // 2 -1 | -1 2 (last right spacing added back)
    d.MeasureString(font, w, h, "ab", 0);
    EXPECT_EQ(2u - 1 + 1 + 3 + 2, w);
    EXPECT_EQ(2u, h);
}

TEST(Display, RightJustifiedTextEndsAtX)
{
    PixelDisplay d;
    d.PutString(Font5x8Font, kPanel, 20, 0, "AI", 0, 1, 0, window::JustifyRight, window::DrawBufferOnly);
    EXPECT_EQ((std::set<int> {11, 12, 13, 14, 15, 17, 18, 19}), d.Columns());
    EXPECT_EQ(0, d.depth);
    EXPECT_EQ(2, d.yields);
}

TEST(Display, JustificationPlacesTheMeasuredText)
{
    // "AI" in the 5x8 font measures 10 x 8; its first lit column is the left edge.
    struct Case {
        window::eJustification justification;
        int left;
        int top;
    } cases[] = {
        {window::JustifyLeft, 40, 30},     {window::JustifyRight, 31, 30},
        {window::JustifyCentre, 35, 30},   {window::JustifyCentreMiddle, 35, 26},
        {window::JustifyRightMiddle, 31, 26}, {static_cast<window::eJustification>(9), 40, 30},
    };
    for (auto const& c : cases) {
        PixelDisplay d;
        d.PutString(Font5x8Font, kPanel, 40, 30, "AI", 0, 1, 0, c.justification, window::DrawBufferOnly);
        ASSERT_FALSE(d.on.empty());
        int left = 1000, top = 1000;
        for (auto const& p : d.on) {
            left = std::min(left, p.first);
            top = std::min(top, p.second);
        }
        EXPECT_EQ(c.left, left) << c.justification;
        EXPECT_EQ(c.top, top) << c.justification;
    }
}

TEST(Display, StackedTextGoesDown)
{
    PixelDisplay d;
    d.PutString(Font5x8Font, kPanel, 40, 30, "II", 0, 1, 0, window::JustifyStacked, window::DrawBufferOnly);
    // First character 4 x 8: x = 40 - 2, y = 30 - (2 * 8) / 2.
    EXPECT_TRUE(d.At(38, 22));
    EXPECT_TRUE(d.At(38, 30));   // the second I, eight rows lower, same column
    EXPECT_FALSE(d.At(42, 22));
}

TEST(Display, UnknownCharactersDrawTheInvalidGlyphWithSpacing)
{
    PixelDisplay d;
    d.PutString(Font5x8Font, kPanel, 0, 0, "\x02" "A", 0, 1, 0, window::JustifyLeft, window::DrawBufferOnly);
    for (int x = 1; x <= 5; ++x) {
        EXPECT_TRUE(d.At(x, 0)) << x;
        EXPECT_TRUE(d.At(x, 6)) << x;
    }
    EXPECT_FALSE(d.At(0, 0));
    EXPECT_FALSE(d.At(3, 3));   // hollow
    EXPECT_TRUE(d.At(7, 3));    // the A starts after the invalid glyph's right spacing
}

TEST(Display, TextIsClippedTransparentAndNeedsAFont)
{
    PixelDisplay d;
    d.on.insert({2, 0});
    d.PutString(Font5x8Font, rectangle(0, 0, 2, 63), 0, 0, "M", 0, 1, 0, window::JustifyLeft,
                window::DrawBufferOnly);
    EXPECT_TRUE(d.At(0, 0));
    EXPECT_TRUE(d.At(2, 0));   // untouched by the glyph's clear pixel
    EXPECT_FALSE(d.At(4, 0));  // clipped
    const sFont none = {nullptr, 0, 0};
    PixelDisplay e;
    e.PutString(none, kPanel, 0, 0, "M", 0, 1, 0, window::JustifyLeft, window::DrawBufferOnly);
    e.PutString(Font5x8Font, kPanel, 0, 0, nullptr, 0, 1, 0, window::JustifyLeft, window::DrawBufferOnly);
    EXPECT_TRUE(e.on.empty());
}

TEST(Display, FlushIfNeededFlushesTheInvalidAreaOnce)
{
    PixelDisplay d;
    d.FlushIfNeeded();
    EXPECT_TRUE(d.flushes.empty());
    d.InvalidateRectangle(rectangle(3, 4, 10, 12));
    d.FlushIfNeeded();
    ASSERT_EQ(1u, d.flushes.size());
    EXPECT_EQ(rectangle(3, 4, 10, 12), d.flushes[0]);
    EXPECT_EQ(rectangle(128, 64, 0, 0), d.InvalidRect());
    EXPECT_FALSE(d.IsInvalid());
    d.FlushIfNeeded();
    EXPECT_EQ(1u, d.flushes.size());

    d.InvalidateRectangle(rectangle(3, 4, 10, 12));
    d.InvalidateRectangle(rectangle(50, 1, 60, 5));
    d.FlushIfNeeded();
    EXPECT_EQ(rectangle(3, 1, 60, 12), d.flushes.back());

    d.InvalidateRectangle(rectangle(1, 1, 2, 2));
    d.ResetInvalidRectangle();
    EXPECT_TRUE(d.IsInvalid());
    EXPECT_EQ(rectangle(128, 64, 0, 0), d.InvalidRect());
}

TEST(Display, MonoBitmapsPaintOrOverlay)
{
    static const unsigned char bits[] = {0x90};   // 2 x 2: set, clear / clear, set
    const sBitMap image = {2, 2, bits};
    PixelDisplay d;
    d.Fill(1, rectangle(0, 0, 3, 3), window::DrawBufferOnly);
    d.DrawMonoBmp(0, 0, &image, 1, 0, kPanel, window::DrawBufferOnly);
    EXPECT_TRUE(d.At(0, 0));
    EXPECT_FALSE(d.At(1, 0));
    EXPECT_FALSE(d.At(0, 1));
    EXPECT_TRUE(d.At(1, 1));

    d.Fill(1, rectangle(0, 0, 3, 3), window::DrawBufferOnly);
    d.OverlayMonoBmp(2, 2, &image, 0, kPanel, window::DrawBufferOnly);
    EXPECT_FALSE(d.At(2, 2));
    EXPECT_TRUE(d.At(3, 2));   // a 0 bit leaves the surface as it was
    EXPECT_FALSE(d.At(3, 3));

    const sBitMap empty = {0, 5, nullptr};
    d.DrawMonoBmp(0, 0, &empty, 0, 0, kPanel, window::DrawBufferOnly);
    d.DrawMonoBmp(0, 0, nullptr, 0, 0, kPanel, window::DrawBufferOnly);
    EXPECT_TRUE(d.At(3, 2));
    EXPECT_EQ(0, d.depth);
}

TEST(Display, BitBltAndExtractDoNothing)
{
    static const unsigned char bits[] = {0xFF};
    sBitMap image = {2, 2, bits};
    PixelDisplay d;
    d.BitBlt(0, 0, &image, kPanel, window::DrawBufferOnly);
    d.ExtractBmp(0, 0, &image);
    EXPECT_TRUE(d.on.empty());
    EXPECT_EQ(2u, image.width);
    EXPECT_EQ(bits, image.bits);
}

TEST(Display, FillsAndBounds)
{
    PixelDisplay d;
    EXPECT_EQ(rectangle(0, 0, 127, 63), d.GetBounds());
    d.Fill(1, rectangle(5, 5, 4, 9), window::DrawBufferOnly);   // inverted: nothing
    EXPECT_TRUE(d.on.empty());
    d.Fill(1, window::DrawBufferOnly);
    EXPECT_EQ(128u * 64u, d.on.size());
    d.FillBuffer(0, window::DrawBufferOnly);
    EXPECT_TRUE(d.on.empty());
    d.SetBit(3, 4, 1, window::DrawBufferOnly);
    EXPECT_TRUE(d.At(3, 4));
    d.privateSetBitClip(static_cast<unsigned>(-1), 0, 1, kPanel, window::DrawBufferOnly);
    EXPECT_EQ(1u, d.on.size());
    EXPECT_EQ(0, d.depth);
}

}
