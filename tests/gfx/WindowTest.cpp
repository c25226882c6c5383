#include "gfx/Window.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gfxtest::TestFrame;

// True when exactly the pixels of `area` (display coordinates) are set.
::testing::AssertionResult OnlyArea(TestFrame const& f, rectangle const& area)
{
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (f.GetPixel(x, y) != area.IsIntersection(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    return ::testing::AssertionSuccess();
}

TEST(Window, ConstructionClearsItsArea)
{
    TestFrame f;
    f.Fill(1, window::DrawBufferOnly);
    window w(f, rectangle(10, 10, 49, 29), false);
    EXPECT_EQ(40u, w.clientWidth);
    EXPECT_EQ(20u, w.clientHeight);
    rectangle client;
    w.GetClientRect(client);
    EXPECT_EQ(rectangle(0, 0, 39, 19), client);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(!rectangle(10, 10, 49, 29).IsIntersection(x, y), f.GetPixel(x, y)) << x << "," << y;
    EXPECT_EQ(0xFFFFFFFFul, w.foreground);
    EXPECT_EQ(0ul, w.background);
    EXPECT_EQ(nullptr, w.GetFont().glyphs);
}

TEST(Window, BorderInsetsTheClientArea)
{
    struct Case {
        window::border style;
        rectangle client;
    } cases[] = {{window::BorderSingle, {11, 11, 48, 28}},
                 {window::BorderDouble, {12, 12, 47, 27}},
                 {window::BorderNone, {10, 10, 49, 29}}};
    for (auto const& c : cases) {
        TestFrame f;
        window w(f, rectangle(10, 10, 49, 29), false);
        w.DrawBorder(c.style);
        EXPECT_EQ(c.client, w.clientRect);
        unsigned cw = 0, ch = 0;
        c.client.CalculateWidthHeight(cw, ch);
        EXPECT_EQ(cw, w.clientWidth);
        EXPECT_EQ(ch, w.clientHeight);
        for (int y = 10; y <= 29; ++y)
            for (int x = 10; x <= 49; ++x)
                ASSERT_EQ(!c.client.IsIntersection(x, y), f.GetPixel(x, y)) << x << "," << y;
        point p(0, 0);
        w.TransformToReal(p);
        EXPECT_EQ(c.client.left, p.x);
        w.TransformToClient(p);
        EXPECT_EQ(0, p.x);
    }
}

TEST(Window, ClientFillsAreClipped)
{
    const rectangle nothing(1, 1, 0, 0);
    struct Case {
        rectangle area;
        rectangle expected;   // display coordinates
    } fills[] = {
        {{-5, -5, 5, 5}, {10, 10, 15, 15}},
        {{5, 5, -5, -5}, {10, 10, 15, 15}},
        {{50, 0, 60, 5}, nothing},
        {{0, 0, 1000, 1000}, {10, 10, 49, 29}},
    }, clears[] = {
        {{30, 15, 100, 100}, {40, 25, 49, 29}},
        {{-30, -30, -1, 5}, nothing},
        {{-30, -30, 2, 1}, {10, 10, 12, 11}},
    };
    for (auto const& c : fills) {
        TestFrame f;
        window w(f, rectangle(10, 10, 49, 29), false);
        w.Fill(c.area);
        EXPECT_TRUE(OnlyArea(f, c.expected)) << c.area.left << "," << c.area.top;
    }
    for (auto const& c : clears) {
        TestFrame f;
        window w(f, rectangle(10, 10, 49, 29), false);
        w.Fill();
        w.Clear(c.area);
        for (int y = 10; y <= 29; ++y)
            for (int x = 10; x <= 49; ++x)
                ASSERT_EQ(!c.expected.IsIntersection(x, y), f.GetPixel(x, y)) << x << "," << y;
    }
}

TEST(Window, RealRectanglesAreNotLimitedToTheWindow)
{
    TestFrame f;
    window w(f, rectangle(10, 10, 49, 29), false);
    w.FillRealRect(rectangle(0, 0, 3, 3));
    EXPECT_TRUE(OnlyArea(f, rectangle(0, 0, 3, 3)));
    w.ClearRealRect(rectangle(0, 0, 1, 3));
    EXPECT_TRUE(OnlyArea(f, rectangle(2, 0, 3, 3)));
    w.FillRealRect(rectangle(-100, -100, 1000, 1000));
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(Window, DrawingIsTranslatedAndClipped)
{
    TestFrame f;
    window w(f, rectangle(10, 10, 49, 29), false);
    w.LineDraw(0, 0, 100, 0);
    w.SetFont(Font5x8Font);
    w.PutString(0, 2, "AI", window::JustifyRight);   // ends at client column 0: all clipped
    w.PutString(0, 10, 0ul, "A");                    // colour 0 on a clear window
    EXPECT_TRUE(OnlyArea(f, rectangle(10, 10, 49, 10)));
    w.PutString(0, 10, "A");
    EXPECT_TRUE(f.GetPixel(10, 23));   // the A's bar, on row 3 of the glyph
    w.DrawCircle(point(0, 0), 5);
    EXPECT_TRUE(f.GetPixel(15, 10));
    EXPECT_FALSE(f.GetPixel(5, 10));
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(Window, PutStringWithoutAFontDrawsNothing)
{
    TestFrame f;
    window w(f, rectangle(0, 0, 127, 63), false);
    w.PutString(0, 0, "Hello");
    EXPECT_TRUE(OnlyArea(f, rectangle(1, 1, 0, 0)));
}

TEST(Window, ImageSetEntriesByIndex)
{
    TestFrame f;
    window w(f, rectangle(0, 0, 127, 63), false);
    w.DrawMonoBmp(0, 0, BitMapsFont, 24);   // 4 x 4
    EXPECT_TRUE(OnlyArea(f, rectangle(0, 0, 3, 3)));
    w.DrawMonoBmp(0, 0, BitMapsFont, 256);   // past the set: nothing
    w.DrawMonoBmp(0, 0, BitMapsFont, 88);    // an empty entry: nothing
    EXPECT_TRUE(OnlyArea(f, rectangle(0, 0, 3, 3)));
    w.foreground = 0;
    w.OverlayMonoBmp(1, 1, BitMapsFont, 5);   // 1 x 1, in the foreground colour
    EXPECT_FALSE(f.GetPixel(1, 1));
    EXPECT_TRUE(f.GetPixel(2, 2));
    sBitMap image = {0, 0, nullptr};
    w.ExtractBmp(&image);
    EXPECT_EQ(128u, image.width);
    EXPECT_EQ(64u, image.height);
}

TEST(Window, AdjustForJustify)
{
    TestFrame f;
    window w(f, rectangle(0, 0, 127, 63), false);
    const rectangle r(10, 20, 30, 41);
    struct Case {
        int justification;
        rectangle anchor;
    } cases[] = {{0, {10, 20, 0, 0}}, {1, {30, 41, 0, 0}}, {2, {20, 20, 0, 0}}, {3, {20, 31, 0, 0}},
                 {4, {20, 31, 0, 0}}, {5, {30, 31, 0, 0}}, {17, {10, 20, 0, 0}}};
    for (auto const& c : cases)
        EXPECT_EQ(c.anchor, w.AdjustForJustify(r, static_cast<window::eJustification>(c.justification)))
            << c.justification;
}

class PaintLog : public gfxtest::TestFrame {
public:
    void FlushIfNeeded() override
    {
        log->push_back("flush " + name);
        TestFrame::FlushIfNeeded();
    }
    std::vector<std::string>* log = nullptr;
    std::string name;
};

class Painted : public window {
public:
    Painted(display_i& d, std::vector<std::string>& log, std::string name)
        : window(d, rectangle(0, 0, 9, 9), true), log_(log), name_(std::move(name))
    {
    }
    void OnPaint() override { log_.push_back("paint " + name_); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(Window, ManagerPaintsNewestFirstThenFlushes)
{
    std::vector<std::string> log;
    PaintLog da, db;
    da.log = db.log = &log;
    da.name = "A";
    db.name = "B";
    {
        Painted a(da, log, "A");
        Painted b(db, log, "B");
        window unregistered(da, rectangle(0, 0, 1, 1), false);
        a.Invalidate();
        a.GetManager()->OnPaint();
        EXPECT_EQ((std::vector<std::string> {"paint B", "paint A", "flush B", "flush A"}), log);
        EXPECT_EQ(1u, da.flushes.size());
        EXPECT_TRUE(db.flushes.empty());
    }
    // Destroyed windows have left the list.
    log.clear();
    window probe(da, rectangle(0, 0, 1, 1), false);
    probe.GetManager()->OnPaint();
    EXPECT_TRUE(log.empty());
}

TEST(Window, InvalidateAndFlush)
{
    TestFrame f;
    window w(f, rectangle(3, 4, 10, 12), false);
    w.DrawBorder(window::BorderDouble);
    w.InvalidateAndFlush();
    ASSERT_EQ(1u, f.flushes.size());
    EXPECT_EQ(rectangle(3, 4, 10, 12), f.flushes[0]);
}

TEST(Window, GoldenScreen)
{
    TestFrame f;
    window back(f, rectangle(0, 0, 127, 63), false);
    back.background = 1;
    back.foreground = 0;
    back.Clear();
    back.SetFont(Font5x8Font);
    back.PutString(64, 1, "Network", window::JustifyCentre);
    back.FillRealRect(rectangle(0, 10, 127, 10));

    window box(f, rectangle(4, 14, 70, 60), false);
    box.DrawBorder(window::BorderSingle);
    box.SetFont(Font3x5Font);
    box.PutString(2, 2, "IP 192.168.1.200");
    box.PutString(2, 9, "MASK 255.255.255.0");
    box.foreground = 1;
    box.Fill(rectangle(0, 17, 64, 25));
    box.foreground = 0;
    box.background = 1;
    box.SetFont(Font5x8Font);
    box.PutString(2, 18, "DHCP on");
    box.background = 0;
    box.foreground = 1;
    box.DrawMonoBmp(56, 30, BitMapsFont, 9);

    window side(f, rectangle(76, 14, 123, 60), false);
    side.DrawBorder(window::BorderDouble);
    side.SetFont(Arial10ptFont);
    side.PutString(21, 8, "42", window::JustifyCentreMiddle);
    side.SetFont(Font4x5Font);
    side.PutString(42, 30, "dB", window::JustifyRight);
    side.SetFont(Font5x8Font);
    side.PutString(1, 34, "\x1b\x1c\x7f");
    gfxtest::ExpectGolden("windows.txt", gfxtest::FrameText(f));
    EXPECT_TRUE(f.GuardsIntact());
}

}
