#include "gfx/Geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(Geometry, WidthAndHeightCountBothEdges)
{
    unsigned w = 0, h = 0;
    rectangle().CalculateWidthHeight(w, h);
    EXPECT_EQ(1u, w);
    EXPECT_EQ(1u, h);
    rectangle(10, 10, 49, 29).CalculateWidthHeight(w, h);
    EXPECT_EQ(40u, w);
    EXPECT_EQ(20u, h);
}

TEST(Geometry, PointTestIsInclusive)
{
    const rectangle panel(0, 0, 127, 63);
    EXPECT_TRUE(panel.IsIntersection(127, 63));
    EXPECT_TRUE(panel.IsIntersection(0, 0));
    EXPECT_FALSE(panel.IsIntersection(128, 0));
    EXPECT_FALSE(panel.IsIntersection(-1, 0));
    EXPECT_FALSE(panel.IsIntersection(0, 64));
    EXPECT_FALSE(rectangle(128, 64, 0, 0).IsIntersection(5, 5));
}

TEST(Geometry, RectangleTestLooksAtCornersOnly)
{
    const rectangle r(0, 0, 10, 10);
    struct Case {
        rectangle other;
        bool expected;
    } cases[] = {
        {{-5, 4, 20, 6}, false},     // a band crossing it
        {{5, 5, 20, 20}, true},      // its top-left corner inside
        {{-5, -5, 20, 20}, false},   // enclosing it
        {{-5, -5, 5, 5}, true},      // bottom-right corner inside
        {{2, 2, 3, 3}, true},        // inside
    };
    for (auto& c : cases)
        EXPECT_EQ(c.expected, r.IsIntersection(c.other))
            << c.other.left << "," << c.other.top << "," << c.other.right << "," << c.other.bottom;
}

TEST(Geometry, ExpandFromTheEmptyValueGivesTheFirstRectangle)
{
    rectangle r(128, 64, 0, 0);
    EXPECT_TRUE(r.ExpandToInclude(rectangle(3, 4, 10, 12)));
    EXPECT_EQ(rectangle(3, 4, 10, 12), r);
    EXPECT_FALSE(r.ExpandToInclude(rectangle(5, 5, 6, 6)));
    EXPECT_EQ(rectangle(3, 4, 10, 12), r);
    EXPECT_TRUE(r.ExpandToInclude(rectangle(0, 5, 6, 20)));
    EXPECT_EQ(rectangle(0, 4, 10, 20), r);
}

TEST(Geometry, PolygonBoundingRectangle)
{
    EXPECT_EQ(rectangle(999999, 999999, 0, 0), polygon().BoundingRectangle());

    polygon single;
    single.AddPoint(point(5, 7));
    EXPECT_EQ(rectangle(5, 7, 5, 7), single.BoundingRectangle());

    polygon negative(std::vector<point> {{-5, -3}, {-2, -9}});
    EXPECT_EQ(rectangle(-5, -9, 0, 0), negative.BoundingRectangle());

    polygon copy(negative);
    copy.AddPoint(point(4, 2));
    EXPECT_EQ(3u, copy.Points().size());
    EXPECT_EQ(2u, negative.Points().size());
    EXPECT_EQ(rectangle(-5, -9, 4, 2), copy.BoundingRectangle());
}

}
