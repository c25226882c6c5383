#include "gfx/RasterDisplay.h"
#include "gfx/Window.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using Points = std::set<std::pair<int, int>>;

// Records every pixel drawn (with how often) and the polygons filled.
class Recorder : public display {
public:
    Recorder() : display(128, 64) {}
    void Flush(rectangle const&) override {}
    void privateSetBit(unsigned x, unsigned y, unsigned long, window::eDrawingMethod) override
    {
        ++plots;
        pixels.insert({static_cast<int>(x), static_cast<int>(y)});
    }
    void PolygonFill(polygon const& shape, rectangle const& clip, unsigned long colour,
                     window::eDrawingMethod method) override
    {
        ++polygons;
        display::PolygonFill(shape, clip, colour, method);
    }
    void EnterCriticalSection() override { ++depth; }
    void LeaveCriticalSection() override { --depth; }

    Points pixels;
    int plots = 0;
    int polygons = 0;
    int depth = 0;
};

const rectangle kPanel(0, 0, 127, 63);
const auto kMethod = window::DrawBufferOnly;

TEST(Shapes, ThinLines)
{
    struct Case {
        int x1, y1, x2, y2;
        Points expected;
    } cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {0, 0, 1, 0, {{0, 0}, {1, 0}}},
        {5, 2, 0, 0, {{5, 2}, {4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {2, 0, 2, 3, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {4, 4, 4, 4, {{4, 4}}},
    };
    for (auto const& c : cases) {
        Recorder r;
        r.LineDraw(c.x1, c.y1, c.x2, c.y2, kPanel, 1, kMethod);
        EXPECT_EQ(c.expected, r.pixels) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
        EXPECT_EQ(0, r.depth);
    }
}

TEST(Shapes, LinesAreClippedAndMayStartOffTheSurface)
{
    Recorder r;
    r.LineDraw(static_cast<unsigned>(-3), 0, 3, 0, rectangle(0, 0, 1, 63), 1, kMethod);
    EXPECT_EQ((Points {{0, 0}, {1, 0}}), r.pixels);
    Recorder single;
    single.LineDraw(200, 5, 200, 5, kPanel, 1, kMethod);
    EXPECT_TRUE(single.pixels.empty());
}

TEST(Shapes, WideLines)
{
    Recorder shallow;
    shallow.LineDraw(0, 5, 3, 5, kPanel, 1, 3, kMethod);
    Points expected;
    for (int x = 0; x <= 3; ++x)
        for (int y = 4; y <= 6; ++y)
            expected.insert({x, y});
    EXPECT_EQ(expected, shallow.pixels);

    Recorder steep;
    steep.LineDraw(5, 0, 5, 2, kPanel, 1, 4, kMethod);
    Points four;
    for (int y = 0; y <= 2; ++y)
        for (int x = 3; x <= 6; ++x)
            four.insert({x, y});
    EXPECT_EQ(four, steep.pixels);

    Recorder none;
    none.LineDraw(0, 0, 9, 9, kPanel, 1, 0, kMethod);
    EXPECT_TRUE(none.pixels.empty());
    none.LineDraw(3, 3, 3, 3, kPanel, 1, 0, kMethod);
    EXPECT_EQ((Points {{3, 3}}), none.pixels);
}

TEST(Shapes, VerticalLine)
{
    Recorder r;
    r.VertLineDraw(7, 9, 6, kPanel, 1, kMethod);
    EXPECT_EQ((Points {{7, 6}, {7, 7}, {7, 8}, {7, 9}}), r.pixels);
}

TEST(Shapes, SmallCircles)
{
    Recorder zero;
    zero.DrawCircle(point(10, 10), 0, kPanel, 1, kMethod);
    EXPECT_EQ((Points {{10, 10}}), zero.pixels);
    EXPECT_EQ(4, zero.plots);

    Recorder one;
    one.DrawCircle(point(10, 10), 1, kPanel, 1, kMethod);
    Points ring;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy)
                ring.insert({10 + dx, 10 + dy});
    EXPECT_EQ(ring, one.pixels);
}

TEST(Shapes, ArcsFollowTheCompass)
{
    Recorder quarter;
    quarter.DrawArc(point(20, 20), 8, 0, 90, kPanel, 1, kMethod);
    EXPECT_TRUE(quarter.pixels.count({20, 12}));   // straight up
    EXPECT_TRUE(quarter.pixels.count({28, 20}));   // right
    for (auto const& p : quarter.pixels) {
        EXPECT_GE(p.first, 20);
        EXPECT_LE(p.second, 20);
    }

    Recorder cap;
    cap.DrawArc(point(20, 20), 8, 350, 10, kPanel, 1, kMethod);
    EXPECT_TRUE(cap.pixels.count({20, 12}));
    for (auto const& p : cap.pixels) {
        EXPECT_LE(std::abs(p.first - 20), 2);
        EXPECT_LE(p.second, 13);
    }
    EXPECT_EQ(0, cap.depth);
}

TEST(Shapes, ArcBoundsCheck)
{
    Recorder r;
    EXPECT_TRUE(r.ArcBoundsCheck(0, 90, 90, true));
    EXPECT_FALSE(r.ArcBoundsCheck(0, 90, 90, false));
    EXPECT_TRUE(r.ArcBoundsCheck(350, 10, 355, false));
    EXPECT_TRUE(r.ArcBoundsCheck(350, 10, 5, false));
    EXPECT_FALSE(r.ArcBoundsCheck(350, 10, 10, false));
    EXPECT_FALSE(r.ArcBoundsCheck(350, 10, 180, true));
}

TEST(Shapes, DegreeToPoint)
{
    Recorder r;
    point p(10, 10);
    r.DegreeToPoint(90, p, 5);
    EXPECT_EQ(15, p.x);
    EXPECT_EQ(10, p.y);
    point q(10, 10);
    r.DegreeToPoint(180, q, 5);
    EXPECT_EQ(10, q.x);
    EXPECT_EQ(15, q.y);
}

TEST(Shapes, TriangleAndApex)
{
    Recorder r;
    r.DrawTriangle(point(10, 10), point(20, 10), 4, kPanel, 1, kMethod);
    // Tip (10, 10), corners (14, 12) and (14, 8): pointing left, its base on column 14.
    for (auto const& p : r.pixels) {
        EXPECT_GE(p.first, 10);
        EXPECT_LE(p.first, 14);
        EXPECT_GE(p.second, 8);
        EXPECT_LE(p.second, 12);
    }
    for (int y = 8; y <= 12; ++y)
        EXPECT_TRUE(r.pixels.count({14, y})) << y;
    int tipColumn = 0;
    for (auto const& p : r.pixels)
        tipColumn += p.first == 10;
    EXPECT_EQ(1, tipColumn);
    EXPECT_TRUE(r.pixels.count({10, 10}));
    EXPECT_TRUE(r.pixels.count({12, 10}));   // filled

    Recorder apex;
    polygon shape(std::vector<point> {{10, 0}, {14, 4}, {6, 4}});
    apex.PolygonFill(shape, kPanel, 1, kMethod);
    int topRow = 0;
    for (auto const& p : apex.pixels)
        topRow += p.second == 0;
    EXPECT_EQ(1, topRow);
    EXPECT_TRUE(apex.pixels.count({10, 0}));

    Recorder empty;
    empty.PolygonFill(polygon(), kPanel, 1, kMethod);
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(Shapes, PieSlices)
{
    Recorder quarter;
    quarter.DrawPieSlice(point(30, 30), 10, 0, 90, kPanel, 1, kMethod);
    EXPECT_EQ(3, quarter.polygons);
    EXPECT_TRUE(quarter.pixels.count({33, 27}));   // inside the quarter disc
    EXPECT_FALSE(quarter.pixels.count({27, 27}));  // the quarter to its left stays clear
    EXPECT_EQ(0, quarter.depth);

    // An end the 30 degree steps never meet still ends: the whole disc.
    Recorder whole;
    whole.DrawPieSlice(point(30, 30), 6, 0, 360, kPanel, 1, kMethod);
    EXPECT_EQ(12, whole.polygons);
    EXPECT_TRUE(whole.pixels.count({27, 33}));

    Recorder wrap;
    wrap.DrawPieSlice(point(30, 30), 6, 300, 30, kPanel, 1, kMethod);
    EXPECT_EQ(3, wrap.polygons);
}

TEST(Shapes, GoldenScreen)
{
    gfxtest::TestFrame frame;
    window w(frame, rectangle(0, 0, 127, 63), false);
    w.LineDraw(0, 0, 127, 63);
    w.LineDraw(0, 63, 40, 0, 3, window::DrawBufferOnly);
    w.DrawCircle(point(100, 20), 15);
    w.DrawArc(point(100, 20), 10, 45, 200);
    w.DrawPieSlice(point(30, 45), 14, 20, 150);
    w.DrawTriangle(point(70, 55), point(60, 55), 7);
    w.DrawCurvedArrow(point(100, 48), 12, 30, 300, 20, 300, 6);
    polygon star(std::vector<point> {{60, 2}, {64, 14}, {54, 6}, {66, 6}, {56, 14}});
    w.PolygonFill(star);
    w.VertLineDraw(127, 30, 63);
    gfxtest::ExpectGolden("shapes.txt", gfxtest::FrameText(frame));
    EXPECT_TRUE(frame.GuardsIntact());
}

}
