#pragma once
// The LCD driver as pixelherald runs it: the library's own start-up, with the panel set
// up without the reverse-display command (the frame buffer shows with its normal
// polarity).
#include "gfx/LcdDisplay.h"

namespace pixelherald {

class HeraldDisplay : public Display {
public:
    // The process's display, made a HeraldDisplay when it is the first to ask.
    static HeraldDisplay* getInstance();
    void InitLcd() override;
};

}
