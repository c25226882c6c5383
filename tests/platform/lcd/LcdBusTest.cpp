#include "platform/lcd/LcdBus.h"
#include "platform/lcd/LcdPanel.h"
#include "platform/lcd/PanelImage.h"
#include "platform/core/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

namespace lcd = platform::lcd;

class LcdBus : public ::testing::Test {
protected:
    ~LcdBus() override { lcd::connectHostPanel(); }
};

TEST_F(LcdBus, CallsReachTheConnectedPanel)
{
    lcd::Panel panel;
    lcd::connect(panel);
    const int handle = lcd::spiOpen("/dev/spi0");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(0, lcd::spiSetConfig(handle, 1, 0x1108, 5000000));
    EXPECT_EQ(5000000u, lcd::lcdConfig().clockHz);
    lcd::setReset(true);
    EXPECT_TRUE(panel.inReset());
    lcd::setReset(false);
    lcd::setA0(false);
    const unsigned char on[] = {0xAF};
    EXPECT_EQ(1, lcd::spiWrite(handle, 1, on, 1));
    EXPECT_TRUE(panel.displayOn());
    lcd::setA0(true);
    unsigned char frame[1024] = {};
    frame[1023] = 0x80;
    EXPECT_EQ(1024, lcd::spiWrite(handle, 0x4001, frame, 1024));
    EXPECT_TRUE(panel.shown(127, 63));
    // Another device on the bus: the LCD does not see it.
    EXPECT_EQ(1, lcd::spiWrite(handle, 0, on, 1));
    EXPECT_EQ(1024u, panel.dataCount());
}

TEST_F(LcdBus, Failures)
{
    lcd::Panel panel;
    lcd::connect(panel);
    errno = 0;
    EXPECT_LT(lcd::spiOpen("/dev/spi1"), 0);
    EXPECT_EQ(ENOENT, errno);
    EXPECT_LT(lcd::spiSetConfig(99, 1, 0x1108, 1), 0);
    EXPECT_EQ(EBADF, errno);
    const int handle = lcd::spiOpen("/dev/spi0");
    EXPECT_LT(lcd::spiSetConfig(handle, 1, 0x1108, 0), 0);
    EXPECT_EQ(EINVAL, errno);
    const unsigned char b[] = {0xAF};
    EXPECT_LT(lcd::spiWrite(99, 1, b, 1), 0);
    EXPECT_EQ(EBADF, errno);

    lcd::disconnect();
    EXPECT_LT(lcd::spiOpen("/dev/spi0"), 0);
    EXPECT_EQ(ENODEV, errno);
    lcd::setA0(false);
    EXPECT_EQ(1, lcd::spiWrite(handle, 1, b, 1));   // goes nowhere
    EXPECT_FALSE(panel.displayOn());
}

TEST_F(LcdBus, HostPanelLivesUnderTheRootAcrossRuns)
{
    testsupport::TempRoot root;
    lcd::connectHostPanel();
    int handle = lcd::spiOpen("/dev/spi0");
    ASSERT_GE(handle, 0);
    lcd::setA0(false);
    const unsigned char setup[] = {0xAF, 0xB0, 0x10, 0x00};
    lcd::spiWrite(handle, 1, setup, sizeof setup);
    lcd::setA0(true);
    const unsigned char pixel[] = {0x01};
    lcd::spiWrite(handle, 1, pixel, 1);

    const std::string pbm = root.read(lcd::kPbmPath);
    ASSERT_EQ(std::string("P4\n128 64\n").size() + 1024, pbm.size());
    EXPECT_EQ('\x80', pbm[10]);
    EXPECT_EQ(std::string("\x89PNG", 4), root.read(lcd::kPngPath).substr(0, 4));
    EXPECT_FALSE(root.read(lcd::kStatePath).empty());

    // A later program finds the panel as the last one left it.
    lcd::connectHostPanel();
    handle = lcd::spiOpen("/dev/spi0");
    lcd::setA0(true);
    const unsigned char next[] = {0x01};
    lcd::spiWrite(handle, 1, next, 1);   // column 1, as the address moved on
    const std::string after = root.read(lcd::kPbmPath);
    EXPECT_EQ('\xC0', after[10]);
    for (auto const& entry : std::filesystem::directory_iterator(root.dir() + "/lcd"))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
}

TEST_F(LcdBus, CorruptStateFileStartsAFreshPanel)
{
    testsupport::TempRoot root;
    root.write(lcd::kStatePath, "not a panel");
    lcd::connectHostPanel();
    lcd::setA0(false);
    const int handle = lcd::spiOpen("/dev/spi0");
    const unsigned char on[] = {0xAF};
    lcd::spiWrite(handle, 1, on, 1);
    lcd::Panel check;
    EXPECT_TRUE(check.restore(root.read(lcd::kStatePath)));
    EXPECT_TRUE(check.displayOn());
}

}

namespace {

TEST(LcdBusWithoutRoot, HostPanelWritesNoFiles)
{
    ASSERT_TRUE(platform::root().empty());
    platform::lcd::connectHostPanel();
    const int handle = platform::lcd::spiOpen("/dev/spi0");
    ASSERT_GE(handle, 0);
    platform::lcd::setA0(false);
    const unsigned char on[] = {0xAF};
    platform::lcd::spiWrite(handle, 1, on, 1);
    EXPECT_FALSE(std::filesystem::exists(platform::lcd::kStatePath));
    EXPECT_FALSE(std::filesystem::exists(platform::lcd::kPbmPath));
}

}
