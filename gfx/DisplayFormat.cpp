#include "gfx/DisplayFormat.h"

#include <algorithm>
#include <cstring>

namespace {
const unsigned char kTopMask[8] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};
const unsigned char kBottomMask[8] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
}

CDisplayFormat::CDisplayFormat(unsigned char* draw, unsigned char* shadow)
    : display(kWidth, kHeight)
    , drawBuffer(draw)
    , shadowBuffer(shadow)
{
}

bool CDisplayFormat::GetPixel(unsigned x, unsigned y) const
{
    if (x >= width || y >= height)
        return false;
    return (drawBuffer[x + width * (y / 8)] >> (y % 8)) & 1;
}

void CDisplayFormat::privateSetBit(unsigned x, unsigned y, unsigned long colour, window::eDrawingMethod method)
{
    if (x >= width || y >= height)
        return;
    const unsigned index = x + width * (y / 8);
    const unsigned char bit = static_cast<unsigned char>(1u << (y % 8));
    if (colour)
        drawBuffer[index] |= bit;
    else
        drawBuffer[index] &= static_cast<unsigned char>(~bit);
    if (method == window::DrawBufferAndShadow) {
        if (colour)
            shadowBuffer[index] |= bit;
        else
            shadowBuffer[index] &= static_cast<unsigned char>(~bit);
    }
}

void CDisplayFormat::FillPage(int page, int x1, int x2, unsigned char mask, unsigned long colour)
{
    if (page < 0 || page >= static_cast<int>(height / 8))
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, static_cast<int>(width) - 1);
    unsigned char* row = drawBuffer + page * static_cast<int>(width);
    for (int x = x1; x <= x2; ++x) {
        if (colour)
            row[x] |= mask;
        else
            row[x] &= static_cast<unsigned char>(~mask);
    }
}

void CDisplayFormat::Fill(unsigned long colour, rectangle const& area, window::eDrawingMethod)
{
    // Keep the fill on the panel: a rectangle reaching past an edge is cut at that edge.
    const rectangle r(std::max(area.left, 0), std::max(area.top, 0),
                      std::min(area.right, static_cast<int>(width) - 1),
                      std::min(area.bottom, static_cast<int>(height) - 1));
    if (r.left > r.right || r.top > r.bottom)
        return;
    EnterCriticalSection();
    const int tp = r.top / 8, bp = r.bottom / 8;
    if (tp == bp) {
        FillPage(tp, r.left, r.right, kTopMask[r.top % 8] & kBottomMask[r.bottom % 8], colour);
    } else {
        FillPage(tp, r.left, r.right, kTopMask[r.top % 8], colour);
        for (int p = tp + 1; p < bp; ++p)
            FillPage(p, r.left, r.right, 0xFF, colour);
        FillPage(bp, r.left, r.right, kBottomMask[r.bottom % 8], colour);
    }
    LeaveCriticalSection();
}

void CDisplayFormat::Fill(unsigned long colour, window::eDrawingMethod method)
{
    EnterCriticalSection();
    std::memset(drawBuffer, colour ? 0xFF : 0x00, kBufferSize);
    if (method == window::DrawBufferAndShadow)
        std::memset(shadowBuffer, colour ? 0xFF : 0x00, kBufferSize);
    LeaveCriticalSection();
}

void CDisplayFormat::VertLineDraw(unsigned x, unsigned y1, unsigned y2, rectangle const& clip, unsigned long colour,
                                  window::eDrawingMethod method)
{
    display::VertLineDraw(x, y1, y2, clip, colour, method);
}

void CDisplayFormat::DrawMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long foreground,
                                 unsigned long background, rectangle const& clip, window::eDrawingMethod method)
{
    display::DrawMonoBmp(x, y, image, foreground, background, clip, method);
}

void CDisplayFormat::OverlayMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long colour,
                                    rectangle const& clip, window::eDrawingMethod method)
{
    display::OverlayMonoBmp(x, y, image, colour, clip, method);
}

void CDisplayFormat::BitBlt(unsigned x, unsigned y, sBitMap const* image, rectangle const& clip,
                            window::eDrawingMethod method)
{
    display::BitBlt(x, y, image, clip, method);
}

void CDisplayFormat::ExtractBmp(unsigned x, unsigned y, sBitMap* image)
{
    display::ExtractBmp(x, y, image);
}
