// The panel's widgets: the string view window and its scroll bar, the slider and the
// two edit windows, driven by key sequences as the panel's buttons would.
#include "gfx/LcdDisplay.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/HorizontalSlider.h"
#include "ui/IpAddressEditWindow.h"
#include "ui/StringEditWindow.h"
#include "ui/StringViewWindow.h"

#include <gtest/gtest.h>

namespace {

display_i& Lcd()
{
    return *Display::getInstance();
}

bool Pixel(int x, int y)
{
    return Display::getInstance()->GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
}

class PanelStringView : public ::testing::Test {
protected:
    void SetUp() override { uitest::ClearLcd(); }

    void Add(int n)
    {
        for (int i = 0; i < n; ++i)
            view.AddString("event " + std::to_string(strings.size() + 1));
    }

    std::vector<std::string> strings;
    StringViewWindow view {Lcd(), &strings, 20, 6};
};

}

TEST_F(PanelStringView, AddsInCapitalsNewestFirstAndKeepsTheNewestTwenty)
{
    view.AddString("lower case");
    EXPECT_EQ(strings.back(), "LOWER CASE");
    EXPECT_EQ(view.GetSelectedString(), "LOWER CASE");
    Add(20);
    ASSERT_EQ(strings.size(), 20u);
    EXPECT_EQ(strings.front(), "EVENT 2");
    EXPECT_EQ(view.GetSelectedString(), "EVENT 21");
    EXPECT_EQ(view.ScrollBar().PageCount(), 15u);
}

TEST_F(PanelStringView, SelectionPagesAndWrapsToTheNewest)
{
    Add(7);
    view.OnPaint();
    for (int i = 0; i < 5; ++i)
        view.BumpSelection(1);
    EXPECT_EQ(view.GetSelectedIndex(), 5);
    EXPECT_EQ(view.TopIndex(), 0u);
    view.BumpSelection(1);
    EXPECT_EQ(view.GetSelectedIndex(), 6);
    EXPECT_EQ(view.TopIndex(), 1u);
    view.OnPaint();
    view.InvalidateAndFlush();
    uitest::ExpectLcd("stringview_paged.txt");

    view.BumpSelection(1);   // past the oldest
    EXPECT_EQ(view.GetSelectedIndex(), 0);
    EXPECT_EQ(view.TopIndex(), 0u);
    view.BumpSelection(-1);   // past the newest
    EXPECT_EQ(view.GetSelectedIndex(), 0);
    view.BumpSelection(3);
    view.SetSelectedIndex(-1);
    EXPECT_EQ(view.GetSelectedIndex(), 3);
    EXPECT_EQ(view.TopIndex(), 3u);
}

TEST_F(PanelStringView, LongEntriesWrapAndTrimOnPaint)
{
    const std::string longEntry = "  THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND RUNS AWAY FROM THE BIG BAD WOLF  ";
    EXPECT_EQ(view.LinesInString(longEntry), 1u);   // no font before the first paint
    strings.push_back(longEntry);
    view.AddString("short");
    view.BumpSelection(1);
    view.OnPaint();
    EXPECT_EQ(view.LinesInString(longEntry), 3u);
    EXPECT_EQ(strings.front(), "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND RUNS AWAY FROM THE BIG BAD WOLF");
    view.InvalidateAndFlush();
    uitest::ExpectLcd("stringview_wrapped.txt");
    // The three lines of the selected entry lie one text line apart (5 rows of the small
    // font and one between), each with the selection bar (pixels cleared).
    for (int y : {6, 12, 18})
        EXPECT_FALSE(Pixel(8, y)) << y;
    EXPECT_TRUE(Pixel(8, 24));
}

TEST(PanelScrollBar, ThumbFollowsThePage)
{
    struct Case {
        unsigned items, visible, page;
        float length;
        unsigned offset;
    } const cases[] = {
        {7, 6, 1, 6 * 36 / 7.0f, 5},   // 36 pixels between the arrows, two positions
        {3, 6, 0, 36.0f, 0},           // fewer items than rows: a full thumb at the top
        {10, 1, 0, 1.0f, 0},           // one visible item: a one-pixel thumb
        {20, 6, 99, 6 * 36 / 20.0f, 25},
    };
    for (Case const& c : cases) {
        window w(Lcd(), rectangle(0, 0, 127, 63), false);
        VerticalScrollBar bar;
        bar.Init(&w, c.items, c.visible, 8, 7, 0);
        bar.SetPageIndex(c.page);
        EXPECT_FLOAT_EQ(bar.ThumbLength(), c.length) << c.items << "/" << c.visible;
        EXPECT_EQ(bar.ThumbOffset(), c.offset) << c.items << "/" << c.visible;
    }
}

TEST(PanelSlider, BarFollowsTheLimitedValue)
{
    struct Case {
        float value;
        int lastBarColumn;   // 11: no bar
    } const cases[] = {{-5.0f, 11}, {0.0f, 11}, {0.004f, 11}, {50.0f, 63}, {100.0f, 115}, {250.0f, 115}};
    for (Case const& c : cases) {
        uitest::ClearLcd();
        window w(Lcd(), rectangle(0, 0, 127, 63), false);
        w.foreground = 1;
        w.background = 0;
        HorizontalSlider slider;
        slider.Draw();   // before Init: nothing
        EXPECT_FALSE(Pixel(10, 12));
        slider.Init(&w, rectangle(10, 12, 117, 19), 0.0f, 100.0f, c.value);
        slider.Draw();
        EXPECT_TRUE(Pixel(10, 12) && Pixel(117, 19)) << "frame";
        EXPECT_FALSE(Pixel(11, 13)) << "gap";
        for (int x = 12; x <= 115; ++x)
            EXPECT_EQ(Pixel(x, 15), x <= c.lastBarColumn) << c.value << " at " << x;
    }
}

TEST(PanelStringEdit, KeySequencesEditTheText)
{
    uitest::ClearLcd();
    StringEditWindow edit(Lcd());
    edit.SetString("twenty characters!!!");
    EXPECT_EQ(edit.GetString(), "twenty characte");
    edit.SetString("abc");
    EXPECT_EQ(edit.GetString(), "abc");

    // The character set wraps at both ends; characters outside it restart the set.
    struct Case {
        char start;
        int step;
        char result;
    } const cases[] = {{' ', -1, ')'}, {' ', 1, 'A'}, {')', 1, ' '}, {'9', 6, ' '}, {'.', 1, ' '}, {'.', -1, ')'}};
    for (Case const& c : cases) {
        edit.SetString(std::string(1, c.start) + "x");
        edit.BumpCurrentChar(c.step);
        EXPECT_EQ(edit.GetString()[0], c.result) << c.start << " " << c.step;
    }

    // Up, up, right, up: "BA"; to the accept label and back.
    edit.SetString("");
    edit.BumpCurrentChar(1);
    edit.BumpCurrentChar(1);
    edit.BumpCursorPos(1);
    edit.BumpCurrentChar(1);
    EXPECT_EQ(edit.GetString(), "BA");
    edit.BumpCursorPos(-5);
    EXPECT_EQ(edit.GetCursorPos(), 0);
    edit.BumpCursorPos(14);
    EXPECT_EQ(edit.GetCursorPos(), 14);
    edit.BumpCursorPos(1);
    edit.BumpCursorPos(1);
    EXPECT_EQ(edit.GetCursorPos(), -1);
    edit.BumpCurrentChar(1);
    edit.ClearCurrentChar();
    EXPECT_EQ(edit.GetString(), "BA");
    edit.BumpCursorPos(-1);
    EXPECT_EQ(edit.GetCursorPos(), 14);

    // Fixed characters survive clearing and deleting, not bumping.
    edit.SetString(std::string("\x81") + "Z");
    edit.ClearCurrentChar();
    edit.DeleteCurrentChar();
    edit.ClearToEnd();
    EXPECT_EQ(edit.GetString(), "\x81Z");
    edit.BumpCurrentChar(1);
    EXPECT_EQ(edit.GetString(), " Z");
    edit.DeleteCurrentChar();
    EXPECT_EQ(edit.GetString(), "Z");
    edit.SetString("    ");
    EXPECT_EQ(edit.GetString(), "");
}

TEST(PanelStringEdit, PaintsTitleLineLabelAndInstructions)
{
    uitest::ClearLcd();
    StringEditWindow edit(Lcd());
    edit._title = "Device Name";
    edit.SetString("Stage Left");
    edit.SetInstructions1String("Turn to change a character");
    edit.SetInstructions2String("Press to move on");
    edit.BumpCursorPos(2);
    edit.OnPaint();
    uitest::ExpectLcd("stringedit_cursor.txt");
    edit.BumpCursorPos(20);
    edit.SetAcceptString("Done");
    edit.OnPaint();
    uitest::ExpectLcd("stringedit_accept.txt");
}

TEST(PanelIpAddressEdit, KeySequencesEditTheAddress)
{
    IpAddressEditWindow edit(Lcd());
    edit.SetOctets({{250, 0, 255, 1}});
    edit.BumpCurrentOctetValue(10);   // 250 -> 4
    edit.BumpOctetPos(1);
    edit.BumpCurrentOctetValue(-1);   // 0 -> 255
    edit.BumpOctetPos(1);
    edit.BumpCurrentOctetValue(1);   // 255 -> 0
    edit.BumpOctetPos(5);
    EXPECT_EQ(edit.GetOctetPos(), 4);
    edit.BumpCurrentOctetValue(1);   // the accept label: nothing changes
    EXPECT_EQ(edit.GetOctetPos(), 4);
    EXPECT_EQ(edit.GetOctets(), (boost::array<unsigned char, 4u>{{4, 255, 0, 1}}));
    edit.BumpOctetPos(-9);
    EXPECT_EQ(edit.GetOctetPos(), 0);
    edit.SetOctetPos(7);
    EXPECT_EQ(edit.GetOctetPos(), 4);
    edit.SetOctetPos(-2);
    EXPECT_EQ(edit.GetOctetPos(), 0);
}

TEST(PanelIpAddressEdit, PaintsTheDottedAddress)
{
    uitest::ClearLcd();
    IpAddressEditWindow edit(Lcd());
    edit._title = "IP Address";
    edit.SetOctets({{10, 1, 20, 200}});
    edit.SetOctetPos(2);
    edit.SetInstructions1String("Turn to change the number");
    edit.OnPaint();
    uitest::ExpectLcd("ipedit_octet.txt");
    // The selected octet's block covers (34, 9) to (46, 17).
    EXPECT_FALSE(Pixel(34, 9) || Pixel(46, 17));
    EXPECT_TRUE(Pixel(33, 9) && Pixel(47, 9));
    edit.SetOctets({{0, 0, 0, 0}});
    edit.SetOctetPos(4);
    edit.OnPaint();
    uitest::ExpectLcd("ipedit_accept.txt");
}
