#include "programs/pixelherald/HeraldDisplay.h"

namespace pixelherald {

HeraldDisplay* HeraldDisplay::getInstance()
{
    if (!_singleton)
        _singleton = new HeraldDisplay();
    if (auto* herald = dynamic_cast<HeraldDisplay*>(_singleton))
        return herald;
    // Another kind of display came first: this program still needs its own panel set-up.
    static HeraldDisplay own;
    return &own;
}

void HeraldDisplay::InitLcd()
{
    InitPanel(false);
}

}
