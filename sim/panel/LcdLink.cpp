#include "sim/panel/LcdLink.h"

#include "platform/lcd/LcdBus.h"
#include "platform/pins/Pio.h"

namespace pio = platform::pio;
namespace lcd = platform::lcd;

namespace sim {

namespace {
constexpr std::uint32_t kA0Pin = 1u << 17;
constexpr std::uint32_t kResetPin = 1u << 25;
}

LcdLink::LcdLink()
{
    platform::spi::connect(platform::spi::kBus0, lcd::kLcdDevice, this);
    // The panel starts with the lines as they are now.
    std::uint32_t levels = pio::levels(pio::A);
    lcd::setReset((levels & kResetPin) == 0);
    lcd::setA0((levels & kA0Pin) != 0);
    _observer = pio::addObserver([](int controller, std::uint32_t changed, std::uint32_t levels) {
        if (controller != pio::A)
            return;
        if (changed & kResetPin)
            lcd::setReset((levels & kResetPin) == 0);
        if (changed & kA0Pin)
            lcd::setA0((levels & kA0Pin) != 0);
    });
}

LcdLink::~LcdLink()
{
    pio::removeObserver(_observer);
    platform::spi::disconnect(platform::spi::kBus0, lcd::kLcdDevice);
}

int LcdLink::handle()
{
    if (_handle < 0)
        _handle = lcd::spiOpen(lcd::kBusPath);
    return _handle;
}

bool LcdLink::configure(const platform::spi::Config& config)
{
    return handle() >= 0 && lcd::spiSetConfig(_handle, lcd::kLcdDevice, config.mode, config.clockRate) == 0;
}

int LcdLink::write(unsigned deviceWord, const std::uint8_t* data, std::size_t length)
{
    if (handle() < 0)
        return -1;
    return lcd::spiWrite(_handle, deviceWord, data, static_cast<unsigned>(length));
}

}
