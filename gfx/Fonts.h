#pragma once
// One-bit pictures and fonts, compiled in as constant data.
//
// Bit packing, the same for pictures and glyphs: pixel k = row * width + column is bit
// 7 - (k % 8) of byte k / 8; rows are not padded, so an image takes
// ceil(width * height / 8) bytes. A 1 bit is a set pixel.
#include <cstdint>

struct sBitMap {
    std::uint32_t width;
    std::uint32_t height;
    const unsigned char* bits;
};

struct sGlyph {
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t leftSpacing;    // pixels before the glyph; may be negative
    std::int32_t rightSpacing;   // pixels after the glyph; may be negative
    const unsigned char* bits;
};

// A glyph table indexed by character code - first. A null table draws and measures
// nothing. An image set is a font whose entries are pictures, drawn by index.
struct sFont {
    const sGlyph* glyphs;
    std::uint32_t count;
    std::uint32_t first;
};

// Reads pixel (column, row) of packed bits of the given width.
inline bool PackedBit(const unsigned char* bits, unsigned width, unsigned column, unsigned row)
{
    const unsigned k = row * width + column;
    return (bits[k / 8] >> (7 - k % 8)) & 1;
}

extern const sFont Font5x8Font;
extern const sFont Font3x5Font;
extern const sFont Font4x5Font;
extern const sFont Font3x7Font;
extern const sFont Font7x13Font;
extern const sFont Arial10ptFont;
extern const sFont arialBold10ptFont;
extern const sFont arialBlack20ptFont;
// The panel's pictures and icons, entries 0 to 255.
extern const sFont BitMapsFont;
