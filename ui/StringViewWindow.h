#pragma once
// A window of the front-panel LCD that lists a caller's strings under a one-line title,
// newest first, one entry selected in inverse video, with a scroll bar at its left edge.
// Row i is element (count - 1 - i) of the vector: row 0 is the newest entry.
#include "gfx/Window.h"

#include <cstdint>
#include <string>
#include <vector>

class display_i;

// A scroll track with an up arrow, a down arrow and a thumb, seven pixels wide at the
// left edge of a window. Init must run before Draw; until then the bar draws nothing.
class VerticalScrollBar {
public:
    VerticalScrollBar() {}
    ~VerticalScrollBar() {}

    void Init(window* target, unsigned itemCount, unsigned visibleItems, unsigned char top,
              unsigned char itemHeight, unsigned extra);
    // Places the thumb for the first shown item (limited to the last position).
    void SetPageIndex(unsigned page);
    void Draw();

    unsigned PageCount() const { return _pageCount; }
    unsigned ThumbOffset() const { return _thumbOffset; }
    float ThumbLength() const { return _thumbLength; }
    unsigned Length() const { return _length; }

private:
    std::uint32_t _visibleItems = 0;
    std::uint32_t _pageCount = 1;
    float _thumbLength = 1.0f;
    std::uint32_t _thumbOffset = 0;
    std::uint32_t _top = 0;
    std::uint32_t _length = 0;
    window* _window = nullptr;
};

class StringViewWindow : public window {
public:
    StringViewWindow(display_i& display, std::vector<std::string>* strings, unsigned maxStrings,
                     unsigned linesPerPage);
    StringViewWindow(display_i& display, std::vector<std::string>* strings, unsigned maxStrings,
                     unsigned linesPerPage, rectangle area);
    ~StringViewWindow() override;

    // Appends an entry in capital letters; the oldest goes when the list is full.
    void AddString(std::string text);
    // The lines an entry takes when drawn, in the window's current font.
    unsigned LinesInString(std::string text);
    // Moves the selection by `step` rows (past either end back to row 0) and pages so
    // that the selected entry starts on the visible page.
    void BumpSelection(int step);
    int GetSelectedIndex() const { return _selectedIndex; }
    void SetSelectedIndex(int row);
    std::string GetSelectedString() const;
    void PrintLine(unsigned& y, std::string& text, unsigned& lineCount, unsigned lineHeight, unsigned row);
    void OnPaint() override;

    unsigned TopIndex() const { return _topIndex; }
    VerticalScrollBar const& ScrollBar() const { return _scrollBar; }

    std::string _title;

private:
    unsigned Count() const { return static_cast<unsigned>(_strings->size()); }
    std::string& Row(unsigned row) { return (*_strings)[Count() - 1 - row]; }
    // The lines of the rows from _topIndex up to, not including, _selectedIndex.
    unsigned LinesAboveSelection();

    std::vector<std::string>* _strings;
    std::uint32_t _maxStrings;
    std::int32_t _selectedIndex = 0;
    std::uint32_t _topIndex = 0;
    std::uint32_t _linesPerPage;
    VerticalScrollBar _scrollBar;
};
