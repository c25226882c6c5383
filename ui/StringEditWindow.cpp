#include "ui/StringEditWindow.h"

#include "gfx/Fonts.h"
#include "ui/PanelText.h"

#include <cstring>

const char StringEditWindow::_legalCharacters[] =
    " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_()";
const int StringEditWindow::_numLegalCharacters = sizeof(_legalCharacters) - 1;

StringEditWindow::StringEditWindow(display_i& display)
    : window(display, rectangle(0, 0, 127, 63), false)
    , _editBox(this, 0, 10, _textBuffer, kCells + 1)
    , _padding(kCells, ' ')
    , _acceptString("Next")
{
    std::memset(_textBuffer, 0, sizeof _textBuffer);
    _editBox.SetText(_padding.c_str());
    _editBox.SetCursorPos(0);
}

StringEditWindow::~StringEditWindow() {}

void StringEditWindow::SetString(std::string const& text)
{
    _editBox.SetText((text + _padding).c_str());
    _editBox.SetCursorPos(0);
}

std::string StringEditWindow::GetString()
{
    std::string text(_editBox.GetText());
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void StringEditWindow::BumpCursorPos(int step)
{
    int p = _editBox.GetCursorPos();
    if (p < 0)
        p = kCells;
    p += step;
    if (p < 0)
        _editBox.SetCursorPos(0);
    else if (p >= kCells)
        _editBox.SetCursorPos(-1);
    else
        _editBox.SetCursorPos(p);
}

void StringEditWindow::BumpCurrentChar(int step)
{
    const char c = _editBox.GetCursorChar();
    const char* found = static_cast<const char*>(std::memchr(_legalCharacters, c, _numLegalCharacters));
    const int i = found ? static_cast<int>(found - _legalCharacters) : _numLegalCharacters;
    int j = i + step;
    if (j < 0)
        j = _numLegalCharacters - 1;
    else if (j >= _numLegalCharacters)
        j = 0;
    _editBox.SetCursorChar(_legalCharacters[j]);
}

bool StringEditWindow::CursorCharFixed() const
{
    return (static_cast<unsigned char>(_editBox.GetCursorChar()) & 0x80) != 0;
}

void StringEditWindow::ClearCurrentChar()
{
    if (!CursorCharFixed())
        _editBox.SetCursorChar(_legalCharacters[0]);
}

void StringEditWindow::DeleteCurrentChar()
{
    if (!CursorCharFixed())
        _editBox.DeleteCursorChar();
}

void StringEditWindow::ClearToEnd()
{
    if (!CursorCharFixed())
        _editBox.ClearFromCursor();
}

void StringEditWindow::OnPaint()
{
    ui::BeginPaint(*this);
    PutString(0, 0, _title.c_str(), JustifyLeft, 0);
    _editBox.Draw();
    ui::DrawAcceptAndInstructions(*this, _acceptString, _editBox.GetCursorPos() < 0, _instructions1, _instructions2);
    InvalidateAndFlush();
}
