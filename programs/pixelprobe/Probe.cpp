#include "programs/pixelprobe/Probe.h"

#include "programs/pixelprobe/BootWindow.h"
#include "programs/pixelprobe/ProbeDisplay.h"
#include "programs/start/ProgramStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pixelprobe {

const char* UsageText()
{
    return "usage is pixelprobe testIndex ClockRateMhz bitmap\n"
           " testIndex 0: Scrolls through some test screens\n"
           " testIndex 1: Draws bitmap and inverse as fast as possible\n"
           " testIndex 2: Clear and then Fill as fast as possible\n"
           " testIndex 3: Draws bitmap and continues to flush as fast as possible\n"
           " ClockRateMhz : 1-20 valid 1-20Mhz SPI clock transfer rate\n"
           " bitmap 0: Checkerboard\n"
           " bitmap 1: Smaller Checkerboard\n"
           " bitmap 2: Ovals\n";
}

namespace {

void Usage()
{
    std::fputs(UsageText(), stderr);
}

unsigned char Number(const char* text)
{
    return static_cast<unsigned char>(std::atoi(text));
}

}

int Run(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "-help") == 0 || std::strcmp(argv[1], "--help") == 0) {
        Usage();
        return 0;
    }
    const unsigned char testIndex = Number(argv[1]);
    unsigned char clockMhz = 10;
    unsigned char bitmap = 0;
    if (argc >= 3) {
        clockMhz = Number(argv[2]);
        if (clockMhz < 1 || clockMhz > 20) {
            std::fprintf(stderr, "Clock Rate is out of range\n");
            return 0;
        }
    }
    if (argc >= 4)
        bitmap = Number(argv[3]);
    if (!programstart::rootLcdFree("pixelprobe"))
        return 1;

    ProbeDisplay* display = ProbeDisplay::getInstance();
    display->StartAtClock(clockMhz);
    BootWindow* screen = new BootWindow(*display, rectangle(0, 0, 127, 63), false);
    screen->SetFont(Arial10ptFont);
    screen->foreground = 0;
    screen->background = 1;
    while (pacing().running())
        screen->OnPaint(testIndex, bitmap);
    delete screen;
    return 0;
}

}
