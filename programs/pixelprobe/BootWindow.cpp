#include "programs/pixelprobe/BootWindow.h"

#include "programs/pixelprobe/ProbePictures.h"

#include <chrono>
#include <thread>

namespace pixelprobe {

Pacing& pacing()
{
    static Pacing p {
        [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
        [] { return true; },
    };
    return p;
}

namespace {

const char* const kTexts[] = {"ABCDEFGHIJKLMNOPQ", "RSTUVWXYZ123456789", "abcdefghijklmnopq",
                              "rstuvwxyz!@#$%^&*(", "ABCDEFGHIJKLMNOPQ", "RSTUVWXYZ123456789"};
const char* const kFourTwice[] = {kTexts[0], kTexts[1], kTexts[2], kTexts[3],
                                  kTexts[0], kTexts[1], kTexts[2], kTexts[3]};

}

void BootWindow::DrawBitmap(unsigned char bitmap, unsigned long fore, unsigned long back)
{
    foreground = fore;
    background = back;
    DrawMonoBmp(0, 0, BitMapsFont, bitmap, DrawBufferOnly);
}

void BootWindow::TextScreens(sFont const& font, const int* rows, unsigned count)
{
    SetFont(font);
    const struct {
        unsigned x;
        eJustification justification;
    } placements[] = {{1, JustifyLeft}, {127, JustifyRight}, {64, JustifyCentre}};
    for (auto const& place : placements) {
        Clear(DrawBufferOnly);
        for (unsigned i = 0; i < count; ++i) {
            const char* text = count == 8 ? kFourTwice[i] : kTexts[i];
            PutString(place.x, static_cast<unsigned>(rows[i]), text, place.justification, 0, DrawBufferOnly);
        }
        InvalidateAndFlush();
        pacing().pause(500);
    }
}

void BootWindow::Welcome()
{
    // Cleared first: the text is drawn in the foreground colour 0, which would not show
    // on the cleared (0) frame the window starts with.
    Clear(DrawBufferOnly);
    PutString(1, 1, "Welcome To:", JustifyLeft, 0, DrawBufferOnly);
    PutString(1, 14, "Glimmerbox!", JustifyLeft, 0, DrawBufferOnly);
    InvalidateAndFlush();
}

void BootWindow::OnPaint(unsigned char testIndex, unsigned char bitmap, char*, char*, char*, char*, char*, char*,
                         char*, char*)
{
    switch (testIndex) {
    case 0: {
        DrawBitmap(bitmap, 1, 0);
        InvalidateAndFlush();
        pacing().pause(500);
        DrawBitmap(bitmap, 0, 1);
        InvalidateAndFlush();
        pacing().pause(500);

        static const int arialRows[] = {1, 11, 22, 33, 44, 55};
        TextScreens(Arial10ptFont, arialRows, 6);
        static const int largeRows[] = {1, 15, 29, 43};
        TextScreens(Font7x13Font, largeRows, 4);
        static const int smallRows[] = {1, 9, 17, 25, 33, 41, 49, 57};
        TextScreens(Font5x8Font, smallRows, 8);

        for (int i = 0; i < 32; ++i) {
            foreground = i % 2 == 0 ? 1 : 0;
            Fill(rectangle(i, i, 127 - i, 63 - i), DrawBufferOnly);
            InvalidateAndFlush();
            pacing().pause(50);
        }
        break;
    }
    case 1:
        DrawBitmap(bitmap, 1, 0);
        InvalidateAndFlush();
        DrawBitmap(bitmap, 0, 1);
        InvalidateAndFlush();
        break;
    case 2:
        Clear(DrawBufferOnly);
        InvalidateAndFlush();
        Fill(DrawBufferOnly);
        InvalidateAndFlush();
        break;
    case 3:
        DrawBitmap(bitmap, 0, 1);
        while (pacing().running())
            InvalidateAndFlush();
        break;
    default:
        Welcome();
        break;
    }
}

}
