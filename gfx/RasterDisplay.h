#pragma once
// The drawing surface of the window library. display_i is the interface windows draw
// through; display implements every operation on one pixel primitive, privateSetBit,
// which a subclass supplies, and keeps the area invalidated since the last flush.
#include "gfx/Fonts.h"
#include "gfx/Geometry.h"
#include "gfx/Window.h"

class display_i {
public:
    virtual ~display_i() {}
    virtual unsigned GetWidth() const = 0;
    virtual unsigned GetHeight() const = 0;
    virtual rectangle GetBounds() const = 0;
    virtual void Fill(unsigned long colour, rectangle const& area, window::eDrawingMethod method) = 0;
    virtual void Fill(unsigned long colour, window::eDrawingMethod method) = 0;
    virtual void InvalidateRectangle(rectangle const& area) = 0;
    virtual void PutString(sFont const& font, rectangle const& clip, unsigned x, unsigned y,
                           char const* text, unsigned length, unsigned long foreground,
                           unsigned long background, window::eJustification justification,
                           window::eDrawingMethod method) = 0;
    virtual void LineDraw(unsigned x1, unsigned y1, unsigned x2, unsigned y2, rectangle const& clip,
                          unsigned long colour, window::eDrawingMethod method) = 0;
    virtual void LineDraw(unsigned x1, unsigned y1, unsigned x2, unsigned y2, rectangle const& clip,
                          unsigned long colour, unsigned penWidth, window::eDrawingMethod method) = 0;
    virtual void DrawCircle(point const& centre, unsigned radius, rectangle const& clip,
                            unsigned long colour, window::eDrawingMethod method) = 0;
    virtual void DrawArc(point const& centre, unsigned radius, float startAngle, float endAngle,
                         rectangle const& clip, unsigned long colour, window::eDrawingMethod method) = 0;
    virtual void DrawPieSlice(point const& centre, unsigned radius, float startAngle, float endAngle,
                              rectangle const& clip, unsigned long colour,
                              window::eDrawingMethod method) = 0;
    virtual void PolygonFill(polygon const& shape, rectangle const& clip, unsigned long colour,
                             window::eDrawingMethod method) = 0;
    virtual void DrawTriangle(point const& tip, point const& toward, unsigned size,
                              rectangle const& clip, unsigned long colour,
                              window::eDrawingMethod method) = 0;
    virtual void DrawCurvedArrow(point const& centre, unsigned radius, float startAngle,
                                 float endAngle, float headLength, float tipAngle, unsigned headSize,
                                 rectangle const& clip, unsigned long colour,
                                 window::eDrawingMethod method) = 0;
    virtual void VertLineDraw(unsigned x, unsigned y1, unsigned y2, rectangle const& clip,
                              unsigned long colour, window::eDrawingMethod method) = 0;
    virtual void DrawMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long foreground,
                             unsigned long background, rectangle const& clip,
                             window::eDrawingMethod method) = 0;
    virtual void OverlayMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long colour,
                                rectangle const& clip, window::eDrawingMethod method) = 0;
    virtual void BitBlt(unsigned x, unsigned y, sBitMap const* image, rectangle const& clip,
                        window::eDrawingMethod method) = 0;
    virtual void ExtractBmp(unsigned x, unsigned y, sBitMap* image) = 0;
    virtual void MeasureString(sFont const& font, unsigned& width, unsigned& height, char const* text,
                               unsigned length) = 0;
    virtual void SetBit(unsigned x, unsigned y, unsigned long colour, window::eDrawingMethod method) = 0;
    virtual void FlushIfNeeded() = 0;
    virtual void EnterCriticalSection() = 0;
    virtual void LeaveCriticalSection() = 0;
};

class display : public display_i {
public:
    display(unsigned width, unsigned height);

    unsigned GetWidth() const override { return width; }
    unsigned GetHeight() const override { return height; }
    rectangle GetBounds() const override;
    void Fill(unsigned long colour, rectangle const& area, window::eDrawingMethod method) override;
    void Fill(unsigned long colour, window::eDrawingMethod method) override;
    void InvalidateRectangle(rectangle const& area) override;
    void PutString(sFont const& font, rectangle const& clip, unsigned x, unsigned y, char const* text,
                   unsigned length, unsigned long foreground, unsigned long background,
                   window::eJustification justification, window::eDrawingMethod method) override;
    void LineDraw(unsigned x1, unsigned y1, unsigned x2, unsigned y2, rectangle const& clip,
                  unsigned long colour, window::eDrawingMethod method) override;
    void LineDraw(unsigned x1, unsigned y1, unsigned x2, unsigned y2, rectangle const& clip,
                  unsigned long colour, unsigned penWidth, window::eDrawingMethod method) override;
    void DrawCircle(point const& centre, unsigned radius, rectangle const& clip, unsigned long colour,
                    window::eDrawingMethod method) override;
    void DrawArc(point const& centre, unsigned radius, float startAngle, float endAngle,
                 rectangle const& clip, unsigned long colour, window::eDrawingMethod method) override;
    void DrawPieSlice(point const& centre, unsigned radius, float startAngle, float endAngle,
                      rectangle const& clip, unsigned long colour, window::eDrawingMethod method) override;
    void PolygonFill(polygon const& shape, rectangle const& clip, unsigned long colour,
                     window::eDrawingMethod method) override;
    void DrawTriangle(point const& tip, point const& toward, unsigned size, rectangle const& clip,
                      unsigned long colour, window::eDrawingMethod method) override;
    void DrawCurvedArrow(point const& centre, unsigned radius, float startAngle, float endAngle,
                         float headLength, float tipAngle, unsigned headSize, rectangle const& clip,
                         unsigned long colour, window::eDrawingMethod method) override;
    void VertLineDraw(unsigned x, unsigned y1, unsigned y2, rectangle const& clip, unsigned long colour,
                      window::eDrawingMethod method) override;
    void DrawMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long foreground,
                     unsigned long background, rectangle const& clip,
                     window::eDrawingMethod method) override;
    void OverlayMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long colour,
                        rectangle const& clip, window::eDrawingMethod method) override;
    void BitBlt(unsigned x, unsigned y, sBitMap const* image, rectangle const& clip,
                window::eDrawingMethod method) override;
    void ExtractBmp(unsigned x, unsigned y, sBitMap* image) override;
    void MeasureString(sFont const& font, unsigned& width, unsigned& height, char const* text,
                       unsigned length) override;
    void SetBit(unsigned x, unsigned y, unsigned long colour, window::eDrawingMethod method) override;
    void FlushIfNeeded() override;
    void EnterCriticalSection() override {}
    void LeaveCriticalSection() override {}

    virtual void YieldIfElapsed() {}
    virtual void Flush(rectangle const& area) = 0;
    virtual void privateSetBit(unsigned x, unsigned y, unsigned long colour,
                               window::eDrawingMethod method) = 0;
    virtual void privateSetBitClip(unsigned x, unsigned y, unsigned long colour, rectangle const& clip,
                                   window::eDrawingMethod method);

    // Every pixel, row by row, through privateSetBit.
    void FillBuffer(unsigned long colour, window::eDrawingMethod method);
    // Empties the invalid area; the flag is left as it is.
    void ResetInvalidRectangle();

    void DegreeToPoint(float angle, point& p, unsigned length);
    bool ArcBoundsCheck(float start, float end, float angle, bool inclusive);
    void ArcSetBit(float start, float end, point const& centre, int a, int b, unsigned long colour,
                   rectangle const& clip, window::eDrawingMethod method);
    void PieDrawLine(float start, float end, point const& centre, int a, int b, unsigned long colour,
                     rectangle const& clip, window::eDrawingMethod method);

    // The glyph drawn for a character the font does not have: 5 x 7, one pixel of
    // spacing on each side.
    static const unsigned char _invalidCharBits[5];
    static const sGlyph _invalidChar;

    // The glyph of character c in the font (the invalid glyph outside its codes).
    static sGlyph const& GlyphOf(sFont const& font, char c);

    bool IsInvalid() const { return invalidFlag != 0; }
    rectangle const& InvalidRect() const { return invalidRect; }

protected:
    unsigned width;
    unsigned height;
    std::uint32_t invalidFlag;
    rectangle invalidRect;
};
