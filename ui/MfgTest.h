#pragma once
// The manufacturing test mode: the start-up alternative to the normal boot, entered with
// the System button held. MfgTest puts the audio hardware into its fixed test set-up,
// gives the Ethernet adapter its test address and serves the test commands on TCP port
// 1213; each client gets its own mfgTestCommandProcessor, which runs one named test per
// line and shows the test's title on the LCD. Commands of all clients run one at a time.
#include "diag/TextSocketServer.h"
#include "drivers/FrontPanelDriver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

class Controller;
class VantleDigBoardDriver;

// Each test answers "Failed\n" when what it checks is wrong or it could not be set up: a RAM
// cell that reads back wrong (or no free memory to test), a DSP memory check that reports
// bad memory, a missing bus cable, a front panel that does not answer after its LEDs were
// set, ADCs that do not report ready for the analog and RTA inputs, a digital board that
// does not confirm the input sensitivities or the sample-rate converter, a clock that does
// not lock to the AES input, and no 96 kHz on the house clock input.
class mfgTestCommandProcessor : public ICommandProcessor {
public:
    static const char* const Tests[16];
    static const char* const DSP_TEST_LDR;   // "/mnt/nandfs/usr/QuillfarthMfgBypass.ldr"

    mfgTestCommandProcessor(std::shared_ptr<Controller> controller, std::shared_ptr<VantleDigBoardDriver> board,
                            std::shared_ptr<IFrontPanelView> frontPanel);

    std::string OnStarted() override { return "Controller Started"; }
    std::string OnStopping() override { return "Controller Stopping"; }
    // Runs at most one test, under the lock shared by every client.
    std::string ProcessCommand(const std::string& line) override;
    bool isOpen() override { return true; }
    void SetAsyncMessageSender(IAsyncMessageSender* sender) override;
    // The test a line names: the first entry of Tests found anywhere in it, or -1.
    static int SelectTest(const std::string& line);
    void Outbox(std::string text);

    void muteAudio(bool on);
    std::string runCPUTest();
    std::string runDSPMemTest();
    std::string runTrevaneTest();
    std::string runLEDTest(LED_STATE state, LED_COLOR color);
    std::string runHalfLEDTest(LED_ID first, LED_STATE state, LED_COLOR color);
    std::string runAudioRTATest();
    std::string runAnalogAudioTest();
    std::string runAnalogAudiop4Test();
    std::string runAnalogAudiop8Test();
    std::string runAnalogAudiopm10Test();
    std::string runAESATest();
    std::string runAESBTest();
    std::string runSRCTest();

private:
    void postEvent(int testCode);
    void baseConfiguration();
    std::string analogInputTest(const char* signature, int testCode, int sensitivity);
    // The common frame: signature line, mute, event, own steps, unmute, "Passed\n".
    // Steps that report false leave the mute on and answer "Failed\n".
    std::string framed(const char* signature, int testCode, std::function<bool()> const& steps);
    // Sends through `send` and waits for the board's `times` replies to `command`; true
    // without a board (nothing was sent).
    bool boardConfirms(std::uint8_t command, unsigned times, std::function<void()> const& send);
    // The panel answers (after its LEDs were set), and the ADCs report ready.
    bool panelAnswers();
    static bool adcsReady();
    static constexpr std::chrono::milliseconds kBoardReplyWait {500};

    std::function<void(std::string const&)> sender;
    std::shared_ptr<Controller> controller;
    std::shared_ptr<VantleDigBoardDriver> board;
    std::shared_ptr<IFrontPanelView> frontPanel;
};

class MfgTest {
public:
    static constexpr int kPort = 1213;
    static const char* const frontPanelUart;   // "/dev/ser3"

    // Performs the whole test mode; returns only when the run flag is cleared (never, on
    // the unit). `adapter` is the Ethernet adapter the mode waits for and addresses.
    MfgTest(std::shared_ptr<Controller> controller, std::shared_ptr<VantleDigBoardDriver> board,
            std::string adapter = "emac0");
    ~MfgTest();
    MfgTest(const MfgTest&) = delete;
    MfgTest& operator=(const MfgTest&) = delete;

    void EnterTestMode();
    void AsioThreadFunction();
    std::shared_ptr<ICommandProcessor> CreateMfgTestCommandProcessor();

    // Ends the mode's wait (the unit's mode never ends; tests and a stopping program do).
    static void StopAll();

private:
    std::shared_ptr<Controller> controller;
    std::shared_ptr<VantleDigBoardDriver> board;
    std::shared_ptr<IFrontPanelView> frontPanel;
    std::unique_ptr<TextSocketServer> server;
    std::string adapter;
    boost::asio::io_context ioService;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
};
