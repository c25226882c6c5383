#include "gfx/EditBox.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

TEST(EditBox, SetTextIsBounded)
{
    char buffer[6];
    std::memset(buffer, 'x', sizeof buffer);
    gfxtest::TestFrame f;
    window w(f, rectangle(0, 0, 127, 63), false);
    cEditBox box(&w, 0, 0, buffer, sizeof buffer);
    box.SetText("0123456789");
    EXPECT_STREQ("01234", box.GetText());
    box.SetText("ab");
    EXPECT_STREQ("ab", buffer);
    EXPECT_EQ('\0', buffer[4]);   // the rest is filled with NUL bytes
}

TEST(EditBox, Editing)
{
    struct Case {
        const char* start;
        int cursor;
        std::function<void(cEditBox&)> action;
        const char* expected;
    } cases[] = {
        {"ABCDE", 1, [](cEditBox& b) { b.InsertCursorChar('X'); }, "AXBCD"},
        {"ABCDE", 4, [](cEditBox& b) { b.InsertCursorChar('X'); }, "ABCDX"},
        {"ABCDE", 1, [](cEditBox& b) { b.DeleteCursorChar(); }, "ACDE "},
        {"ABCDE", 4, [](cEditBox& b) { b.DeleteCursorChar(); }, "ABCD "},
        {"ABCDE", 2, [](cEditBox& b) { b.SetCursorChar('z'); }, "ABzDE"},
        {"ABCDE", 2, [](cEditBox& b) { b.ClearFromCursor(); }, "AB     "},
        {"ABCDE", -1, [](cEditBox& b) { b.InsertCursorChar('X'); }, "ABCDE"},
        {"ABCDE", -1, [](cEditBox& b) { b.DeleteCursorChar(); }, "ABCDE"},
        {"ABCDE", -1, [](cEditBox& b) { b.SetCursorChar('X'); }, "ABCDE"},
        {"ABCDE", -1, [](cEditBox& b) { b.ClearFromCursor(); }, "ABCDE"},
    };
    for (auto const& c : cases) {
        char buffer[8];
        gfxtest::TestFrame f;
        window w(f, rectangle(0, 0, 127, 63), false);
        cEditBox box(&w, 0, 0, buffer, sizeof buffer);
        box.SetText(c.start);
        box.SetCursorPos(c.cursor);
        c.action(box);
        EXPECT_STREQ(c.expected, buffer) << c.start << " at " << c.cursor;
        EXPECT_EQ('\0', buffer[7]);
    }
}

TEST(EditBox, CursorPosition)
{
    char buffer[8];
    gfxtest::TestFrame f;
    window w(f, rectangle(0, 0, 127, 63), false);
    cEditBox box(&w, 0, 0, buffer, sizeof buffer);
    box.SetText("ABCDE");
    EXPECT_EQ(' ', box.GetCursorChar());
    box.SetCursorPos(10);
    EXPECT_EQ(4, box.GetCursorPos());
    EXPECT_EQ('E', box.GetCursorChar());
    box.SetCursorPos(2);
    EXPECT_EQ('C', box.GetCursorChar());
    box.SetCursorPos(-3);
    EXPECT_EQ(-1, box.GetCursorPos());
    box.SetText("");
    box.SetCursorPos(0);
    EXPECT_EQ(-1, box.GetCursorPos());
}

class EditBoxDraw : public ::testing::Test {
protected:
    EditBoxDraw() : w(f, rectangle(0, 0, 127, 63), false)
    {
        w.background = 1;
        w.foreground = 0;
        w.Clear();
        w.SetFont(Font5x8Font);
    }
    gfxtest::TestFrame f;
    window w;
    char buffer[32] = {};
};

TEST_F(EditBoxDraw, ShorterTextClearsWhatTheLongerOneUsed)
{
    cEditBox box(&w, 4, 4, buffer, sizeof buffer);
    box.SetText("HELLO WORLD");
    box.Draw();
    EXPECT_EQ(rectangle(4, 4, 4 + 63 - 1, 11), box.LastDrawn());   // ten characters of 6 and a space of 3
    EXPECT_FALSE(f.GetPixel(61, 5));   // the D's left stroke
    box.SetText("HI");
    box.Draw();
    EXPECT_EQ(rectangle(4, 4, 4 + 10 - 1, 11), box.LastDrawn());
    for (int y = 0; y < 64; ++y)
        for (int x = 14; x < 128; ++x)
            ASSERT_TRUE(f.GetPixel(x, y)) << x << "," << y;
}

TEST_F(EditBoxDraw, CursorBlockIsClippedAtTheEdge)
{
    cEditBox box(&w, 0, 0, buffer, sizeof buffer);
    box.SetText("AB");
    box.SetCursorPos(0);
    box.Draw();
    // The block covers the A's cell (6 wide with its spacing, 8 high) and one more
    // column on the left and row above and below: columns -1..5, rows -1..8, clipped
    // to the window. The A shows in the background colour on it.
    EXPECT_FALSE(f.GetPixel(0, 0));    // A row 0 is .###. : column 0 is block
    EXPECT_TRUE(f.GetPixel(1, 0));     // A's own pixel, inverse
    EXPECT_FALSE(f.GetPixel(5, 0));
    EXPECT_FALSE(f.GetPixel(0, 8));    // block bottom row
    EXPECT_TRUE(f.GetPixel(0, 9));
    EXPECT_TRUE(f.GetPixel(10, 0));    // the B after it is in the normal colours (its row 0 is ####.)
    EXPECT_TRUE(f.GuardsIntact());
}

TEST_F(EditBoxDraw, Golden)
{
    cEditBox plain(&w, 2, 2, buffer, sizeof buffer);
    plain.SetText("Name: Stage left");
    plain.Draw();

    char second[64] = {};
    cEditBox cursor(&w, 2, 14, second, sizeof second);
    cursor.SetText("abcdefghijklmnopqrstuvwxyz0123456789");
    cursor.SetCursorPos(20);
    cursor.Draw();

    char third[16] = {};
    cEditBox end(&w, 60, 30, third, sizeof third);
    end.SetText("10.0.0.1");
    end.SetCursorPos(7);
    end.Draw();
    gfxtest::ExpectGolden("editbox.txt", gfxtest::FrameText(f));
}

}
