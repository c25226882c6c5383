#include "gfx/Window.h"

#include "gfx/RasterDisplay.h"

#include <algorithm>

void window_manager::RegisterWindow(window_list* node)
{
    window_list* first = GetNext();
    node->SetNext(first);
    node->SetPrev(this);
    first->SetPrev(node);
    SetNext(node);
}

void window_manager::OnPaint()
{
    for (window_list* n = GetNext(); n != this; n = n->GetNext())
        if (window* w = n->GetObject())
            w->OnPaint();
    for (window_list* n = GetNext(); n != this; n = n->GetNext())
        if (window* w = n->GetObject())
            w->GetDisplay().FlushIfNeeded();
}

window::window(display_i& display, rectangle const& area, bool registerWithManager)
    : outerRect(area)
    , clientRect(area)
    , foreground(0xFFFFFFFF)
    , background(0)
    , display_(display)
    , manager_(nullptr)
    , font_ {nullptr, 0, 0}
    , node_(this)
{
    static window_manager windowManager;
    manager_ = &windowManager;
    if (registerWithManager)
        manager_->RegisterWindow(&node_);
    DrawBorder(BorderNone, DrawBufferOnly);
}

window::~window()
{
    // A registered node is linked between two others; an unregistered one to itself.
    node_.GetPrev()->SetNext(node_.GetNext());
    node_.GetNext()->SetPrev(node_.GetPrev());
    node_.SetNext(&node_);
    node_.SetPrev(&node_);
}

void window::DrawBorder(border style, eDrawingMethod method)
{
    display_.Fill(foreground, outerRect, method);
    int inset = 0;
    if (style == BorderSingle)
        inset = 1;
    else if (style == BorderDouble)
        inset = 2;
    clientRect = rectangle(outerRect.left + inset, outerRect.top + inset, outerRect.right - inset,
                           outerRect.bottom - inset);
    display_.Fill(background, clientRect, method);
    clientRect.CalculateWidthHeight(clientWidth, clientHeight);
}

void window::Clear(eDrawingMethod method)
{
    display_.Fill(background, clientRect, method);
}

void window::Fill(eDrawingMethod method)
{
    display_.Fill(foreground, clientRect, method);
}

void window::Clear(rectangle const& area, eDrawingMethod method)
{
    const rectangle r(std::max(clientRect.left, clientRect.left + area.left),
                      std::max(clientRect.top, clientRect.top + area.top),
                      std::min(clientRect.right, clientRect.left + area.right),
                      std::min(clientRect.bottom, clientRect.top + area.bottom));
    if (r.left > r.right || r.top > r.bottom)
        return;
    display_.Fill(background, r, method);
}

void window::Fill(rectangle const& area, eDrawingMethod method)
{
    rectangle r = area;
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    if (!(r.left < static_cast<int>(clientWidth) && r.top < static_cast<int>(clientHeight) && r.right >= 0
          && r.bottom >= 0))
        return;
    if (r.left < 0)
        r.left = 0;
    if (r.top < 0)
        r.top = 0;
    if (r.right > static_cast<int>(clientWidth) - 1)
        r.right = static_cast<int>(clientWidth) - 1;
    if (r.bottom > static_cast<int>(clientHeight) - 1)
        r.bottom = static_cast<int>(clientHeight) - 1;
    TransformToReal(r);
    display_.Fill(foreground, r, method);
}

void window::ClearRealRect(rectangle const& area, eDrawingMethod method)
{
    display_.Fill(background, area, method);
}

void window::FillRealRect(rectangle const& area, eDrawingMethod method)
{
    display_.Fill(foreground, area, method);
}

void window::PutString(unsigned x, unsigned y, char const* text, eJustification justification, unsigned length,
                       eDrawingMethod method)
{
    display_.PutString(font_, clientRect, x + clientRect.left, y + clientRect.top, text, length, foreground,
                       background, justification, method);
}

void window::PutString(unsigned x, unsigned y, unsigned long colour, char const* text,
                       eJustification justification, unsigned length, eDrawingMethod method)
{
    display_.PutString(font_, clientRect, x + clientRect.left, y + clientRect.top, text, length, colour,
                       background, justification, method);
}

void window::MeasureString(unsigned& width, unsigned& height, char const* text, unsigned length)
{
    display_.MeasureString(font_, width, height, text, length);
}

int window::LineDraw(unsigned x1, unsigned y1, unsigned x2, unsigned y2, eDrawingMethod method)
{
    display_.LineDraw(x1 + clientRect.left, y1 + clientRect.top, x2 + clientRect.left, y2 + clientRect.top,
                      clientRect, foreground, method);
    return 0;
}

int window::LineDraw(unsigned x1, unsigned y1, unsigned x2, unsigned y2, unsigned penWidth, eDrawingMethod method)
{
    display_.LineDraw(x1 + clientRect.left, y1 + clientRect.top, x2 + clientRect.left, y2 + clientRect.top,
                      clientRect, foreground, penWidth, method);
    return 0;
}

int window::VertLineDraw(unsigned x, unsigned y1, unsigned y2, eDrawingMethod method)
{
    display_.VertLineDraw(x + clientRect.left, y1 + clientRect.top, y2 + clientRect.top, clientRect, foreground,
                          method);
    return 0;
}

int window::DrawCircle(point const& centre, unsigned radius, eDrawingMethod method)
{
    point c = centre;
    TransformToReal(c);
    display_.DrawCircle(c, radius, clientRect, foreground, method);
    return 0;
}

int window::DrawArc(point const& centre, unsigned radius, float startAngle, float endAngle, eDrawingMethod method)
{
    point c = centre;
    TransformToReal(c);
    display_.DrawArc(c, radius, startAngle, endAngle, clientRect, foreground, method);
    return 0;
}

int window::DrawPieSlice(point const& centre, unsigned radius, float startAngle, float endAngle,
                         eDrawingMethod method)
{
    point c = centre;
    TransformToReal(c);
    display_.DrawPieSlice(c, radius, startAngle, endAngle, clientRect, foreground, method);
    return 0;
}

int window::DrawTriangle(point const& tip, point const& toward, unsigned size, eDrawingMethod method)
{
    point t = tip, d = toward;
    TransformToReal(t);
    TransformToReal(d);
    display_.DrawTriangle(t, d, size, clientRect, foreground, method);
    return 0;
}

int window::DrawCurvedArrow(point const& centre, unsigned radius, float startAngle, float endAngle,
                            float headLength, float tipAngle, unsigned headSize, eDrawingMethod method)
{
    point c = centre;
    TransformToReal(c);
    display_.DrawCurvedArrow(c, radius, startAngle, endAngle, headLength, tipAngle, headSize, clientRect,
                             foreground, method);
    return 0;
}

int window::PolygonFill(polygon const& shape, eDrawingMethod method)
{
    polygon moved(shape);
    for (point& p : moved.Points())
        TransformToReal(p);
    display_.PolygonFill(moved, clientRect, foreground, method);
    return 0;
}

int window::DrawMonoBmp(unsigned x, unsigned y, sBitMap const* image, eDrawingMethod method)
{
    display_.DrawMonoBmp(x + clientRect.left, y + clientRect.top, image, foreground, background, clientRect,
                         method);
    return 0;
}

int window::DrawMonoBmp(unsigned x, unsigned y, sFont const& font, unsigned index, eDrawingMethod method)
{
    if (!font.glyphs || index >= font.count)
        return 0;
    sGlyph const& g = font.glyphs[index];
    const sBitMap image = {g.width, g.height, g.bits};
    return DrawMonoBmp(x, y, &image, method);
}

int window::OverlayMonoBmp(unsigned x, unsigned y, sFont const& font, unsigned index, eDrawingMethod method)
{
    if (!font.glyphs || index >= font.count)
        return 0;
    sGlyph const& g = font.glyphs[index];
    const sBitMap image = {g.width, g.height, g.bits};
    display_.OverlayMonoBmp(x + clientRect.left, y + clientRect.top, &image, foreground, clientRect, method);
    return 0;
}

int window::BitBlt(unsigned x, unsigned y, sBitMap const* image, eDrawingMethod method)
{
    display_.BitBlt(x + clientRect.left, y + clientRect.top, image, clientRect, method);
    return 0;
}

int window::ExtractBmp(unsigned x, unsigned y, sBitMap* image)
{
    display_.ExtractBmp(x + clientRect.left, y + clientRect.top, image);
    return 0;
}

int window::ExtractBmp(sBitMap* image)
{
    unsigned w = 0, h = 0;
    clientRect.CalculateWidthHeight(w, h);
    image->width = w;
    image->height = h;
    display_.ExtractBmp(static_cast<unsigned>(clientRect.left), static_cast<unsigned>(clientRect.top), image);
    return 0;
}

void window::Invalidate()
{
    display_.InvalidateRectangle(outerRect);
}

void window::InvalidateAndFlush()
{
    display_.InvalidateRectangle(outerRect);
    display_.FlushIfNeeded();
}

void window::Lock()
{
    display_.EnterCriticalSection();
}

void window::Unlock()
{
    display_.LeaveCriticalSection();
}

void window::GetClientRect(rectangle& r) const
{
    r = rectangle(0, 0, clientRect.right - clientRect.left, clientRect.bottom - clientRect.top);
}

void window::TransformToReal(rectangle& r) const
{
    r.left += clientRect.left;
    r.right += clientRect.left;
    r.top += clientRect.top;
    r.bottom += clientRect.top;
}

void window::TransformToReal(point& p) const
{
    p.x += clientRect.left;
    p.y += clientRect.top;
}

void window::TransformToClient(rectangle& r) const
{
    r.left -= clientRect.left;
    r.right -= clientRect.left;
    r.top -= clientRect.top;
    r.bottom -= clientRect.top;
}

void window::TransformToClient(point& p) const
{
    p.x -= clientRect.left;
    p.y -= clientRect.top;
}

rectangle window::AdjustForJustify(rectangle const& r, eJustification justification) const
{
    const int midX = (r.left + r.right + 1) / 2;
    const int midY = (r.top + r.bottom + 1) / 2;
    switch (justification) {
    case JustifyRight:
        return rectangle(r.right, r.bottom, 0, 0);
    case JustifyCentre:
        return rectangle(midX, r.top, 0, 0);
    case JustifyStacked:
    case JustifyCentreMiddle:
        return rectangle(midX, midY, 0, 0);
    case JustifyRightMiddle:
        return rectangle(r.right, midY, 0, 0);
    default:
        return rectangle(r.left, r.top, 0, 0);
    }
}
