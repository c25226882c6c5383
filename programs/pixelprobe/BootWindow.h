#pragma once
// pixelprobe's window: the whole panel, drawing one pass of a test pattern per OnPaint.
#include "gfx/Window.h"

#include <functional>

namespace pixelprobe {

// How the passes pause and how long the program runs. The program pauses for real and
// runs for ever; tests replace both.
struct Pacing {
    std::function<void(unsigned milliseconds)> pause;
    std::function<bool()> running;
};
Pacing& pacing();

class BootWindow : public window {
public:
    using window::window;
    ~BootWindow() override {}

    using window::OnPaint;
    // One pass of test `testIndex` with picture `bitmap`; the text lines are not used.
    void OnPaint(unsigned char testIndex, unsigned char bitmap, char* line1 = nullptr, char* line2 = nullptr,
                 char* line3 = nullptr, char* line4 = nullptr, char* line5 = nullptr, char* line6 = nullptr,
                 char* line7 = nullptr, char* line8 = nullptr);

private:
    void DrawBitmap(unsigned char bitmap, unsigned long fore, unsigned long back);
    void TextScreens(sFont const& font, const int* rows, unsigned count);
    void Welcome();
};

}
