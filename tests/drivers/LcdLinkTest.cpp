#include "drivers/Hal.h"
#include "platform/lcd/LcdBus.h"
#include "platform/lcd/LcdPanel.h"
#include "platform/pins/Pio.h"
#include "platform/spi/Spi.h"
#include "sim/panel/LcdLink.h"

#include <gtest/gtest.h>

namespace lcd = platform::lcd;
namespace spi = platform::spi;

TEST(LcdLink, PinsAndSharedBusReachTheLcdStandIn)
{
    platform::pio::reset();
    lcd::Panel panel;
    lcd::connect(panel);
    {
        sim::LcdLink link;
        HalSetLcdReset(true);
        EXPECT_TRUE(panel.inReset());
        HalSetLcdReset(false);
        EXPECT_FALSE(panel.inReset());
        HalSetLcdA0CmdData(true);
        EXPECT_TRUE(panel.a0());
        HalSetLcdA0CmdData(false);

        int bus = spi::open(spi::kBus0);
        spi::Config config;
        config.mode = 0x0008;
        config.clockRate = 10000000;
        EXPECT_EQ(spi::setConfig(bus, lcd::kLcdDevice, config), 0);
        EXPECT_EQ(lcd::lcdConfig().clockHz, 10000000u);
        const std::uint8_t displayOn = 0xAF;
        EXPECT_EQ(spi::write(bus, lcd::kLcdDevice, &displayOn, 1), 1);
        EXPECT_TRUE(panel.displayOn());
        spi::close(bus);
    }
    lcd::disconnect();
    platform::pio::reset();
}
