#include "programs/pixelherald/Herald.h"

#include "platform/lcd/LcdBus.h"
#include "programs/pixelherald/BootWindow.h"
#include "programs/pixelherald/HeraldDisplay.h"
#include "programs/start/ProgramStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pixelherald {

const char* UsageText()
{
    return "usage is pixelherald [layout [bitmap [line1 ... line8]]]\n"
           " no arguments: initialises and clears the panel\n"
           " layout 0: bitmap, lines 1-4 small beside it\n"
           " layout 1: bitmap, line 1 large, line 2 small, line 3 smallest beside it\n"
           " layout 2: bitmap, lines 1-2 centred beside it, line 3 centred below\n"
           " layout 3: lines 1-8 small, no bitmap\n"
           " layout 4: lines 1-4 large and centred, no bitmap\n"
           " layout 5: bitmap, lines 1-2 centred under it\n"
           " layout 6-255: welcome screen\n"
           " bitmap 0: Boot picture\n"
           " bitmap 1: Logo\n";
}

namespace {

void Usage()
{
    std::fputs(UsageText(), stderr);
}

}

int Run(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "-help") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        Usage();
        return 0;
    }
    if (!programstart::rootLcdFree("pixelherald"))
        return 1;
    HeraldDisplay* display = HeraldDisplay::getInstance();
    if (argc < 2) {
        display->Start(true);
        display->Stop();
        return 0;
    }
    const unsigned char layout = static_cast<unsigned char>(std::atoi(argv[1]));
    const unsigned char bitmap = argc >= 3 ? static_cast<unsigned char>(std::atoi(argv[2])) : 0;
    char* lines[8] = {};
    for (int i = 3; i < argc && i < 11; ++i)
        lines[i - 3] = argv[i];

    display->Start(false);
    // A picture on a panel that was never set up stays unseen (its display is off).
    if (display->SpiHandle() >= 0 && !platform::lcd::displayOn()) {
        std::fprintf(stderr, "pixelherald: the LCD is not set up: run pixelherald without a layout first (it "
                             "sets the panel up and clears it); nothing is drawn.\n");
        display->Stop();
        return 1;
    }
    BootWindow* screen = new BootWindow(*display, rectangle(0, 0, 127, 63), false);
    screen->SetFont(Arial10ptFont);
    screen->foreground = 0;
    screen->background = 1;
    if (argc <= 11)
        screen->OnPaint(layout, bitmap, lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6],
                        lines[7]);
    delete screen;
    display->Stop();
    return 0;
}

}
