// The manufacturing test commands against the simulated FPGA, with the panel's LEDs and
// screen recorded: which test a line selects, the replies, and the failures each check
// can report.
#include "drivers/Hal.h"
#include "platform/mfg/MfgPlatform.h"
#include "platform/pins/Pio.h"
#include "sim/fpga/FpgaSim.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Controller.h"
#include "ui/MfgTest.h"
#include "ui/States.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

class LedRecorder : public IFrontPanelView {
public:
    void setLED(LED_ID id, LED_STATE state, LED_COLOR color) override { leds[id] = {state, color}; }
    void setAllLEDs(unsigned char*, unsigned char) override {}
    int getVersion() override { return 1; }
    bool areYouAlive() override { return alive; }

    std::map<int, std::pair<int, int>> leds;
    bool alive = true;
};

class PanelMfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pio::reset();
        uitest::ClearLcd();
        while (HalAnalogMuteCount() > 0)
            HalSetAnalogMute(false);
        controller->initiate();
        controller->Process(Controller::EnterMFGTestEvent());
    }
    void TearDown() override
    {
        platform::mfg::setRamFault(-1);
        platform::mfg::setFreeMemoryUnreadable(false);
    }

    std::string Run(std::string const& line) { return processor.ProcessCommand(line); }

    sim::FpgaSim fpga;
    uitest::FakeManager manager;
    std::shared_ptr<Controller> controller = std::make_shared<Controller>(&manager);
    std::shared_ptr<LedRecorder> leds = std::make_shared<LedRecorder>();
    mfgTestCommandProcessor processor {controller, nullptr, leds};
};

}

TEST_F(PanelMfgTest, LinesSelectTheirTestByTablePosition)
{
    EXPECT_EQ(processor.OnStarted(), "Controller Started");
    EXPECT_TRUE(processor.isOpen());
    EXPECT_EQ(Run("xTest_LED19\n"), "Passed\n");   // inside a longer word
    EXPECT_EQ(leds->leds.size(), 28u);
    EXPECT_EQ(leds->leds[55], (std::pair<int, int>{1, 1}));
    EXPECT_EQ(Run("Test_LED2\n"), "Passed\n");
    EXPECT_EQ(leds->leds.size(), 56u);
    EXPECT_EQ(Run("Test_LED_Off Test_LED_Green\n"), "Passed\n");   // position 3 before 5
    EXPECT_EQ(leds->leds[56], (std::pair<int, int>{1, 1}));
    EXPECT_EQ(Run("Test_LED_Off\n"), "Passed\n");
    EXPECT_EQ(leds->leds[1], (std::pair<int, int>{0, 0}));
    uitest::ExpectLcd("mfgtest_led.txt");

    EXPECT_EQ(Run("test_led1\n"), "Invalid Test Choice test_led1\n");
    EXPECT_EQ(Run("\n"), "Invalid Test Choice \n");
    // Every line, a test or not, first sets the base configuration: 96 kHz, own clock.
    fpga.clear();
    Run("nothing\n");
    EXPECT_FALSE(fpga.writes().empty());
    EXPECT_FALSE(fpga.routes().empty());
    EXPECT_EQ(HalAnalogMuteCount(), 0);
}

TEST_F(PanelMfgTest, AudioSetUpsAnswerPassedAndShowTheirTitles)
{
    for (const char* line : {"Test_Audio_RTA\n", "Test_Audio_Input0\n", "Test_Audio_Input_p4\n",
                             "Test_Audio_Input_p8\n", "Test_Audio_Input_m10\n", "Test_Audio_AESa\n", "Test_Audio_SRC\n"})
        EXPECT_EQ(Run(line), "Passed\n") << line;
    uitest::ExpectLcd("mfgtest_src.txt");
    EXPECT_EQ(HalAnalogMuteCount(), 0);
}

TEST_F(PanelMfgTest, BusCableTestNeedsBothCables)
{
    struct Case {
        bool output, input;
        const char* reply;
    } const cases[] = {{true, true, "Passed\n"}, {true, false, "Failed\n"}, {false, true, "Failed\n"}};
    for (Case const& c : cases) {
        fpga.setCables(c.output, c.input);
        EXPECT_EQ(Run("Test_TRV\n"), c.reply) << c.output << c.input;
        // A failure leaves its mute request standing until the next command.
        EXPECT_EQ(HalAnalogMuteCount(), c.reply == std::string("Passed\n") ? 0 : 1);
        while (HalAnalogMuteCount() > 0)
            HalSetAnalogMute(false);
    }
}

TEST_F(PanelMfgTest, HouseClockTestFailsWithoutNinetySixKilohertz)
{
    fpga.setPreviewCount(8333);   // 96 kHz
    EXPECT_EQ(Run("Test_Audio_AESb\n"), "Passed\n");
    fpga.setPreviewCount(18140);   // 44.1 kHz
    EXPECT_EQ(Run("Test_Audio_AESb\n"), "Failed\n");
}

TEST_F(PanelMfgTest, RamTestFindsABadCellAndUnreadableMemory)
{
    EXPECT_EQ(Run("Test_CPU\n"), "Passed\n");
    uitest::ExpectLcd("mfgtest_cpu.txt");
    platform::mfg::setRamFault(1000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("Test_MEM Test_CPU\n"), "Failed\n");   // position 0 wins
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Memory Error: Read 17 instead of e8"), std::string::npos);
    platform::mfg::setRamFault(-1);
    platform::mfg::setFreeMemoryUnreadable(true);
    EXPECT_EQ(Run("Test_CPU\n"), "Failed\n");
}

TEST_F(PanelMfgTest, SetUpsTheHardwareDoesNotTakeFail)
{
    struct Case {
        const char* line;
        std::function<void(bool fault)> fault;
    } const cases[] = {
        {"Test_LED1\n", [&](bool fault) { leds->alive = !fault; }},
        {"Test_Audio_RTA\n", [&](bool fault) { fpga.setAdcReady(!fault); }},
        {"Test_Audio_Input_m10\n", [&](bool fault) { fpga.setAdcReady(!fault); }},
        {"Test_Audio_AESa\n", [&](bool fault) { fpga.setReferenceSignals(!fault, true); }},
    };
    for (Case const& c : cases) {
        for (bool fault : {true, false}) {
            c.fault(fault);
            EXPECT_EQ(Run(c.line), fault ? "Failed\n" : "Passed\n") << c.line;
            // A failure leaves its mute request standing until the next command.
            EXPECT_EQ(HalAnalogMuteCount(), fault ? 1 : 0) << c.line;
            while (HalAnalogMuteCount() > 0)
                HalSetAnalogMute(false);
        }
    }
}
