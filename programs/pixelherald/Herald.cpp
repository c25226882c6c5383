#include "programs/pixelherald/Herald.h"

#include "programs/pixelherald/BootWindow.h"
#include "programs/pixelherald/HeraldDisplay.h"

#include <cstdlib>

namespace pixelherald {

int Run(int argc, char** argv)
{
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
