#pragma once
// Positions and areas of the window library, in whole pixels: (0, 0) is the top-left
// corner, x grows to the right and y downwards. Rectangle edges are inclusive.
#include <vector>

struct point {
    int x;
    int y;

    point() : x(0), y(0) {}
    point(int px, int py) : x(px), y(py) {}
};

struct rectangle {
    int left;
    int top;
    int right;
    int bottom;

    rectangle() : left(0), top(0), right(0), bottom(0) {}
    rectangle(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    // right - left + 1 by bottom - top + 1 (a default rectangle is 1 x 1).
    void CalculateWidthHeight(unsigned& width, unsigned& height) const;
    // True when left <= x <= right and top <= y <= bottom: the clip test of every drawing.
    bool IsIntersection(int x, int y) const;
    // True when a corner of `other` lies in this rectangle (a corner test only).
    bool IsIntersection(rectangle& other) const;
    // Grows this rectangle to include `other`; true when an edge moved.
    bool ExpandToInclude(rectangle const& other);

    bool operator==(rectangle const& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(rectangle const& o) const { return !(*this == o); }
};

// An ordered, closed outline: point i joins point i + 1 and the last joins the first.
class polygon {
public:
    polygon() = default;
    polygon(polygon const& other) = default;
    polygon& operator=(polygon const& other) = default;
    explicit polygon(std::vector<point> const& points) : points_(points) {}

    void AddPoint(point const& p) { points_.push_back(p); }
    // Starts from (999999, 999999, 0, 0) and widens it by every point.
    rectangle BoundingRectangle() const;

    std::vector<point> const& Points() const { return points_; }
    std::vector<point>& Points() { return points_; }

private:
    std::vector<point> points_;
};
