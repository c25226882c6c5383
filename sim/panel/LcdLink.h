#pragma once
// Leads the LCD's device on the unit's first SPI bus ("/dev/spi0", device 1) and its two
// control pins (PIO A pin 17: A0, pin 25: reset, low holds it) to the LCD stand-in
// (platform/lcd), so that drivers using the shared bus and the pin functions reach the
// same simulated panel as the LCD library.
#include "platform/spi/Spi.h"

namespace sim {

class LcdLink : public platform::spi::Device {
public:
    // Connects the device and starts following the pins; undone by the destructor.
    LcdLink();
    ~LcdLink() override;
    LcdLink(const LcdLink&) = delete;
    LcdLink& operator=(const LcdLink&) = delete;

    bool configure(const platform::spi::Config& config) override;
    int write(unsigned deviceWord, const std::uint8_t* data, std::size_t length) override;

private:
    int handle();

    int _handle = -1;
    int _observer = -1;
};

}
