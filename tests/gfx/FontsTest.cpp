#include "gfx/Fonts.h"
#include "gfx/RasterDisplay.h"
#include "gfx/Window.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

int Advance(sFont const& font, char c)
{
    sGlyph const& g = display::GlyphOf(font, c);
    return g.leftSpacing + static_cast<int>(g.width) + g.rightSpacing;
}

struct FontCase {
    const char* name;
    sFont const* font;
    unsigned first;
    unsigned last;
};

const FontCase kFonts[] = {
    {"Font5x8Font", &Font5x8Font, 26, 127},      {"Font3x5Font", &Font3x5Font, 25, 139},
    {"Font4x5Font", &Font4x5Font, 0, 127},       {"Font3x7Font", &Font3x7Font, 26, 127},
    {"Font7x13Font", &Font7x13Font, 26, 126},    {"Arial10ptFont", &Arial10ptFont, 32, 126},
    {"arialBold10ptFont", &arialBold10ptFont, 32, 126}, {"arialBlack20ptFont", &arialBlack20ptFont, 32, 126},
    {"BitMapsFont", &BitMapsFont, 0, 255},
};

TEST(Fonts, CodeRanges)
{
    for (auto const& f : kFonts) {
        EXPECT_EQ(f.first, f.font->first) << f.name;
        EXPECT_EQ(f.last - f.first + 1, f.font->count) << f.name;
        for (unsigned i = 0; i < f.font->count; ++i) {
            sGlyph const& g = f.font->glyphs[i];
            EXPECT_EQ(g.width * g.height == 0, g.bits == nullptr) << f.name << " code " << f.first + i;
        }
    }
}

TEST(Fonts, AdvancesTheScreensRelyOn)
{
    struct Case {
        sFont const* font;
        const char* chars;
        int advance;
    } cases[] = {
        {&Font5x8Font, "0123456789ABCDEFGHJKLMNOPQRSTUVWXYZabcdefghjkmnopqrstuvwxyz", 6},
        {&Font5x8Font, " ", 3},       {&Font5x8Font, "I", 4},   {&Font5x8Font, "il", 5},
        {&Font5x8Font, ".,", 6},      {&Font3x5Font, "0123456789", 4},
        {&Font3x5Font, " ", 2},       {&Font4x5Font, "0123456789", 4},
        {&Font4x5Font, "A", 5},       {&Font4x5Font, " ", 2},   {&Font3x7Font, "0123456789", 4},
        {&Font3x7Font, " ", 3},       {&Font7x13Font, "023456789", 8},
        {&Font7x13Font, "1", 5},      {&Font7x13Font, "A", 8},  {&Font7x13Font, " ", 3},
        {&Arial10ptFont, "0123456789", 7},     {&Arial10ptFont, " ", 3},
        {&arialBold10ptFont, "0123456789", 7}, {&arialBold10ptFont, " ", 3},
        {&arialBlack20ptFont, "0123456789", 18}, {&arialBlack20ptFont, " ", 9},
    };
    for (auto const& c : cases)
        for (const char* p = c.chars; *p; ++p)
            EXPECT_EQ(c.advance, Advance(*c.font, *p)) << "'" << *p << "'";

    for (char c = 'A'; c <= 'Z'; ++c) {
        EXPECT_GE(Advance(Font3x5Font, c), 4) << c;
        EXPECT_LE(Advance(Font3x5Font, c), 6) << c;
    }
}

TEST(Fonts, RowHeights)
{
    struct Case {
        sFont const* font;
        unsigned low;
        unsigned high;
        unsigned from;
        unsigned to;
    } cases[] = {
        {&Font5x8Font, 8, 8, 32, 126},   {&Font3x5Font, 5, 7, 32, 126},   {&Font4x5Font, 5, 7, 32, 126},
        {&Font3x7Font, 8, 9, 32, 126},   {&Font7x13Font, 13, 13, 32, 126}, {&Arial10ptFont, 1, 15, 32, 126},
        {&arialBold10ptFont, 1, 15, 32, 126}, {&arialBlack20ptFont, 1, 36, 32, 126},
        {&Font3x5Font, 7, 7, 128, 139},
    };
    for (auto const& c : cases)
        for (unsigned code = c.from; code <= c.to; ++code) {
            sGlyph const& g = display::GlyphOf(*c.font, static_cast<char>(code));
            EXPECT_GE(g.height, c.low) << code;
            EXPECT_LE(g.height, c.high) << code;
        }
}

TEST(Fonts, EmptyAndSymbolCodes)
{
    for (unsigned code = 27; code <= 30; ++code) {
        EXPECT_EQ(0u, display::GlyphOf(Font3x5Font, static_cast<char>(code)).width);
        EXPECT_EQ(0u, display::GlyphOf(Font4x5Font, static_cast<char>(code)).width);
    }
    for (unsigned code = 28; code <= 30; ++code)
        EXPECT_EQ(0u, display::GlyphOf(Font7x13Font, static_cast<char>(code)).width);
    for (unsigned code = 0; code <= 21; ++code)
        EXPECT_EQ(0u, display::GlyphOf(Font4x5Font, static_cast<char>(code)).width);
    for (sFont const* f : {&Font5x8Font, &Font3x7Font}) {
        EXPECT_EQ(1u, display::GlyphOf(*f, 26).width);
        for (unsigned code = 27; code <= 31; ++code) {
            EXPECT_EQ(5u, display::GlyphOf(*f, static_cast<char>(code)).width);
            EXPECT_EQ(7u, display::GlyphOf(*f, static_cast<char>(code)).height);
        }
        EXPECT_EQ(5u, display::GlyphOf(*f, 127).width);
    }
    for (unsigned code = 128; code <= 139; ++code) {
        sGlyph const& g = display::GlyphOf(Font3x5Font, static_cast<char>(code));
        EXPECT_GE(g.width, 3u);
        EXPECT_LE(g.width, 9u);
    }
}

TEST(Fonts, LookupFallsBackToTheInvalidGlyph)
{
    EXPECT_EQ(&display::_invalidChar, &display::GlyphOf(Font5x8Font, static_cast<char>(128)));
    for (int code = 0; code < 26; ++code)
        EXPECT_EQ(&display::_invalidChar, &display::GlyphOf(Font5x8Font, static_cast<char>(code)));
    EXPECT_NE(&display::_invalidChar, &display::GlyphOf(Font5x8Font, 26));
    EXPECT_EQ(5u, display::_invalidChar.width);
    EXPECT_EQ(7u, display::_invalidChar.height);
    EXPECT_EQ(1, display::_invalidChar.leftSpacing);
    EXPECT_EQ(1, display::_invalidChar.rightSpacing);
}

TEST(Fonts, PackingIsOneBitStreamWithoutRowPadding)
{
    // A 5 x 7 glyph: pixel 34 (the last) is bit 7 - 34 % 8 = 5 of byte 4.
    const unsigned char bits[5] = {0, 0, 0, 0, 0x20};
    EXPECT_TRUE(PackedBit(bits, 5, 4, 6));
    EXPECT_FALSE(PackedBit(bits, 5, 3, 6));
    // The first pixel is the top bit of the first byte; row 1 starts at bit 5 of byte 0.
    const unsigned char first[2] = {0x84, 0};
    EXPECT_TRUE(PackedBit(first, 5, 0, 0));
    EXPECT_TRUE(PackedBit(first, 5, 0, 1));
    EXPECT_FALSE(PackedBit(first, 5, 1, 0));
}

TEST(Fonts, ImageSetSizes)
{
    int nonEmpty = 0;
    for (unsigned i = 0; i < BitMapsFont.count; ++i) {
        sGlyph const& g = BitMapsFont.glyphs[i];
        if (g.width * g.height != 0)
            ++nonEmpty;
        EXPECT_EQ(0, g.leftSpacing);
        EXPECT_EQ(0, g.rightSpacing);
        EXPECT_LE(g.height, 64u);
    }
    EXPECT_EQ(116, nonEmpty);
    struct Case {
        unsigned index, width, height;
    } cases[] = {{0, 128, 64},  {4, 128, 64}, {8, 7, 5},     {9, 7, 5},     {10, 123, 1}, {38, 102, 5},
                 {80, 128, 64}, {87, 128, 64}, {88, 0, 0},   {92, 0, 0},    {93, 9, 5},   {120, 43, 41},
                 {121, 0, 0},   {255, 0, 0}};
    for (auto const& c : cases) {
        EXPECT_EQ(c.width, BitMapsFont.glyphs[c.index].width) << c.index;
        EXPECT_EQ(c.height, BitMapsFont.glyphs[c.index].height) << c.index;
    }
}

// One sheet per font: every character drawn, so a person can look the glyphs over and
// any change to them shows.
TEST(Fonts, SampleSheets)
{
    struct Sheet {
        const char* file;
        sFont const* font;
        const char* lines[8];
    } sheets[] = {
        {"font5x8.txt", &Font5x8Font, {"ABCDEFGHIJKLMNOPQRSTU", "VWXYZ 0123456789", "abcdefghijklmnopqrstu",
                                       "vwxyz !\"#$%&'()*+,-./", ":;<=>?@[\\]^_`{|}~", "\x1a\x1b\x1c\x1d\x1e\x1f\x7f\x80", nullptr}},
        {"font3x5.txt", &Font3x5Font, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789 abcdefghijklmnopqrstuvwxyz",
                                       "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                                       "\x19\x1a\x1f\x7f\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b", nullptr}},
        {"font4x5.txt", &Font4x5Font, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789 abcdefghijklm",
                                       "!\"#$%&'()*+,-./:;<=>?@[\\]^", "\x16\x17\x18\x19\x1a\x1f\x7f", nullptr}},
        {"font3x7.txt", &Font3x7Font, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789 abcdefghijklm",
                                       "!\"#$%&'()*+,-./:;<=>?@[\\]^", "\x1a\x1b\x1c\x1d\x1e\x1f\x7f", nullptr}},
        {"font7x13.txt", &Font7x13Font, {"ABCDEFGHIJKLMNOP", "QRSTUVWXYZ 01234", "56789 abcdefghij",
                                         "klmnopqrstuvwxyz", nullptr}},
        {"arial10pt.txt", &Arial10ptFont, {"ABCDEFGHIJKLMNOPQR", "STUVWXYZ 012345678", "9 abcdefghijklmnopq",
                                           "rstuvwxyz !?.,:;()", nullptr}},
        {"arialBold10pt.txt", &arialBold10ptFont, {"ABCDEFGHIJKLMNOPQ", "RSTUVWXYZ 01234567", "89 abcdefghijklmn",
                                                   "opqrstuvwxyz !?.,", nullptr}},
        {"arialBlack20pt.txt", &arialBlack20ptFont, {"ABCDEFG", "0123456", nullptr}},
    };
    for (auto const& sheet : sheets) {
        gfxtest::TestFrame frame;
        window w(frame, rectangle(0, 0, 127, 63), false);
        w.SetFont(*sheet.font);
        unsigned y = 0;
        for (const char* const* line = sheet.lines; *line; ++line) {
            unsigned width = 0, height = 0;
            w.MeasureString(width, height, *line);
            w.PutString(0, y, *line);
            y += height + 1;
        }
        gfxtest::ExpectGolden(sheet.file, gfxtest::FrameText(frame));
    }
}

TEST(Fonts, ImageSetSheet)
{
    gfxtest::TestFrame frame;
    window w(frame, rectangle(0, 0, 127, 63), false);
    unsigned x = 0;
    for (unsigned index : {8u, 9u, 13u, 14u, 22u, 24u, 39u, 41u, 42u, 53u, 57u, 114u, 115u}) {
        w.DrawMonoBmp(x, 0, BitMapsFont, index);
        x += BitMapsFont.glyphs[index].width + 2;
    }
    w.DrawMonoBmp(0, 26, BitMapsFont, 17);
    w.DrawMonoBmp(32, 26, BitMapsFont, 18);
    w.DrawMonoBmp(64, 26, BitMapsFont, 112);
    gfxtest::ExpectGolden("imageset.txt", gfxtest::FrameText(frame));
}

}
