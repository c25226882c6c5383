#pragma once
// Text helpers of the panel's windows. Word wrapping of the list and message windows: a text that does not fit the
// line is split at every single space (two spaces give an empty word) and the words are
// packed into lines narrower than the limit, measured in the window's current font.
#include <functional>
#include <string>
#include <vector>

class window;

namespace ui {

// The width left for text on a panel line: 128 pixels less the 10-pixel indent.
constexpr unsigned kWrapLimit = 118;

// The text without leading and trailing white space.
std::string TrimmedText(std::string const& text);

// The lines of `text` (already trimmed). A text narrower than `limit` is one line. A word
// of `limit` pixels or more closes the current line and stands alone, but only while
// `roomForLong` (given the lines emitted so far) says so; otherwise it is dropped.
std::vector<std::string> WrapText(window& surface, std::string const& text, unsigned limit,
                                  std::function<bool(std::size_t)> const& roomForLong = nullptr);

// The pixel width of a text in the window's current font.
unsigned TextWidth(window& surface, std::string const& text);

// Starts a panel paint: foreground 0 on background 1, the 5 x 8 font, the window cleared.
void BeginPaint(window& surface);

// The editors' accept label at the right end of the edit line (text row 10), in inverse
// video when selected; then the two instruction lines in the small font. Leaves the
// window in foreground 0 on background 1.
void DrawAcceptAndInstructions(window& surface, std::string const& label, bool selected,
                               std::string const& instructions1, std::string const& instructions2);

}
