#include "gfx/Window.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const char M = window::kShortenMarker;

// In the 5x8 font most characters are 6 wide and the marker (not in the font) is the
// 7-wide invalid glyph.
class TextFit : public ::testing::Test {
protected:
    TextFit() : w(frame, rectangle(0, 0, 127, 63), false) { w.SetFont(Font5x8Font); }

    unsigned Width(std::string const& s)
    {
        unsigned width = 0, height = 0;
        if (!s.empty())
            w.MeasureString(width, height, s.c_str(), static_cast<unsigned>(s.size()));
        return width;
    }

    gfxtest::TestFrame frame;
    window w;
};

TEST_F(TextFit, TextThatFitsComesBackUnchanged)
{
    for (int mode = 0; mode <= 4; ++mode) {
        auto r = w.TextShorten(static_cast<window::ShortenMode>(mode), "ABCDE", 2, 30);
        EXPECT_EQ("ABCDE", r.text);
        EXPECT_EQ(0u, r.markerAtStart + r.markerInMiddle + r.markerAtEnd);
        EXPECT_EQ(mode == 3 ? 2u : 0u, r.cursorIndex) << mode;
    }
    auto unlimited = w.TextShorten(window::ShortenTail, std::string(100, 'X'), 0, 0);
    EXPECT_EQ(100u, unlimited.text.size());
    auto none = w.TextShorten(window::ShortenNone, std::string(100, 'X'), 0, 10);
    EXPECT_EQ(100u, none.text.size());
}

TEST_F(TextFit, Tail)
{
    auto r = w.TextShorten(window::ShortenTail, "ABCDEFGHIJ", 0, 40);
    EXPECT_EQ(std::string("ABCDE") + M, r.text);   // 5 x 6 + 7 = 37
    EXPECT_EQ(1u, r.markerAtEnd);
    EXPECT_EQ(0u, r.markerAtStart);
    EXPECT_LE(Width(r.text), 40u);

    // From a start position: the rest fits behind a leading marker.
    auto from = w.TextShorten(window::ShortenTail, "ABCDEFGHIJ", 6, 40);
    EXPECT_EQ(std::string(1, M) + "GHIJ", from.text);
    EXPECT_EQ(1u, from.markerAtStart);
    EXPECT_EQ(0u, from.markerAtEnd);

    auto both = w.TextShorten(window::ShortenTail, "ABCDEFGHIJ", 2, 40);
    EXPECT_EQ(std::string(1, M) + "CDEF" + M, both.text);
    EXPECT_EQ(1u, both.markerAtStart);
    EXPECT_EQ(1u, both.markerAtEnd);
}

TEST_F(TextFit, Middle)
{
    auto r = w.TextShorten(window::ShortenMiddle, "ABCDEFGHIJ", 7, 45);
    EXPECT_EQ(std::string("ABC") + M + "HIJ", r.text);
    EXPECT_EQ(1u, r.markerInMiddle);
    EXPECT_EQ(0u, r.cursorIndex);
    EXPECT_LE(Width(r.text), 45u);
}

TEST_F(TextFit, AroundCursor)
{
    const std::string text = "ABCDEFGHIJKLMNOP";
    auto start = w.TextShorten(window::ShortenAroundCursor, text, 0, 40);
    EXPECT_EQ(0u, start.markerAtStart);
    EXPECT_EQ(1u, start.markerAtEnd);
    EXPECT_EQ(0u, start.cursorIndex);
    EXPECT_EQ('A', start.text[start.cursorIndex]);

    auto last = w.TextShorten(window::ShortenAroundCursor, text, 15, 40);
    EXPECT_EQ(1u, last.markerAtStart);
    EXPECT_EQ(0u, last.markerAtEnd);
    EXPECT_EQ('P', last.text[last.cursorIndex]);
    EXPECT_EQ('P', last.text.back());

    auto middle = w.TextShorten(window::ShortenAroundCursor, text, 8, 40);
    EXPECT_EQ(1u, middle.markerAtStart);
    EXPECT_EQ(1u, middle.markerAtEnd);
    EXPECT_EQ('I', middle.text[middle.cursorIndex]);
    EXPECT_LE(Width(middle.text), 40u);
}

TEST_F(TextFit, NothingFitsOrBadPosition)
{
    auto r = w.TextShorten(window::ShortenTail, "ABCDEFGHIJ", 0, 3);
    EXPECT_EQ("ABCDEFGHIJ", r.text);
    EXPECT_EQ(0u, r.markerAtStart + r.markerInMiddle + r.markerAtEnd + r.cursorIndex);
    EXPECT_THROW(w.TextShorten(window::ShortenTail, "ABCDEFGHIJ", 11, 20), std::out_of_range);
    EXPECT_THROW(w.TextShorten(window::ShortenAroundCursor, "ABCDEFGHIJ", 12, 20), std::out_of_range);
}

TEST_F(TextFit, BreakIntoLines)
{
    const rectangle area(0, 0, 29, 10);   // 30 pixels: five 6-wide characters
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"AB\n\nCD", {"AB", "", "CD"}},
        {"AB\n", {"AB", ""}},
        {"  ABC  ", {"ABC"}},
        {" \tAB\r", {"AB"}},
        {"AB CD EF", {"AB CD", "EF"}},            // 6 + 3 + 6 = 27 fits, a third word does not
        {"AB ABCDEFGH CD", {"AB", "ABCDEFGH", "CD"}},
        {"ABCDEFGH", {"ABCDEFGH"}},
        {"A  B CCCC", {"A  B", "CCCC"}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.lines, w.BreakIntoLines(c.text, &Font5x8Font, area)) << c.text;

    w.SetFont(Font3x5Font);
    w.BreakIntoLines("X", &Font5x8Font, area);
    EXPECT_EQ(Font5x8Font.glyphs, w.GetFont().glyphs);
}

}
