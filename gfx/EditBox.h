#pragma once
// A one-line overtype editor of a caller's fixed-size text buffer, drawn in a window.
// The cursor shows as the character under it in inverse video; a text wider than the
// room to the right of its position is shown around the cursor with markers where
// text was left out.
#include "gfx/Window.h"

class cEditBox {
public:
    cEditBox(window* owner, unsigned x, unsigned y, char* buffer, int bufferSize);
    virtual ~cEditBox() {}

    char* GetText() const { return buffer_; }
    // Copies at most bufferSize - 1 characters and always terminates the buffer.
    void SetText(char const* text);
    // A position past the text puts the cursor on its last character; a negative one
    // (or an empty text) removes the cursor.
    void SetCursorPos(int position);
    int GetCursorPos() const { return cursor_; }
    char GetCursorChar() const;
    void SetCursorChar(char c);
    // Inserts at the cursor; the text keeps its length (its last character is lost).
    void InsertCursorChar(char c);
    // Deletes at the cursor; the text keeps its length (a space comes in at the end).
    void DeleteCursorChar();
    // Spaces from the cursor to the byte before the buffer's last.
    void ClearFromCursor();
    // Draws into the owner window (draw buffer only); the caller flushes.
    void Draw();

    rectangle const& LastDrawn() const { return lastDrawn; }

private:
    int Length() const;

    window* owner_;
    unsigned x_;
    unsigned y_;
    char* buffer_;
    int bufferSize;
    int cursor_;
    rectangle lastDrawn;
};
