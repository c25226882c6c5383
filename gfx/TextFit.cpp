// Fitting text into a width: window::TextShorten and window::BreakIntoLines.
#include "gfx/RasterDisplay.h"
#include "gfx/Window.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

unsigned window::StringWidth(std::string const& text)
{
    if (text.empty())
        return 0;
    unsigned w = 0, h = 0;
    display_.MeasureString(font_, w, h, text.c_str(), static_cast<unsigned>(text.size()));
    return w;
}

window::ShortenResult window::TextShorten(ShortenMode mode, std::string const& text, unsigned position,
                                          unsigned maxWidth)
{
    ShortenResult result;
    result.text = text;
    if (mode != ShortenTail && mode != ShortenMiddle && mode != ShortenAroundCursor)
        return result;
    if (mode == ShortenMiddle)
        position = 0;
    if (maxWidth == 0 || StringWidth(text) <= maxWidth) {
        result.cursorIndex = mode == ShortenAroundCursor ? position : 0;
        return result;
    }

    // A position past the end of the text is the caller's error, reported as such.
    if (position > text.size())
        throw std::out_of_range("window::TextShorten: position past the end of the text");
    std::string s = text;
    if (mode == ShortenTail && position != 0) {
        const std::string rest = text.substr(position);
        const std::string candidate = std::string(1, kShortenMarker) + rest;
        if (StringWidth(candidate) <= maxWidth) {
            result.text = candidate;
            result.markerAtStart = 1;
            return result;
        }
        s = rest;
    }

    const unsigned length = static_cast<unsigned>(s.size());
    const unsigned sWidth = StringWidth(s);
    unsigned average = length ? sWidth / length : 0;
    // Glyphs without width give an average of 0: start from one character and let the
    // search climb.
    unsigned n = average ? maxWidth / average : 1;
    if (n == 0 || length == 0)
        return ShortenResult {text, 0, 0, 0, 0};

    unsigned best = 0, miss = 999999;
    while (n > 0) {
        unsigned headStart = 0, headCount = n, tailStart = 0, tailCount = 0;
        if (mode == ShortenMiddle) {
            headCount = (n + 1) / 2;
            tailCount = n - headCount;
            tailStart = length >= tailCount ? length - tailCount : 0;
        } else if (mode == ShortenAroundCursor) {
            headCount = std::min((n + 1) / 2, position);
            tailCount = n - headCount;
            headStart = position - headCount;
            tailStart = position;
        }

        ShortenResult c;
        if ((mode == ShortenTail && position != 0) || (mode == ShortenAroundCursor && headStart != 0)) {
            c.text += kShortenMarker;
            c.markerAtStart = 1;
        }
        if (headStart < length)
            c.text += s.substr(headStart, headCount);
        if (mode == ShortenMiddle) {
            c.text += kShortenMarker;
            c.markerInMiddle = 1;
        }
        if (mode == ShortenAroundCursor)
            c.cursorIndex = static_cast<unsigned>(c.text.size());
        if (tailCount && tailStart < length)
            c.text += s.substr(tailStart, tailCount);
        if (mode == ShortenTail || (mode == ShortenAroundCursor && tailStart + tailCount < length)) {
            c.text += kShortenMarker;
            c.markerAtEnd = 1;
        }

        if (StringWidth(c.text) > maxWidth) {
            miss = std::min(miss, n);
            n = n - 1;
        } else {
            best = std::max(best, n);
            if (best + 1 == miss)
                return c;
            n = n + 1;
        }
    }
    return ShortenResult {text, 0, 0, 0, 0};
}

namespace {

bool IsWhite(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && IsWhite(s.back()))
        s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && IsWhite(s[start]))
        ++start;
    return s.substr(start);
}

std::vector<std::string> SplitAt(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}

std::vector<std::string> window::BreakIntoLines(std::string const& text, sFont const* font, rectangle const& area)
{
    std::vector<std::string> lines;
    if (font)
        SetFont(*font);
    const unsigned space = StringWidth(" ");
    const unsigned lineWidth = static_cast<unsigned>(area.right + 1 - area.left);

    for (std::string const& raw : SplitAt(text, '\n')) {
        const std::string paragraph = Trimmed(raw);
        if (StringWidth(paragraph) <= lineWidth) {
            lines.push_back(paragraph);
            continue;
        }
        std::string pending;
        for (std::string const& word : SplitAt(paragraph, ' ')) {
            const unsigned p = StringWidth(pending);
            const unsigned w = StringWidth(word);
            if (w > lineWidth) {
                if (!pending.empty()) {
                    lines.push_back(pending);
                    pending.clear();
                }
                lines.push_back(word);
            } else if (w + p + space > lineWidth) {
                if (!pending.empty())
                    lines.push_back(pending);
                pending = word;
            } else {
                if (!pending.empty())
                    pending += ' ';
                pending += word;
            }
        }
        if (!pending.empty())
            lines.push_back(pending);
    }
    return lines;
}
