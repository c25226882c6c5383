#include "ui/PanelText.h"

#include "gfx/Fonts.h"
#include "gfx/RasterDisplay.h"
#include "gfx/Window.h"

#include <cctype>

namespace ui {

std::string TrimmedText(std::string const& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

unsigned TextWidth(window& surface, std::string const& text)
{
    unsigned width = 0, height = 0;
    surface.MeasureString(width, height, text.c_str(), static_cast<unsigned>(text.size()));
    return width;
}

std::vector<std::string> WrapText(window& surface, std::string const& text, unsigned limit,
                                  std::function<bool(std::size_t)> const& roomForLong)
{
    std::vector<std::string> lines;
    if (TextWidth(surface, text) < limit) {
        lines.push_back(text);
        return lines;
    }
    const unsigned space = TextWidth(surface, " ");
    std::string current;
    unsigned currentWidth = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t cut = text.find(' ', start);
        const std::string word = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        const unsigned w = TextWidth(surface, word);
        if (w < limit) {
            if (current.empty()) {
                current = word;
                currentWidth = w;
            } else if (w + currentWidth + space < limit) {
                current += ' ';
                current += word;
                currentWidth = TextWidth(surface, current);
            } else {
                lines.push_back(current);
                current = word;
                currentWidth = w;
            }
        } else {
            if (!current.empty()) {
                lines.push_back(current);
                current.clear();
                currentWidth = 0;
            }
            if (!roomForLong || roomForLong(lines.size()))
                lines.push_back(word);
        }
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

void BeginPaint(window& surface)
{
    surface.foreground = 0;
    surface.background = 1;
    surface.SetFont(Font5x8Font);
    surface.Clear();
}

void DrawAcceptAndInstructions(window& surface, std::string const& label, bool selected,
                               std::string const& instructions1, std::string const& instructions2)
{
    const unsigned width = surface.GetDisplay().GetWidth();
    if (selected) {
        unsigned w = 0, h = 0;
        surface.MeasureString(w, h, label.c_str());
        surface.Fill(rectangle(static_cast<int>(width - w - 1), 9, static_cast<int>(width - 1), static_cast<int>(9 + h)));
        surface.foreground = 1;
        surface.background = 0;
        surface.PutString(width - 1, 10, label.c_str(), window::JustifyRight, 0);
        surface.foreground = 0;
        surface.background = 1;
    } else {
        surface.PutString(width - 1, 10, label.c_str(), window::JustifyRight, 0);
    }
    surface.SetFont(Font3x5Font);
    surface.PutString(0, 20, instructions1.c_str(), window::JustifyLeft, 0);
    surface.PutString(0, 26, instructions2.c_str(), window::JustifyLeft, 0);
}

}
