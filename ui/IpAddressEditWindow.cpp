#include "ui/IpAddressEditWindow.h"

#include "gfx/Fonts.h"
#include "ui/PanelText.h"

#include <algorithm>

IpAddressEditWindow::IpAddressEditWindow(display_i& display)
    : window(display, rectangle(0, 0, 127, 63), false)
    , _acceptString("Next")
{
    SetFont(Font5x8Font);
    unsigned w = 0, h = 0;
    MeasureString(w, h, ".");
    _dotWidth = w;
    _dotHeight = h;
}

IpAddressEditWindow::~IpAddressEditWindow() {}

void IpAddressEditWindow::SetOctetPos(int position)
{
    _octetPos = std::min(std::max(position, 0), static_cast<int>(kAcceptPos));
}

void IpAddressEditWindow::BumpOctetPos(int step)
{
    SetOctetPos(_octetPos + step);
}

void IpAddressEditWindow::BumpCurrentOctetValue(int step)
{
    if (_octetPos < 0 || _octetPos >= kAcceptPos)
        return;
    unsigned char& octet = _octets[static_cast<std::size_t>(_octetPos)];
    octet = static_cast<unsigned char>(((static_cast<int>(octet) + step) % 256 + 256) % 256);
}

void IpAddressEditWindow::OnPaint()
{
    ui::BeginPaint(*this);
    PutString(0, 0, _title.c_str(), JustifyLeft, 0);
    unsigned x = 1;
    for (int k = 0; k < 4; ++k) {
        const std::string text = std::to_string(static_cast<unsigned>(_octets[static_cast<std::size_t>(k)]));
        unsigned w = 0, h = 0;
        MeasureString(w, h, text.c_str());
        if (_octetPos == k) {
            Fill(rectangle(static_cast<int>(x) - 1, 9, static_cast<int>(x + w) - 1, static_cast<int>(9 + _dotHeight)));
            foreground = 1;
            background = 0;
            PutString(x, 10, text.c_str(), JustifyLeft, 0);
            foreground = 0;
            background = 1;
        } else {
            PutString(x, 10, text.c_str(), JustifyLeft, 0);
        }
        if (k < 3) {
            PutString(x + w + 1, 10, ".", JustifyLeft, 0);
            x = x + w + 1 + _dotWidth + 1;
        }
    }
    ui::DrawAcceptAndInstructions(*this, _acceptString, _octetPos == kAcceptPos, _instructions1, _instructions2);
    InvalidateAndFlush();
}
