#pragma once
// The LCD driver as the display utilities run it: the panel set up without the
// reverse-display command (the frame buffer shows with its normal polarity) and, for
// pixelprobe, started at a bus clock chosen on the command line.
#include "gfx/LcdDisplay.h"

namespace pixelprobe {

class ProbeDisplay : public Display {
public:
    // The process's display, made a ProbeDisplay when it is the first to ask.
    static ProbeDisplay* getInstance();

    // Opens the bus, configures the LCD at clockMhz MHz (reporting the rate), then
    // always resets, sets up and clears the panel.
    void StartAtClock(unsigned char clockMhz);
    void InitLcd() override;
};

}
