#include "gfx/EditBox.h"

#include <algorithm>
#include <cstring>
#include <string>

cEditBox::cEditBox(window* owner, unsigned x, unsigned y, char* buffer, int size)
    : owner_(owner)
    , x_(x)
    , y_(y)
    , buffer_(buffer)
    , bufferSize(size)
    , cursor_(-1)
    , lastDrawn(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y))
{
}

int cEditBox::Length() const
{
    // The buffer is always terminated within its size by the operations here; a buffer
    // changed behind the edit box is still read no further than its size.
    return static_cast<int>(strnlen(buffer_, static_cast<std::size_t>(bufferSize)));
}

void cEditBox::SetText(char const* text)
{
    if (bufferSize <= 0)
        return;
    std::strncpy(buffer_, text, static_cast<std::size_t>(bufferSize - 1));
    buffer_[bufferSize - 1] = '\0';
}

void cEditBox::SetCursorPos(int position)
{
    if (position < 0) {
        cursor_ = -1;
        return;
    }
    const int n = Length();
    cursor_ = position < n ? position : n - 1;
}

char cEditBox::GetCursorChar() const
{
    if (cursor_ < 0)
        return ' ';
    return buffer_[cursor_];
}

void cEditBox::SetCursorChar(char c)
{
    if (cursor_ >= 0)
        buffer_[cursor_] = c;
}

void cEditBox::InsertCursorChar(char c)
{
    if (cursor_ < 0)
        return;
    const int n = Length();
    for (int i = n - 1; i > cursor_; --i)
        buffer_[i] = buffer_[i - 1];
    buffer_[cursor_] = c;
    buffer_[bufferSize - 1] = '\0';
}

void cEditBox::DeleteCursorChar()
{
    const int n = Length();
    if (cursor_ < 0 || n == 0)
        return;
    if (cursor_ >= n - 1) {
        buffer_[n - 1] = ' ';
        return;
    }
    for (int i = cursor_; i < n - 1; ++i)
        buffer_[i] = buffer_[i + 1];
    buffer_[n - 1] = ' ';
}

void cEditBox::ClearFromCursor()
{
    if (cursor_ < 0)
        return;
    for (int i = cursor_; i <= bufferSize - 2; ++i)
        buffer_[i] = ' ';
}

namespace {

rectangle Union(rectangle a, rectangle const& b)
{
    a.ExpandToInclude(b);
    return a;
}

}

void cEditBox::Draw()
{
    rectangle client;
    owner_->GetClientRect(client);
    const std::string text(buffer_, static_cast<std::size_t>(Length()));
    // The cursor must lie within the text; one left past it by a change behind the edit
    // box is drawn at the text's end.
    const int cursor = std::min(cursor_, static_cast<int>(text.size()) - 1);
    const window::ShortenResult shortened = owner_->TextShorten(
        window::ShortenAroundCursor, text, static_cast<unsigned>(std::max(cursor, 0)),
        static_cast<unsigned>(client.right + 1) - x_);
    std::string const& t = shortened.text;
    const int x = static_cast<int>(x_), y = static_cast<int>(y_);

    if (cursor < 0) {
        unsigned w = 0, h = 0;
        if (!t.empty())
            owner_->MeasureString(w, h, t.c_str(), static_cast<unsigned>(t.size()));
        const rectangle area(x, y, x + static_cast<int>(w) - 1, y + static_cast<int>(h) - 1);
        owner_->Clear(Union(area, lastDrawn), window::DrawBufferOnly);
        lastDrawn = area;
        if (!t.empty())
            owner_->PutString(x_, y_, t.c_str(), window::JustifyLeft, 0, window::DrawBufferOnly);
        return;
    }

    const unsigned c = std::min<unsigned>(shortened.cursorIndex, t.empty() ? 0 : static_cast<unsigned>(t.size()) - 1);
    unsigned w0 = 0, h = 0;
    if (c != 0)
        owner_->MeasureString(w0, h, t.c_str(), c);
    unsigned wc = 0, hc = 0, wr = 0, hr = 0;
    if (c < t.size())
        owner_->MeasureString(wc, hc, t.c_str() + c, 1);
    const unsigned restLength = c + 1 < t.size() ? static_cast<unsigned>(t.size()) - c - 1 : 0;
    if (restLength)
        owner_->MeasureString(wr, hr, t.c_str() + c + 1, restLength);
    h = std::max({h, hc, hr});
    const int cx = x + static_cast<int>(w0);

    const rectangle area(x, y, x + static_cast<int>(w0 + wc + wr) - 1, y + static_cast<int>(h) - 1);
    owner_->Clear(Union(area, lastDrawn), window::DrawBufferOnly);
    lastDrawn = area;

    if (c != 0)
        owner_->PutString(x_, y_, t.c_str(), window::JustifyLeft, c, window::DrawBufferOnly);
    owner_->Fill(rectangle(cx - 1, y - 1, cx + static_cast<int>(wc) - 1, y + static_cast<int>(hc)),
                 window::DrawBufferOnly);
    const unsigned long foreground = owner_->foreground;
    owner_->foreground = owner_->background;
    owner_->PutString(static_cast<unsigned>(cx), y_, t.c_str() + c, window::JustifyLeft, 1, window::DrawBufferOnly);
    owner_->foreground = foreground;
    if (restLength)
        owner_->PutString(static_cast<unsigned>(cx) + wc, y_, t.c_str() + c + 1, window::JustifyLeft, restLength,
                          window::DrawBufferOnly);
}
