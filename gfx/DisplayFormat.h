#pragma once
// The display of the front panel's 128 x 64 one-bit LCD: drawing writes an in-memory
// image laid out as the panel's display memory, in pages of eight rows (byte
// page * 128 + x holds column x of rows 8 * page to 8 * page + 7, bit 0 the top row).
// Its creator supplies two 1024-byte buffers: the draw buffer that drawing writes and
// the shadow buffer that is sent to the panel. Flush is left to the LCD driver.
#include "gfx/RasterDisplay.h"

class CDisplayFormat : public display {
public:
    static constexpr unsigned kWidth = 128;
    static constexpr unsigned kHeight = 64;
    static constexpr unsigned kBufferSize = kWidth * kHeight / 8;

    CDisplayFormat(unsigned char* drawBuffer, unsigned char* shadowBuffer);

    void privateSetBit(unsigned x, unsigned y, unsigned long colour, window::eDrawingMethod method) override;
    // Whole bytes at a time, draw buffer only. The area is first limited to the panel,
    // so no rectangle reaches outside the buffer.
    void Fill(unsigned long colour, rectangle const& area, window::eDrawingMethod method) override;
    // Every byte of the draw buffer, and of the shadow buffer for DrawBufferAndShadow.
    void Fill(unsigned long colour, window::eDrawingMethod method) override;
    // Or's (colour != 0) or clears the mask into columns x1 to x2 of one page; columns
    // and pages off the panel are left alone.
    void FillPage(int page, int x1, int x2, unsigned char mask, unsigned long colour);

    void VertLineDraw(unsigned x, unsigned y1, unsigned y2, rectangle const& clip, unsigned long colour,
                      window::eDrawingMethod method) override;
    void DrawMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long foreground,
                     unsigned long background, rectangle const& clip, window::eDrawingMethod method) override;
    void OverlayMonoBmp(unsigned x, unsigned y, sBitMap const* image, unsigned long colour,
                        rectangle const& clip, window::eDrawingMethod method) override;
    void BitBlt(unsigned x, unsigned y, sBitMap const* image, rectangle const& clip,
                window::eDrawingMethod method) override;
    void ExtractBmp(unsigned x, unsigned y, sBitMap* image) override;

    unsigned char const* DrawBuffer() const { return drawBuffer; }
    unsigned char const* ShadowBuffer() const { return shadowBuffer; }
    // Pixel (x, y) of the draw buffer.
    bool GetPixel(unsigned x, unsigned y) const;

protected:
    unsigned char* drawBuffer;
    unsigned char* shadowBuffer;
};
