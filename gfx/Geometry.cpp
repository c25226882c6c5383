#include "gfx/Geometry.h"

void rectangle::CalculateWidthHeight(unsigned& width, unsigned& height) const
{
    width = static_cast<unsigned>(right) - static_cast<unsigned>(left) + 1u;
    height = static_cast<unsigned>(bottom) - static_cast<unsigned>(top) + 1u;
}

bool rectangle::IsIntersection(int x, int y) const
{
    return left <= x && x <= right && top <= y && y <= bottom;
}

bool rectangle::IsIntersection(rectangle& other) const
{
    return IsIntersection(other.left, other.top) || IsIntersection(other.right, other.top)
        || IsIntersection(other.left, other.bottom) || IsIntersection(other.right, other.bottom);
}

bool rectangle::ExpandToInclude(rectangle const& other)
{
    bool changed = false;
    if (other.left < left) {
        left = other.left;
        changed = true;
    }
    if (other.top < top) {
        top = other.top;
        changed = true;
    }
    if (other.right > right) {
        right = other.right;
        changed = true;
    }
    if (other.bottom > bottom) {
        bottom = other.bottom;
        changed = true;
    }
    return changed;
}

rectangle polygon::BoundingRectangle() const
{
    rectangle r(999999, 999999, 0, 0);
    for (point const& p : points_) {
        if (p.x < r.left)
            r.left = p.x;
        if (p.y < r.top)
            r.top = p.y;
        if (p.x > r.right)
            r.right = p.x;
        if (p.y > r.bottom)
            r.bottom = p.y;
    }
    return r;
}
