#include "programs/pixelprobe/ProbeDisplay.h"

#include "platform/lcd/LcdBus.h"

#include <cstdio>

namespace pixelprobe {

ProbeDisplay* ProbeDisplay::getInstance()
{
    if (!_singleton)
        _singleton = new ProbeDisplay();
    if (auto* probe = dynamic_cast<ProbeDisplay*>(_singleton))
        return probe;
    // Another kind of display came first: this program still needs its own panel set-up.
    static ProbeDisplay own;
    return &own;
}

void ProbeDisplay::StartAtClock(unsigned char clockMhz)
{
    spiFd = platform::lcd::spiOpen(platform::lcd::kBusPath);
    if (spiFd < 0) {
        std::fprintf(stderr, "SPI open failed, spi_fd = %d errno = %d\n", spiFd, 0);
    } else {
        const unsigned clockHz = clockMhz * 1000000u;
        if (platform::lcd::spiSetConfig(spiFd, platform::lcd::kLcdDevice, kSpiMode, clockHz) != 0)
            std::fprintf(stderr, "spi_setcfg failed.\n");
        std::fprintf(stderr, "cfg.clock_rate = %d \n", static_cast<int>(clockHz));
    }
    InitLcd();
    ClearLcd();
}

void ProbeDisplay::InitLcd()
{
    InitPanel(false);
}

}
