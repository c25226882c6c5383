#pragma once
// pixelherald's window: the whole panel, drawing one boot screen layout per OnPaint.
#include "gfx/Window.h"

namespace pixelherald {

class BootWindow : public window {
public:
    using window::window;
    ~BootWindow() override {}

    using window::OnPaint;
    // Draws layout `layout` with picture `bitmap` and up to eight text lines (a null
    // line draws nothing), then flushes.
    void OnPaint(unsigned char layout, unsigned char bitmap, char* line1 = nullptr, char* line2 = nullptr,
                 char* line3 = nullptr, char* line4 = nullptr, char* line5 = nullptr, char* line6 = nullptr,
                 char* line7 = nullptr, char* line8 = nullptr);

private:
    void Text(sFont const& font, unsigned x, unsigned y, const char* line, eJustification justification);
};

}
