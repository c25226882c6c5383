#include "drivers/DSPDriver.h"
#include "platform/core/DeviceNodes.h"
#include "platform/interrupt/Interrupt.h"
#include "platform/pins/Pio.h"
#include "platform/spi/Spi.h"
#include "sim/dspbus/DspBus.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace pio = platform::pio;
namespace spi = platform::spi;
using namespace std::chrono_literals;

namespace {

const char* const kImage = "/mnt/nandfs/usr/QuillfarthDsp.ldr";

std::string imageBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

// The values set on a DSP's top-level control, in order, as its requests carried them.
std::vector<float> valuesSet(sim::DspBus& bus, int dsp, const char* control)
{
    std::vector<std::uint8_t> address = bus.dsp(dsp).Framework().ParamAddress(control);
    std::vector<float> values;
    for (const auto& request : bus.dsp(dsp).Requests()) {
        if (request.type != 0x92 || request.address != address || request.payload.size() < 4)
            continue;
        float v;
        std::memcpy(&v, request.payload.data(), 4);
        values.push_back(v);
    }
    return values;
}

float valueOf(sim::DspBus& bus, int dsp, const char* control)
{
    float v = -1.0f;
    bus.dsp(dsp).Framework().GetParamValue(control, 0, 0, &v);
    return v;
}

class DspDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pio::reset();
        root.write(kImage, imageBytes(4000));
        driver.SetBootTimeout(2s);
    }
    void TearDown() override
    {
        driver.Stop();
        pio::reset();
    }
    bool start(const char* i1 = kImage, const char* i2 = kImage, const char* i3 = kImage, const char* i4 = kImage)
    {
        return driver.Start(true, i1, i2, i3, i4, true);
    }

    testsupport::TempRoot root;
    sim::DspBus bus;
    DSPDriver driver;
};

}

TEST_F(DspDriverTest, BootsEveryDspAndServesItsBrowser)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(start());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Loading File: /mnt/nandfs/usr/QuillfarthDsp.ldr\n"), std::string::npos);
    EXPECT_NE(out.find("DSP1 Load:2464 bytes\n"), std::string::npos);
    EXPECT_NE(out.find("DSPs Loaded.\n"), std::string::npos);
    EXPECT_NE(out.find("DSP Command Server Started\n"), std::string::npos);

    std::string expected = imageBytes(4000);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bus.spi(i).state(), sim::SpiDsp::State::Running);
        EXPECT_EQ(bus.spi(i).bootTransfers(), (std::vector<std::size_t> {1536, 2464}));
        auto image = bus.spi(i).image();
        EXPECT_EQ(std::string(image.begin(), image.end()), expected);
        EXPECT_STREQ(driver.GetModuleBrowser(i)->GetName().c_str(), ("DSP" + std::to_string(i + 1)).c_str());
    }
    EXPECT_EQ(driver.GetModuleBrowser(4), nullptr);

    // DSP3 sits on device 3 (pin 24), DSP4 on device 2 (pin 15): each browser reaches its own.
    ASSERT_TRUE(bus.dsp(2).Framework().AddModule("", "OnlyOnDsp3", "CGain"));
    IModuleBrowser::ParamID id;
    EXPECT_TRUE(driver.GetParamID(DSPDriver::DSP3, "OnlyOnDsp3/Gain", &id));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(driver.GetParamID(DSPDriver::DSP4, "OnlyOnDsp3/Gain", &id));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to get ParamID for path:  OnlyOnDsp3/Gain\n"),
              std::string::npos);
    EXPECT_EQ(id.GetSize(), 0u);
}

TEST_F(DspDriverTest, WholeUnitControlsReachEveryDsp)
{
    testing::internal::CaptureStdout();
    driver.SetMute(true);   // before Start: nothing is sent
    ASSERT_TRUE(start());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bus.dsp(i).RequestCount(), 0u);

    driver.SetSampleRate(DSPDriver::SR_96);
    driver.SetSampleRate(DSPDriver::SR_44_1);
    driver.SetSampleRate(static_cast<DSPDriver::eSampleRate>(7));
    driver.SetIdle(true);
    driver.SetMute(true);
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(valuesSet(bus, i, "Sample Rate"), (std::vector<float> {3.0f, 0.0f, 0.0f}));
        EXPECT_EQ(valueOf(bus, i, "Idle"), 1.0f);
        EXPECT_EQ(valueOf(bus, i, "Mute"), 1.0f);
    }
    // Each DSP holds the rate code it was given.
    testing::internal::CaptureStdout();
    driver.SetSampleRate(DSPDriver::SR_96);
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(valueOf(bus, i, "Sample Rate"), 3.0f) << i;

    // The master mute holds the DSPs muted until it is released.
    driver.SetMasterMute(true);
    driver.SetMute(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(valuesSet(bus, i, "Mute"), (std::vector<float> {1.0f, 1.0f}));
    driver.SetMasterMute(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(valueOf(bus, i, "Mute"), 0.0f);

    testing::internal::CaptureStdout();
    driver.Stop();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DSP Thread Exited Cleanly\n"), std::string::npos);
    EXPECT_NE(out.find("DSP Driver Stopped\n"), std::string::npos);
    std::size_t before = bus.dsp(0).RequestCount();
    driver.SetMute(true);
    driver.SetIdle(false);
    driver.SetSampleRate(DSPDriver::SR_48);
    EXPECT_EQ(bus.dsp(0).RequestCount(), before);
}

TEST_F(DspDriverTest, DirectValueAccess)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(start());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(driver.SetValue(DSPDriver::DSP2, "Mute", 1.0f, false));
    EXPECT_EQ(valueOf(bus, 1, "Mute"), 1.0f);
    EXPECT_EQ(valueOf(bus, 0, "Mute"), 0.0f);
    IModuleBrowser::ParamID id;
    ASSERT_TRUE(driver.GetParamID(DSPDriver::DSP2, "Mute", &id));
    EXPECT_EQ(driver.GetValue(DSPDriver::DSP2, id, Coordinate(0, 0)), 1.0f);
    EXPECT_TRUE(driver.SetValue(DSPDriver::DSP2, id, 0.0f, Coordinate(0, 0), false));
    EXPECT_EQ(valueOf(bus, 1, "Mute"), 0.0f);

    testing::internal::CaptureStdout();
    EXPECT_EQ(driver.GetMin(DSPDriver::DSP1, IModuleBrowser::ParamID()), 0.0f);
    EXPECT_FALSE(driver.SetValue(DSPDriver::DSP1, "No/Such", 1.0f, false));
    IModuleBrowser::MeterID meter;
    EXPECT_FALSE(driver.GetMeterID(DSPDriver::DSP1, "Nothing", &meter));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Attempt to call GetMin on bad ParamID\n"), std::string::npos);
    EXPECT_NE(out.find("Failed to get ParamID for path:  No/Such\n"), std::string::npos);
    EXPECT_NE(out.find("Failed to get MeterID for path:  Nothing\n"), std::string::npos);
}

TEST_F(DspDriverTest, SecondStartLoadsNothing)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(start());
    EXPECT_TRUE(start());
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bus.spi(i).bootTransfers().size(), 2u);
}

TEST_F(DspDriverTest, UnusableImagesAreReportedPerDsp)
{
    root.write("/mnt/nandfs/usr/short.ldr", imageBytes(1000));
    bus.spi(3).setBootSilent(true);
    driver.SetBootTimeout(100ms);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(start(kImage, "/mnt/nandfs/usr/short.ldr", "/mnt/nandfs/usr/missing.ldr", kImage));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DSP1 Load: ldr file too short (1000 bytes)\n"), std::string::npos);
    EXPECT_NE(out.find("DSP2 Load: Couldn't open ldr file\n"), std::string::npos);
    EXPECT_NE(out.find("DSP3 Load: no end-of-boot signal from the DSP\n"), std::string::npos);
    EXPECT_EQ(bus.spi(0).state(), sim::SpiDsp::State::Running);
    EXPECT_TRUE(bus.spi(1).bootTransfers().empty());
    EXPECT_TRUE(bus.spi(2).bootTransfers().empty());
    EXPECT_EQ(bus.spi(3).bootTransfers().size(), 2u);
}

TEST_F(DspDriverTest, MissingBusFailsStartUntilItIsBack)
{
    spi::setPresent(spi::kBus1, false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start());
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("SPI open failed, spi_fd = -1 errno = "), std::string::npos);
    EXPECT_FALSE(driver.IsRunning());
    EXPECT_FALSE(pio::levels(pio::A) & (1u << 19)) << "the DSPs stay held in reset";
    testing::internal::CaptureStdout();
    driver.Stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    spi::setPresent(spi::kBus1, true);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(start());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bus.spi(0).state(), sim::SpiDsp::State::Running);
}

TEST_F(DspDriverTest, RestartsWithAnotherImage)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(start());
    driver.Stop();
    root.write("/mnt/nandfs/usr/QuillfarthMfgBypass.ldr", imageBytes(2000));
    const char* bypass = "/mnt/nandfs/usr/QuillfarthMfgBypass.ldr";
    ASSERT_TRUE(driver.Start(true, bypass, bypass, bypass, bypass, true));
    driver.SetMute(true);
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bus.spi(i).image().size(), 2000u);
        EXPECT_EQ(valueOf(bus, i, "Mute"), 1.0f);
    }
}

TEST(DspDriverCommandServers, StartedAndStoppedWithTheDriver)
{
    struct Server : DSPDriver::ICommandServer {
        Server(std::vector<std::string>& log, int port) : log(log), port(port) {}
        void Start() override { log.push_back("start " + std::to_string(port)); }
        void Stop() override { log.push_back("stop " + std::to_string(port)); }
        std::vector<std::string>& log;
        int port;
    };
    std::vector<std::string> log;
    DSPDriver::SetCommandServerFactory([&](IModuleBrowser* browser, int port) {
        EXPECT_NE(browser, nullptr);
        return std::make_unique<Server>(log, port);
    });
    pio::reset();
    sim::DspBus bus;
    testing::internal::CaptureStdout();
    {
        DSPDriver driver;
        ASSERT_TRUE(driver.Start(false, "", "", "", "", true));
        driver.Stop();
    }
    DSPDriver::SetCommandServerFactory(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, (std::vector<std::string> {"start 19274", "start 19284", "start 19294", "start 19304",
                                              "stop 19274", "stop 19284", "stop 19294", "stop 19304"}));
}

// The failure ends the process in order: the device links it published go with it.
TEST(DspDriverDeathTest, FailedInterruptAttachEndsTheProcessWithAnError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying process runs the test again from its start: it finds the folder of the link
    // the test made for it in its environment.
    const char* const named = "DSP_DRIVER_DEATH_TEST_FOLDER";
    if (!std::getenv(named)) {
        char folder[] = "/tmp/dsp-driver-death-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(folder));
        ::setenv(named, folder, 1);
    }
    const std::string link = std::string(std::getenv(named)) + "/ser5";
    EXPECT_EXIT(
        {
            std::filesystem::create_symlink("/dev/null", link);
            platform::publishDeviceNode(link);
            platform::interrupt::setAttachFailure(true);
            DSPDriver driver;
            driver.Start(false, "", "", "", "", false);
            std::this_thread::sleep_for(5s);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "PortA_BIntThread error: InterruptAttach failed.");
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the failed start left its device link";
    std::error_code ignored;
    std::filesystem::remove_all(std::getenv(named), ignored);
    ::unsetenv(named);
}
