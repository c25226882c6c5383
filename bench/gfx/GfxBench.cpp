// The costs behind the panel's frame rate: drawing a screen through the one pixel
// primitive, the page fills, and a flush of the whole frame to the (simulated) panel.
#include "gfx/LcdDisplay.h"
#include "gfx/Window.h"
#include "platform/lcd/LcdBus.h"
#include "platform/lcd/LcdPanel.h"

#include <benchmark/benchmark.h>

namespace {

struct Screen {
    Screen() : window_(display, rectangle(0, 0, 127, 63), false)
    {
        platform::lcd::connect(panel);
        display.Start(false);
    }
    ~Screen() { platform::lcd::connectHostPanel(); }

    platform::lcd::Panel panel;
    Display display;
    window window_;
};

void TextScreen(benchmark::State& state)
{
    Screen s;
    s.window_.SetFont(Font5x8Font);
    for (auto _ : state) {
        s.window_.Clear();
        for (unsigned row = 0; row < 8; ++row)
            s.window_.PutString(0, row * 8, "ABCDEFGHIJKLMNOPQRSTU");
    }
}
BENCHMARK(TextScreen);

void PageFill(benchmark::State& state)
{
    Screen s;
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) {
            s.window_.foreground = i % 2;
            s.window_.Fill(rectangle(i, i, 127 - i, 63 - i));
        }
    }
}
BENCHMARK(PageFill);

void PieSlice(benchmark::State& state)
{
    Screen s;
    for (auto _ : state)
        s.window_.DrawPieSlice(point(64, 32), 30, 20, 300);
}
BENCHMARK(PieSlice);

void FlushToPanel(benchmark::State& state)
{
    Screen s;
    for (auto _ : state)
        s.window_.InvalidateAndFlush();
}
BENCHMARK(FlushToPanel);

}
