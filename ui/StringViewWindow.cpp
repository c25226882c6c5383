#include "ui/StringViewWindow.h"

#include "gfx/Fonts.h"
#include "ui/PanelText.h"

#include <cctype>

void VerticalScrollBar::Init(window* target, unsigned itemCount, unsigned visibleItems, unsigned char top,
                             unsigned char itemHeight, unsigned extra)
{
    _window = target;
    _visibleItems = visibleItems;
    _top = top;
    _pageCount = visibleItems < itemCount ? itemCount + 1 - visibleItems : 1;
    _length = visibleItems * (itemHeight + 1u) + extra - 2;
    if (visibleItems == 1)
        _thumbLength = 1.0f;
    else if (visibleItems < itemCount)
        _thumbLength = static_cast<float>(visibleItems * (_length - 10)) / static_cast<float>(itemCount);
    else
        _thumbLength = static_cast<float>(_length - 10);
    if (!(_thumbLength > 1.0f))
        _thumbLength = 1.0f;
}

void VerticalScrollBar::SetPageIndex(unsigned page)
{
    if (page >= _pageCount)
        page = _pageCount - 1;
    if (_pageCount > 1)
        _thumbOffset = static_cast<std::uint32_t>((static_cast<float>(_length - 10) - _thumbLength) *
                                                  static_cast<float>(page) / static_cast<float>(_pageCount - 1));
    else
        _thumbOffset = 0;
}

void VerticalScrollBar::Draw()
{
    if (!_window)
        return;
    const unsigned long savedForeground = _window->foreground;
    const unsigned long savedBackground = _window->background;
    _window->foreground = 0;
    _window->background = 1;
    const int top = static_cast<int>(_top);
    _window->Fill(rectangle(0, top, 6, top + static_cast<int>(_length)));
    _window->foreground = 1;
    _window->background = 0;
    const unsigned y0 = _thumbOffset + _top + 5;
    const unsigned y1 = static_cast<unsigned>(static_cast<float>(y0) + _thumbLength - 1.0f);
    _window->Fill(rectangle(1, static_cast<int>(y0), 5, static_cast<int>(y1)));
    _window->DrawMonoBmp(0, _top, BitMapsFont, 8);
    _window->DrawMonoBmp(0, _top + _length - 5, BitMapsFont, 9);
    _window->foreground = savedForeground;
    _window->background = savedBackground;
    _window->Invalidate();
}

StringViewWindow::StringViewWindow(display_i& display, std::vector<std::string>* strings, unsigned maxStrings,
                                   unsigned linesPerPage)
    : StringViewWindow(display, strings, maxStrings, linesPerPage, rectangle(0, 0, 127, 63))
{
}

StringViewWindow::StringViewWindow(display_i& display, std::vector<std::string>* strings, unsigned maxStrings,
                                   unsigned linesPerPage, rectangle area)
    : window(display, area, false)
    , _strings(strings)
    , _maxStrings(maxStrings)
    , _linesPerPage(linesPerPage)
{
    _scrollBar.Init(this, linesPerPage, linesPerPage, 8, 7, 0);
}

StringViewWindow::~StringViewWindow() {}

void StringViewWindow::AddString(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A list built without room keeps nothing.
    if (_maxStrings == 0)
        return;
    if (_strings->size() >= _maxStrings)
        _strings->erase(_strings->begin(), _strings->begin() + (_strings->size() - _maxStrings + 1));
    _strings->push_back(text);
    _scrollBar.Init(this, Count(), _linesPerPage, 8, 7, 0);
}

unsigned StringViewWindow::LinesInString(std::string text)
{
    const std::string trimmed = ui::TrimmedText(text);
    return static_cast<unsigned>(
        ui::WrapText(*this, trimmed, ui::kWrapLimit, [this](std::size_t n) { return n < _linesPerPage; }).size());
}

unsigned StringViewWindow::LinesAboveSelection()
{
    unsigned lines = 0;
    for (unsigned row = _topIndex; static_cast<int>(row) < _selectedIndex && row < Count(); ++row)
        lines += LinesInString(Row(row));
    return lines;
}

void StringViewWindow::BumpSelection(int step)
{
    _selectedIndex += step;
    if (_strings->empty() || static_cast<unsigned>(_selectedIndex) >= Count()) {
        _selectedIndex = 0;
        _topIndex = 0;
    }
    unsigned lines = LinesAboveSelection();
    while (_topIndex <= Count() && lines >= _linesPerPage) {
        ++_topIndex;
        lines = LinesAboveSelection();
    }
}

void StringViewWindow::SetSelectedIndex(int row)
{
    if (row >= 0 && static_cast<unsigned>(row) < _maxStrings) {
        _selectedIndex = row;
        _topIndex = static_cast<unsigned>(row);
    } else {
        _topIndex = static_cast<unsigned>(_selectedIndex);
    }
}

std::string StringViewWindow::GetSelectedString() const
{
    const unsigned count = static_cast<unsigned>(_strings->size());
    if (_selectedIndex < 0 || static_cast<unsigned>(_selectedIndex) >= count)
        return std::string();
    return (*_strings)[count - 1 - static_cast<unsigned>(_selectedIndex)];
}

void StringViewWindow::PrintLine(unsigned& y, std::string& text, unsigned& lineCount, unsigned lineHeight,
                                 unsigned row)
{
    if (static_cast<int>(row) == _selectedIndex) {
        background = 1;
        foreground = 0;
        Fill(rectangle(8, static_cast<int>(y), 127, static_cast<int>(y + lineHeight) - 1));
        background = 0;
        foreground = 1;
    }
    PutString(10, y, text.c_str(), JustifyLeft, 0);
    ++lineCount;
    y += lineHeight + 1;
}

void StringViewWindow::OnPaint()
{
    ui::BeginPaint(*this);
    unsigned titleWidth = 0, titleHeight = 0;
    MeasureString(titleWidth, titleHeight, _title.c_str());
    PutString(0, 0, _title.c_str(), JustifyLeft, 0);
    unsigned y = titleHeight;
    _scrollBar.SetPageIndex(_topIndex);
    _scrollBar.Draw();
    SetFont(Font3x5Font);

    if (_linesPerPage == 0 || _strings->empty() || _topIndex >= Count())
        return;
    unsigned lines = 0;
    for (unsigned row = _topIndex; row < Count(); ++row) {
        std::string& entry = Row(row);
        entry = ui::TrimmedText(entry);
        unsigned w = 0, h = 0;
        MeasureString(w, h, entry.c_str());
        const unsigned before = lines;
        std::vector<std::string> parts =
            ui::WrapText(*this, entry, ui::kWrapLimit,
                         [this, before](std::size_t n) { return before + n < _linesPerPage; });
        for (std::string& part : parts)
            PrintLine(y, part, lines, h, row);
        if (static_cast<int>(row) == _selectedIndex) {
            foreground = 0;
            background = 1;
        }
        if (lines >= _linesPerPage)
            break;
    }
}
