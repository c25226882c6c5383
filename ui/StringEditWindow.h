#pragma once
// A full-screen window for entering a text of up to 15 characters with few buttons: a
// cursor moves along 15 character cells and steps the character under it through a
// fixed set; moving past the last cell selects the accept label at the line's right end.
// A character with its high bit set is fixed: clearing and deleting leave it alone.
#include "gfx/EditBox.h"
#include "gfx/Window.h"

#include <string>

class display_i;

class StringEditWindow : public window {
public:
    static constexpr int kCells = 15;

    explicit StringEditWindow(display_i& display);
    ~StringEditWindow() override;

    void SetString(std::string const& text);
    // The text without its trailing spaces.
    std::string GetString();
    // 0 to 14, or -1 while the accept label is selected.
    int GetCursorPos() const { return _editBox.GetCursorPos(); }
    void SetCursorPos(int position) { _editBox.SetCursorPos(position); }
    void BumpCursorPos(int step);
    void BumpCurrentChar(int step);
    void ClearCurrentChar();
    void DeleteCurrentChar();
    void ClearToEnd();
    void SetAcceptString(std::string const& text) { _acceptString = text; }
    void SetInstructions1String(std::string const& text) { _instructions1 = text; }
    void SetInstructions2String(std::string const& text) { _instructions2 = text; }
    void OnPaint() override;

    static const char _legalCharacters[];
    static const int _numLegalCharacters;

private:
    bool CursorCharFixed() const;

    cEditBox _editBox;

public:
    std::string _title;

private:
    std::string _padding;
    std::string _instructions1;
    std::string _instructions2;
    std::string _acceptString;
    char _textBuffer[kCells + 1];
};
