#include "gfx/RasterDisplay.h"

#include <cstring>

// A hollow box: the usual sign of a character the font does not have.
const unsigned char display::_invalidCharBits[5] = {0xFC, 0x63, 0x18, 0xC7, 0xE0};
const sGlyph display::_invalidChar = {5, 7, 1, 1, display::_invalidCharBits};

sGlyph const& display::GlyphOf(sFont const& font, char c)
{
    const std::uint32_t index = static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - font.first;
    if (index < font.count)
        return font.glyphs[index];
    return _invalidChar;
}

display::display(unsigned w, unsigned h)
    : width(w)
    , height(h)
    , invalidFlag(0)
    , invalidRect(static_cast<int>(w), static_cast<int>(h), 0, 0)
{
}

rectangle display::GetBounds() const
{
    return rectangle(0, 0, static_cast<int>(width) - 1, static_cast<int>(height) - 1);
}

void display::Fill(unsigned long colour, rectangle const& area, window::eDrawingMethod method)
{
    EnterCriticalSection();
    for (int x = area.left; x <= area.right; ++x)
        for (int y = area.top; y <= area.bottom; ++y)
            privateSetBit(static_cast<unsigned>(x), static_cast<unsigned>(y), colour, method);
    LeaveCriticalSection();
}

void display::Fill(unsigned long colour, window::eDrawingMethod method)
{
    EnterCriticalSection();
    Fill(colour, GetBounds(), method);
    LeaveCriticalSection();
}

void display::FillBuffer(unsigned long colour, window::eDrawingMethod method)
{
    EnterCriticalSection();
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            privateSetBit(x, y, colour, method);
    LeaveCriticalSection();
}

void display::InvalidateRectangle(rectangle const& area)
{
    invalidRect.ExpandToInclude(area);
    invalidFlag = 1;
}

void display::ResetInvalidRectangle()
{
    invalidRect = rectangle(static_cast<int>(width), static_cast<int>(height), 0, 0);
}

void display::FlushIfNeeded()
{
    EnterCriticalSection();
    if (invalidFlag) {
        Flush(invalidRect);
        ResetInvalidRectangle();
        invalidFlag = 0;
    }
    LeaveCriticalSection();
}

void display::SetBit(unsigned x, unsigned y, unsigned long colour, window::eDrawingMethod method)
{
    EnterCriticalSection();
    privateSetBit(x, y, colour, method);
    LeaveCriticalSection();
}

void display::privateSetBitClip(unsigned x, unsigned y, unsigned long colour, rectangle const& clip,
                                window::eDrawingMethod method)
{
    if (clip.IsIntersection(static_cast<int>(x), static_cast<int>(y)))
        privateSetBit(x, y, colour, method);
}

void display::DrawMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long foreground,
                          unsigned long background, rectangle const& clip, window::eDrawingMethod method)
{
    if (!image)
        return;
    EnterCriticalSection();
    if (image->bits) {
        for (unsigned row = 0; row < image->height; ++row)
            for (unsigned column = 0; column < image->width; ++column)
                privateSetBitClip(x + column, y + row,
                                  PackedBit(image->bits, image->width, column, row) ? foreground : background,
                                  clip, method);
    }
    LeaveCriticalSection();
}

void display::OverlayMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long colour,
                             rectangle const& clip, window::eDrawingMethod method)
{
    if (!image)
        return;
    EnterCriticalSection();
    if (image->bits) {
        for (unsigned row = 0; row < image->height; ++row)
            for (unsigned column = 0; column < image->width; ++column)
                if (PackedBit(image->bits, image->width, column, row))
                    privateSetBitClip(x + column, y + row, colour, clip, method);
    }
    LeaveCriticalSection();
}

void display::BitBlt(unsigned, unsigned, sBitMap const*, rectangle const&, window::eDrawingMethod)
{
}

void display::ExtractBmp(unsigned, unsigned, sBitMap*)
{
}

void display::MeasureString(sFont const& font, unsigned& w, unsigned& h, char const* text, unsigned length)
{
    w = 0;
    h = 0;
    if (!font.glyphs || !text)
        return;
    if (length == 0)
        length = static_cast<unsigned>(std::strlen(text));
    if (length == 0)
        return;
    int total = 0;
    for (unsigned i = 0; i < length; ++i) {
        sGlyph const& g = GlyphOf(font, text[i]);
        if (g.height > h)
            h = g.height;
        if (!(i == 0 && g.leftSpacing < 0))
            total += g.leftSpacing;
        total += static_cast<int>(g.width) + g.rightSpacing;
        if (i + 1 == length && g.rightSpacing < 0)
            total -= g.rightSpacing;
    }
    w = static_cast<unsigned>(total);
}

void display::PutString(sFont const& font, rectangle const& clip, unsigned x, unsigned y, char const* text,
                        unsigned length, unsigned long foreground, unsigned long, window::eJustification justification,
                        window::eDrawingMethod method)
{
    if (!font.glyphs || !text)
        return;
    if (length == 0)
        length = static_cast<unsigned>(std::strlen(text));

    unsigned w = 0, h = 0, firstHeight = 0;
    switch (justification) {
    case window::JustifyRight:
        MeasureString(font, w, h, text, length);
        x = x + 1 - w;
        break;
    case window::JustifyCentre:
        MeasureString(font, w, h, text, length);
        x = x - w / 2;
        break;
    case window::JustifyStacked:
        MeasureString(font, w, firstHeight, text, 1);
        x = x - w / 2;
        y = y - (length * firstHeight) / 2;
        break;
    case window::JustifyCentreMiddle:
        MeasureString(font, w, h, text, length);
        x = x - w / 2;
        y = y - h / 2;
        break;
    case window::JustifyRightMiddle:
        MeasureString(font, w, h, text, length);
        x = x + 1 - w;
        y = y - h / 2;
        break;
    default:
        break;
    }

    EnterCriticalSection();
    for (unsigned i = 0; i < length; ++i) {
        sGlyph const& g = GlyphOf(font, text[i]);
        if (!(i == 0 && g.leftSpacing < 0))
            x += static_cast<unsigned>(g.leftSpacing);
        if (g.bits) {
            for (unsigned row = 0; row < g.height; ++row)
                for (unsigned column = 0; column < g.width; ++column)
                    if (PackedBit(g.bits, g.width, column, row))
                        privateSetBitClip(x + column, y + row, foreground, clip, method);
        }
        if (justification == window::JustifyStacked) {
            y += firstHeight;
        } else {
            if (g.width * g.height != 0)
                x += g.width;
            x += static_cast<unsigned>(g.rightSpacing);
        }
        YieldIfElapsed();
    }
    LeaveCriticalSection();
}
