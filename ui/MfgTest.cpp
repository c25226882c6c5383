#include "ui/MfgTest.h"

#include "framework/core/PeriodicTrace.h"

#include "drivers/DSPDriver.h"
#include "drivers/EthernetInfo.h"
#include "drivers/FPGA.h"
#include "drivers/Hal.h"
#include "drivers/Uart.h"
#include "drivers/VantleDigBoardDriver.h"
#include "platform/mfg/MfgPlatform.h"
#include "ui/Controller.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

std::mutex commandMutex;
std::atomic<bool> modeRunning {true};

void Wait(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}

const char* const mfgTestCommandProcessor::Tests[16] = {
    "Test_CPU",          "Test_MEM",          "Test_TRV",
    "Test_LED_Green",    "Test_LED_Red",      "Test_LED_Off",
    "Test_LED1",         "Test_LED2",         "Test_Audio_RTA",
    "Test_Audio_Input0", "Test_Audio_Input_p4", "Test_Audio_Input_p8",
    "Test_Audio_Input_m10", "Test_Audio_AESa", "Test_Audio_AESb",
    "Test_Audio_SRC"};

namespace {

// The lines a client of port 1213 can make the unit repeat without end (each command, each
// connection): each kind once a minute, with the count of those held back; a command's text is
// cut to a line's bound.
void say(const char* kind, const std::string& line)
{
    static Vorn::PeriodicTrace* lines = new Vorn::PeriodicTrace(std::chrono::minutes(1));
    lines->trace(kind, line);
}

// The same with a printf format, the format the line's kind.
void sayf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void sayf(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    say(format, line);
}

} // namespace

const char* const mfgTestCommandProcessor::DSP_TEST_LDR = "/mnt/nandfs/usr/QuillfarthMfgBypass.ldr";

mfgTestCommandProcessor::mfgTestCommandProcessor(std::shared_ptr<Controller> controller,
                                                 std::shared_ptr<VantleDigBoardDriver> board,
                                                 std::shared_ptr<IFrontPanelView> frontPanel)
    : controller(std::move(controller))
    , board(std::move(board))
    , frontPanel(std::move(frontPanel))
{
}

void mfgTestCommandProcessor::SetAsyncMessageSender(IAsyncMessageSender* target)
{
    if (!target) {
        say("sender cleared", "Clearing AsyncMessageSender");
        sender = nullptr;
        return;
    }
    say("sender set", "Setting AsyncMessageSender");
    sender = [target](std::string const& text) { target->SendAsyncMessage(text); };
}

void mfgTestCommandProcessor::Outbox(std::string text)
{
    if (sender)
        sender(text);
}

void mfgTestCommandProcessor::postEvent(int testCode)
{
    if (controller)
        controller->Process(Controller::TestEvent(testCode));
}

void mfgTestCommandProcessor::muteAudio(bool on)
{
    say(on ? "mute on" : "mute off", std::string("Setting Mute: ") + (on ? "1" : "0"));
    if (board)
        board->SetMute(on);
    HalSetAnalogMute(on);
}

void mfgTestCommandProcessor::baseConfiguration()
{
    FPGA* fpga = FPGA::getFPGAInstance();
    dspRouter(fpga, 64).MfgTestAnalogRouting();
    if (board)
        board->SetAESMasterClock(false);
    fpga->setFPGARefClk(FPGA::REFCLK_INTERNAL);
    fpga->setFPGASampleRate(FPGA::SR_96);
    if (board)
        board->SetSampleRate(96000);
    DSPDriver::GetInstance().SetSampleRate(DSPDriver::SR_96);
    // Answered before the command's own test begins: the board answers an engage and a
    // release alike, so a late answer would confirm the converter test's engage.
    if (board)
        boardConfirms(DigBoardProtocol::_CMD_SRC_ENGAGE, 1, [this] { board->SrcEngage(false); });
}

std::string mfgTestCommandProcessor::ProcessCommand(const std::string& line)
{
    // Several clients may connect; the hardware and the panel take one command at a time.
    std::lock_guard<std::mutex> lock(commandMutex);
    say("command received", "Command received: " + line);
    baseConfiguration();
    const int found = SelectTest(line);
    muteAudio(false);
    switch (found) {
    case 0: return runCPUTest();
    case 1: return runDSPMemTest();
    case 2: return runTrevaneTest();
    case 3: return runLEDTest(1, 1);
    case 4: return runLEDTest(1, 0);
    case 5: return runLEDTest(0, 0);
    case 6: return runHalfLEDTest(1, 1, 1);
    case 7: return runHalfLEDTest(2, 1, 1);
    case 8: return runAudioRTATest();
    case 9: return runAnalogAudioTest();
    case 10: return runAnalogAudiop4Test();
    case 11: return runAnalogAudiop8Test();
    case 12: return runAnalogAudiopm10Test();
    case 13: return runAESATest();
    case 14: return runAESBTest();
    case 15: return runSRCTest();
    default: return "Invalid Test Choice " + line;
    }
}

int mfgTestCommandProcessor::SelectTest(const std::string& line)
{
    for (int i = 0; i < 16; ++i)
        if (line.find(Tests[i]) != std::string::npos)
            return i;
    return -1;
}

std::string mfgTestCommandProcessor::framed(const char* signature, int testCode, std::function<bool()> const& steps)
{
    say(signature, signature);
    muteAudio(true);
    postEvent(testCode);
    // A set-up the hardware did not take has tested nothing: the mute stays, like any failure.
    if (!steps())
        return "Failed\n";
    muteAudio(false);
    return "Passed\n";
}

bool mfgTestCommandProcessor::boardConfirms(std::uint8_t command, unsigned times, std::function<void()> const& send)
{
    if (!board)
        return true;
    const std::uint8_t reply = static_cast<std::uint8_t>(command + 0x40);
    const unsigned before = board->RepliesReceived(reply);
    send();
    if (board->WaitForReplies(reply, before + times, kBoardReplyWait))
        return true;
    sayf("Digital board did not answer command %d", static_cast<int>(command));
    return false;
}

bool mfgTestCommandProcessor::adcsReady()
{
    if (FPGA::getFPGAInstance()->adcsReady())
        return true;
    say("adcs not ready", "ADCs not ready");
    return false;
}

std::string mfgTestCommandProcessor::runCPUTest()
{
    postEvent(0);
    muteAudio(true);
    std::uint64_t freeBytes = 0;
    if (!platform::mfg::freeMemory(freeBytes)) {
        sayf("stat failed. Error code = %d\n", -1);
            return "Failed\n";
    }
    sayf("Memory left = %llu\n", static_cast<unsigned long long>(freeBytes));
    // The test leaves 1 MiB free; too little memory for that is a failure, not a pass.
    const std::uint64_t reserve = 1u << 20;
    if (freeBytes <= reserve) {
        sayf("Too little free memory for the RAM test\n");
        return "Failed\n";
    }
    std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(freeBytes - reserve, platform::mfg::kRamTestCap));
    const char* const name = "/ramtestmem";
    int fd = shm_open(name, O_RDWR | O_CREAT, 0777);
    if (fd < 0) {
        sayf("failed to create shared memory object\n");
        return "Failed\n";
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        sayf("failed to create shared memory object\n");
        close(fd);
        shm_unlink(name);
        return "Failed\n";
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        sayf("Failed to map shared memory \n");
        close(fd);
        shm_unlink(name);
        return "Failed\n";
    }
    const auto address = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(mapped));
    sayf("successfully created shared memory object at vaddr=0x%lx\n%lu\n", address, address);
    sayf("Testing %zu\n", size);
    auto* bytes = static_cast<unsigned char*>(mapped);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i % 256);
    const long long fault = platform::mfg::ramFault();
    if (fault >= 0 && static_cast<unsigned long long>(fault) < size)
        bytes[fault] = static_cast<unsigned char>(~bytes[fault]);
    std::string reply = "Passed\n";
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char expected = static_cast<unsigned char>(i % 256);
        if (bytes[i] != expected) {
            sayf("Memory Error: Read %02x instead of %02x at addr %08lx\n", bytes[i], expected,
                        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(bytes + i)));
            reply = "Failed\n";
            break;
        }
    }
    close(fd);
    munmap(mapped, size);
    shm_unlink(name);
    if (reply == "Passed\n") {
        sayf("Ram Test Passed\n");
        muteAudio(false);
    }
    return reply;
}

std::string mfgTestCommandProcessor::runDSPMemTest()
{
    postEvent(1);
    say("dsp memory test", "Running DSP Mem Test");
    muteAudio(true);
    DSPDriver& dsps = DSPDriver::GetInstance();
    dsps.Stop();
    Wait(1000);
    bool allRan = true;
    for (int dsp = 0; dsp < 4; ++dsp) {
        const int result = platform::mfg::runDspMemoryTest(dsp);
        sayf("Test%d: %d", dsp + 1, result);
        if (result == -1) {
            sayf("shell could not be run\n");
            allRan = false;
            continue;
        }
        if (((result >> 8) & 0xFF) != 1)
            return "Failed\n";
    }
    Wait(1000);
    dsps.Start(true, DSP_TEST_LDR, DSP_TEST_LDR, DSP_TEST_LDR, DSP_TEST_LDR, true);
    dsps.SetSampleRate(DSPDriver::SR_96);
    dsps.SetMute(false);
    dsps.SetIdle(false);
    // A check that could not run has tested nothing: the DSPs run again, the test fails.
    if (!allRan)
        return "Failed\n";
    muteAudio(false);
    return "Passed\n";
}

std::string mfgTestCommandProcessor::runTrevaneTest()
{
    say("trevane test", "std::string mfgTestCommandProcessor::runTrevaneTest()");
    postEvent(2);
    muteAudio(true);
    FPGA* fpga = FPGA::getFPGAInstance();
    if (fpga->getTrevaneInCableStatus() && fpga->getTrevaneOutCableStatus()) {
        muteAudio(false);
        return "Passed\n";
    }
    return "Failed\n";
}

std::string mfgTestCommandProcessor::runLEDTest(LED_STATE state, LED_COLOR color)
{
    return framed("std::string mfgTestCommandProcessor::runLEDTest(LED_STATE, LED_COLOR)", 3, [&] {
        for (LED_ID led = 1; led <= 56; ++led)
            if (frontPanel)
                frontPanel->setLED(led, state, color);
        return panelAnswers();
    });
}

std::string mfgTestCommandProcessor::runHalfLEDTest(LED_ID first, LED_STATE state, LED_COLOR color)
{
    return framed("std::string mfgTestCommandProcessor::runHalfLEDTest(LED_ID, LED_STATE, LED_COLOR)", 5, [&] {
        for (unsigned led = first; led <= 56; led += 2)
            if (frontPanel)
                frontPanel->setLED(static_cast<LED_ID>(led), state, color);
        return panelAnswers();
    });
}

bool mfgTestCommandProcessor::panelAnswers()
{
    // The LED commands go unanswered: only a panel that answers has taken them.
    if (!frontPanel || frontPanel->areYouAlive())
        return true;
    say("panel silent", "Front panel did not answer");
    return false;
}

std::string mfgTestCommandProcessor::runAudioRTATest()
{
    return framed("std::string mfgTestCommandProcessor::runAudioRTATest()", 8, [] {
        dspRouter(FPGA::getFPGAInstance(), 64).MfgTestRTARouting();
        return adcsReady();
    });
}

std::string mfgTestCommandProcessor::runAnalogAudioTest()
{
    return framed("std::string mfgTestCommandProcessor::runAnalogAudioTest()", 9, [] {
        dspRouter(FPGA::getFPGAInstance(), 64).MfgTestAnalogRouting();
        return adcsReady();
    });
}

std::string mfgTestCommandProcessor::analogInputTest(const char* signature, int testCode, int sensitivity)
{
    return framed(signature, testCode, [&] {
        const auto setting = static_cast<IZQDigBoard::InputSensitivity>(sensitivity);
        const bool taken = boardConfirms(VantleDigBoardDriver::SensitivityCommand(setting), 3, [&] {
            for (unsigned bank = 1; bank <= 3; ++bank)
                board->SetInputSensitivity(setting, bank);
        });
        dspRouter(FPGA::getFPGAInstance(), 64).MfgTestAnalogRouting();
        return taken && adcsReady();
    });
}

std::string mfgTestCommandProcessor::runAnalogAudiop4Test()
{
    return analogInputTest("std::string mfgTestCommandProcessor::runAnalogAudiop4Test()", 10, 1);
}

std::string mfgTestCommandProcessor::runAnalogAudiop8Test()
{
    return analogInputTest("std::string mfgTestCommandProcessor::runAnalogAudiop8Test()", 11, 2);
}

std::string mfgTestCommandProcessor::runAnalogAudiopm10Test()
{
    return analogInputTest("std::string mfgTestCommandProcessor::runAnalogAudiopm10Test()", 12, 0);
}

std::string mfgTestCommandProcessor::runAESATest()
{
    return framed("std::string mfgTestCommandProcessor::runAESATest()", 13, [this] {
        FPGA* fpga = FPGA::getFPGAInstance();
        dspRouter(fpga, 64).MfgTestAESRouting();
        if (board)
            board->SetAESMasterClock(true);
        // Without a signal on the AES input the clock cannot lock to it.
        return fpga->setFPGARefClk(FPGA::REFCLK_AES);
    });
}

std::string mfgTestCommandProcessor::runAESBTest()
{
    FPGA* fpga = FPGA::getFPGAInstance();
    fpga->setFPGAPreviewClkSrc(FPGA::REFCLK_HOUSE);
    say("aes b test", "std::string mfgTestCommandProcessor::runAESBTest()");
    muteAudio(true);
    postEvent(14);
    dspRouter(fpga, 64).MfgTestAESRouting();
    if (board)
        board->SetAESMasterClock(false);
    fpga->setFPGARefClk(FPGA::REFCLK_HOUSE);
    // Without 96 kHz on the house clock input the test has not passed.
    if (fpga->getFPGAPreviewClkRate() != FPGA::SR_96)
        return "Failed\n";
    muteAudio(false);
    return "Passed\n";
}

std::string mfgTestCommandProcessor::runSRCTest()
{
    return framed("std::string mfgTestCommandProcessor::runSRCTest()", 15, [this] {
        FPGA* fpga = FPGA::getFPGAInstance();
        fpga->setFPGARefClk(FPGA::REFCLK_INTERNAL);
        const bool engaged = boardConfirms(DigBoardProtocol::_CMD_SRC_ENGAGE, 1, [this] { board->SrcEngage(true); });
        dspRouter(fpga, 64).MfgTestSRCRouting();
        return engaged;
    });
}

const char* const MfgTest::frontPanelUart = "/dev/ser3";

MfgTest::MfgTest(std::shared_ptr<Controller> controller, std::shared_ptr<VantleDigBoardDriver> board,
                 std::string adapter)
    : controller(std::move(controller))
    , board(std::move(board))
    , adapter(std::move(adapter))
{
    std::signal(SIGPIPE, SIG_IGN);
    work = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        ioService.get_executor());
    thread = std::thread([this] { AsioThreadFunction(); });
    frontPanel = std::make_shared<FrontPanelDriver>(std::make_shared<Uart>(frontPanelUart));
    try {
        EnterTestMode();
    } catch (const std::exception& e) {
        // A test server port another socket holds, say: the test mode ends instead of the
        // program.
        std::cout << "Manufacturing test failed: " << e.what() << std::endl;
    }
    work.reset();
}

MfgTest::~MfgTest()
{
    if (server)
        server->Stop();
    server.reset();
    if (thread.joinable())
        thread.join();
    frontPanel.reset();
    board.reset();
    controller.reset();
}

void MfgTest::AsioThreadFunction()
{
    ioService.run();
}

void MfgTest::StopAll()
{
    modeRunning = false;
}

void MfgTest::EnterTestMode()
{
    std::cout << "Entering Tech Test Mode: " << std::endl;
    FPGA* fpga = FPGA::getFPGAInstance();
    if (board)
        board->SetMute(true);
    fpga->setFPGARefClk(FPGA::REFCLK_INTERNAL);
    if (board)
        board->SetAESMasterClock(false);
    fpga->setFPGASampleRate(FPGA::SR_96);
    if (board) {
        board->SetSampleRate(96000);
        board->SetMute(false);
    }
    DSPDriver& dsps = DSPDriver::GetInstance();
    dsps.Stop();
    Wait(500);
    const char* image = mfgTestCommandProcessor::DSP_TEST_LDR;
    dsps.Start(true, image, image, image, image, true);
    Wait(100);
    dsps.SetSampleRate(DSPDriver::SR_96);
    dsps.SetMute(false);
    dsps.SetIdle(false);
    HalSetAnalogMute(false);

    char address[16] = {};
    while (modeRunning && (ethernet_ipaddr(address) == 0 || std::strcmp(address, "0.0.0.0") == 0))
        Wait(100);
    platform::mfg::setTestAddress(adapter, "192.168.1.200");
    Wait(100);

    server = std::make_unique<TextSocketServer>([this] { return CreateMfgTestCommandProcessor(); }, kPort);
    server->Start();
    // Said once the port listens: a client that connects when it reads the line is taken.
    std::cout << "Starting Mfg Test Server" << std::endl;
    while (modeRunning)
        Wait(100);
}

std::shared_ptr<ICommandProcessor> MfgTest::CreateMfgTestCommandProcessor()
{
    say("creating processor", "Creating new MFG Test Command Processor");
    auto processor = std::make_shared<mfgTestCommandProcessor>(controller, board, frontPanel);
    say("made processor", "Made new processor");
    return processor;
}
