// The shape operations of display: lines, circles, arcs, pie slices, polygons,
// arrow-head triangles and curved arrows, all plotted through privateSetBitClip.
#include "gfx/RasterDisplay.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

float Pi()
{
    static const float pi = 2.0f * std::asin(1.0f);
    return pi;
}

// Positions arrive as unsigned and wrap for points left of or above the surface; the
// stepping works in signed values and hands them back unchanged.
inline int Signed(unsigned v)
{
    return static_cast<int>(v);
}

inline unsigned Unsigned(int v)
{
    return static_cast<unsigned>(v);
}

// Walks the integer line from (x1, y1) to (x2, y2), one step along the longer axis at a
// time, and hands every point, both ends included, to plot(x, y).
template <class Plot>
void walkLine(int x1, int y1, int x2, int y2, Plot&& plot)
{
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    plot(x1, y1);
    if (dx > dy) {
        int e = -(dx >> 1);
        int x = x1 + sx, y = y1;
        for (int i = 0; i < dx - 1; ++i) {
            e += dy;
            if (e >= 0) {
                y += sy;
                e -= dx;
            }
            plot(x, y);
            x += sx;
        }
    } else {
        int e = -(dy >> 1);
        int y = y1 + sy, x = x1;
        for (int i = 0; i < dy - 1; ++i) {
            e += dx;
            if (e >= 0) {
                x += sx;
                e -= dy;
            }
            plot(x, y);
            y += sy;
        }
    }
    plot(x2, y2);
}

}

void display::LineDraw(unsigned ux1, unsigned uy1, unsigned ux2, unsigned uy2, rectangle const& clip,
                       unsigned long colour, window::eDrawingMethod method)
{
    const int x1 = Signed(ux1), y1 = Signed(uy1), x2 = Signed(ux2), y2 = Signed(uy2);
    if (x1 == x2 && y1 == y2) {
        if (clip.IsIntersection(x1, y1))
            SetBit(ux1, uy1, colour, method);
        return;
    }
    EnterCriticalSection();
    walkLine(x1, y1, x2, y2,
             [&](int x, int y) { privateSetBitClip(Unsigned(x), Unsigned(y), colour, clip, method); });
    LeaveCriticalSection();
}

void display::LineDraw(unsigned ux1, unsigned uy1, unsigned ux2, unsigned uy2, rectangle const& clip,
                       unsigned long colour, unsigned penWidth, window::eDrawingMethod method)
{
    const int x1 = Signed(ux1), y1 = Signed(uy1), x2 = Signed(ux2), y2 = Signed(uy2);
    if (x1 == x2 && y1 == y2) {
        if (clip.IsIntersection(x1, y1))
            SetBit(ux1, uy1, colour, method);
        return;
    }
    // The pen spreads across the line: vertically for shallow lines, else horizontally.
    const bool shallow = std::abs(x2 - x1) > std::abs(y2 - y1);
    const int from = -static_cast<int>(penWidth / 2);
    const int to = static_cast<int>(penWidth - penWidth / 2);
    EnterCriticalSection();
    walkLine(x1, y1, x2, y2, [&](int x, int y) {
        for (int offset = from; offset < to; ++offset) {
            if (shallow)
                privateSetBitClip(Unsigned(x), Unsigned(y + offset), colour, clip, method);
            else
                privateSetBitClip(Unsigned(x + offset), Unsigned(y), colour, clip, method);
        }
    });
    LeaveCriticalSection();
}

void display::VertLineDraw(unsigned x, unsigned y1, unsigned y2, rectangle const& clip, unsigned long colour,
                           window::eDrawingMethod method)
{
    const int from = std::min(Signed(y1), Signed(y2)), to = std::max(Signed(y1), Signed(y2));
    EnterCriticalSection();
    for (int y = from; y <= to; ++y)
        privateSetBitClip(x, Unsigned(y), colour, clip, method);
    LeaveCriticalSection();
}

void display::DrawCircle(point const& c, unsigned radius, rectangle const& clip, unsigned long colour,
                         window::eDrawingMethod method)
{
    const int r = static_cast<int>(radius);
    auto plot = [&](int x, int y) { privateSetBitClip(Unsigned(x), Unsigned(y), colour, clip, method); };

    EnterCriticalSection();
    plot(c.x, c.y + r);
    plot(c.x, c.y - r);
    plot(c.x + r, c.y);
    plot(c.x - r, c.y);
    if (r > 0) {
        int f = 1 - r, ddx = 1, ddy = -2 * r, x = 0, y = r;
        for (;;) {
            x += 1;
            if (f > 0) {
                y -= 1;
                ddy += 2;
                f += ddy;
            }
            plot(c.x + y, c.y + x);
            plot(c.x + y, c.y - x);
            plot(c.x - y, c.y + x);
            plot(c.x - y, c.y - x);
            plot(c.x + x, c.y + y);
            plot(c.x + x, c.y - y);
            plot(c.x - x, c.y + y);
            plot(c.x - x, c.y - y);
            if (y <= x)
                break;
            ddx += 2;
            f += ddx;
        }
    }
    LeaveCriticalSection();
}

void display::DegreeToPoint(float angle, point& p, unsigned length)
{
    const float r = angle / (180.0f / Pi());
    p.x += static_cast<int>(static_cast<float>(length) * std::sin(r));
    p.y -= static_cast<int>(static_cast<float>(length) * std::cos(r));
}

bool display::ArcBoundsCheck(float start, float end, float angle, bool inclusive)
{
    if (end >= start)
        return angle >= start && (inclusive ? angle <= end : angle < end);
    if (angle >= start)
        return true;
    return inclusive ? angle <= end : angle < end;
}

namespace {

// The eight symmetric points of one circle step and their compass angles.
struct Candidate {
    float angle;
    int x;
    int y;
};

void Candidates(Candidate out[8], point const& c, int a, int b, float t)
{
    out[0] = {90 - t, c.x + a, c.y - b};
    out[1] = {270 + t, c.x - a, c.y - b};
    out[2] = {90 + t, c.x + a, c.y + b};
    out[3] = {270 - t, c.x - a, c.y + b};
    out[4] = {t, c.x + b, c.y - a};
    out[5] = {360 - t, c.x - b, c.y - a};
    out[6] = {180 - t, c.x + b, c.y + a};
    out[7] = {180 + t, c.x - b, c.y + a};
}

}

void display::ArcSetBit(float start, float end, point const& centre, int a, int b, unsigned long colour,
                        rectangle const& clip, window::eDrawingMethod method)
{
    const float t = 180.0f / Pi() * std::atan(static_cast<float>(b) / static_cast<float>(a));
    Candidate candidates[8];
    Candidates(candidates, centre, a, b, t);
    for (Candidate const& k : candidates)
        if (ArcBoundsCheck(start, end, k.angle, true))
            privateSetBitClip(Unsigned(k.x), Unsigned(k.y), colour, clip, method);
}

void display::PieDrawLine(float start, float end, point const& centre, int a, int b, unsigned long colour,
                          rectangle const& clip, window::eDrawingMethod method)
{
    const float t = 180.0f / Pi() * std::atan(static_cast<float>(b) / static_cast<float>(a));
    Candidate candidates[8];
    Candidates(candidates, centre, a, b, t);
    for (Candidate const& k : candidates)
        if (ArcBoundsCheck(start, end, k.angle, true))
            LineDraw(Unsigned(centre.x), Unsigned(centre.y), Unsigned(k.x), Unsigned(k.y), clip, colour, method);
}

namespace {

// The circle stepping shared by arcs and pie slices: calls step(y, x) for every step.
template <typename Step>
void CircleSteps(int r, Step step)
{
    if (r <= 0)
        return;
    int f = 1 - r, ddx = 1, ddy = -2 * r, x = 0, y = r;
    for (;;) {
        x += 1;
        if (f > 0) {
            y -= 1;
            ddy += 2;
            f += ddy;
        }
        step(y, x);
        if (y <= x)
            break;
        ddx += 2;
        f += ddx;
    }
}

}

void display::DrawArc(point const& centre, unsigned radius, float startAngle, float endAngle,
                      rectangle const& clip, unsigned long colour, window::eDrawingMethod method)
{
    const int r = static_cast<int>(radius);
    EnterCriticalSection();
    ArcSetBit(startAngle, endAngle, centre, r, 0, colour, clip, method);
    CircleSteps(r, [&](int a, int b) { ArcSetBit(startAngle, endAngle, centre, a, b, colour, clip, method); });
    LeaveCriticalSection();
}

void display::DrawPieSlice(point const& centre, unsigned radius, float startAngle, float endAngle,
                           rectangle const& clip, unsigned long colour, window::eDrawingMethod method)
{
    const int r = static_cast<int>(radius);
    EnterCriticalSection();
    PieDrawLine(startAngle, endAngle, centre, r, 0, colour, clip, method);
    CircleSteps(r, [&](int a, int b) { PieDrawLine(startAngle, endAngle, centre, a, b, colour, clip, method); });
    for (unsigned k = 1; k <= radius; ++k)
        DrawArc(centre, k, startAngle, endAngle, clip, colour, method);

    // The fan of 30 degree steps. Each step also counts the sweep it has covered, so
    // that a range whose end the stepping never meets (an end of 360) still ends.
    const float sweep = endAngle >= startAngle ? endAngle - startAngle : endAngle + 360.0f - startAngle;
    float covered = 0;
    float a = startAngle;
    for (;;) {
        float b = std::fmod(a + 30.0f, 360.0f);
        covered += 30.0f;
        if (covered >= sweep || !ArcBoundsCheck(startAngle, endAngle, b, true))
            b = endAngle;
        point p = centre, q = centre;
        DegreeToPoint(a, p, radius);
        DegreeToPoint(b, q, radius);
        polygon fan;
        fan.AddPoint(centre);
        fan.AddPoint(p);
        fan.AddPoint(q);
        PolygonFill(fan, clip, colour, method);
        LineDraw(Unsigned(p.x), Unsigned(p.y), Unsigned(q.x), Unsigned(q.y), clip, colour, method);
        if (b == endAngle)
            break;
        a = b;
    }
    LeaveCriticalSection();
}

void display::PolygonFill(polygon const& shape, rectangle const& clip, unsigned long colour,
                          window::eDrawingMethod method)
{
    const rectangle box = shape.BoundingRectangle();
    if (box.top > box.bottom)
        return;
    std::vector<point> const& pts = shape.Points();
    const std::size_t n = pts.size();
    for (int y = box.top; y <= box.bottom; ++y) {
        std::vector<int> crossings;
        std::size_t j = n - 1;
        for (std::size_t i = 0; i < n; ++i) {
            point const& pi = pts[i];
            point const& pj = pts[j];
            if ((pj.y < y && y <= pi.y) || (pi.y <= y && y < pj.y)) {
                const float x = static_cast<float>(pi.x)
                    + static_cast<float>(y - pi.y) / static_cast<float>(pj.y - pi.y)
                        * static_cast<float>(pj.x - pi.x);
                crossings.push_back(static_cast<int>(x));
            }
            j = i;
        }
        // Exchange sort, stepping back after every swap.
        for (std::size_t k = 1; k < crossings.size();) {
            if (crossings[k - 1] > crossings[k]) {
                std::swap(crossings[k - 1], crossings[k]);
                if (k > 1)
                    --k;
            } else {
                ++k;
            }
        }
        if (crossings.size() == 1) {
            privateSetBitClip(Unsigned(crossings[0]), Unsigned(y), colour, clip, method);
            continue;
        }
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            int left = crossings[k], right = crossings[k + 1];
            if (left > box.right)
                break;
            if (right < box.left)
                continue;
            if (left < box.left)
                left = box.left;
            if (right > box.right)
                right = box.right;
            LineDraw(Unsigned(left), Unsigned(y), Unsigned(right), Unsigned(y), clip, colour, method);
        }
    }
}

void display::DrawTriangle(point const& tip, point const& toward, unsigned size, rectangle const& clip,
                           unsigned long colour, window::eDrawingMethod method)
{
    const float g = std::atan2(static_cast<float>(toward.y - tip.y), static_cast<float>(toward.x - tip.x));
    const float c = std::cos(g), s = std::sin(g), w = static_cast<float>(size);
    const point a(tip.x + static_cast<int>(w * c - 0.5f * w * s), tip.y + static_cast<int>(w * s + 0.5f * w * c));
    const point b(tip.x + static_cast<int>(w * c + 0.5f * w * s), tip.y + static_cast<int>(w * s - 0.5f * w * c));
    LineDraw(Unsigned(tip.x), Unsigned(tip.y), Unsigned(a.x), Unsigned(a.y), clip, colour, method);
    LineDraw(Unsigned(tip.x), Unsigned(tip.y), Unsigned(b.x), Unsigned(b.y), clip, colour, method);
    LineDraw(Unsigned(a.x), Unsigned(a.y), Unsigned(b.x), Unsigned(b.y), clip, colour, method);
    polygon head;
    head.AddPoint(tip);
    head.AddPoint(a);
    head.AddPoint(b);
    PolygonFill(head, clip, colour, method);
}

void display::DrawCurvedArrow(point const& centre, unsigned radius, float startAngle, float endAngle,
                              float headLength, float tipAngle, unsigned headSize, rectangle const& clip,
                              unsigned long colour, window::eDrawingMethod method)
{
    const float sweep = std::fmod(endAngle + 360.0f - startAngle, 360.0f);
    const float longHead = 1.5f * headLength;
    float base, arcStart = startAngle, arcEnd = endAngle;
    if (tipAngle == startAngle) {
        base = std::fmod(startAngle + headLength, 360.0f);
        if (longHead > sweep)
            arcEnd = std::fmod(startAngle + longHead, 360.0f);
    } else {
        base = std::fmod(endAngle + 360.0f - headLength, 360.0f);
        if (longHead > sweep)
            arcStart = std::fmod(endAngle + 360.0f - longHead, 360.0f);
    }
    point tipPoint = centre, basePoint = centre;
    DegreeToPoint(tipAngle, tipPoint, radius);
    DegreeToPoint(base, basePoint, radius);
    DrawTriangle(tipPoint, basePoint, headSize, clip, colour, method);
    if (radius > 0)
        DrawArc(centre, radius - 1, arcStart, arcEnd, clip, colour, method);
}
