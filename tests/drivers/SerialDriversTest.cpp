#include "drivers/FrontPanelDriver.h"
#include "drivers/Uart.h"
#include "drivers/VantleDigBoardDriver.h"
#include "sim/digboard/DigBoardSim.h"
#include "sim/panel/PanelSim.h"
#include "tests/drivers/FakePort.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testdrivers::FakePort;
using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;

namespace {

// Collects what a port delivers.
struct Collector : IPortListener {
    std::mutex mutex;
    std::condition_variable changed;
    Bytes bytes;
    std::vector<std::size_t> chunks;

    void OnDataReceived(const char* data, unsigned long length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        bytes.insert(bytes.end(), data, data + length);
        chunks.push_back(length);
        changed.notify_all();
    }
    Bytes waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, 5s, [&] { return bytes.size() >= count; });
        return bytes;
    }
};

}

TEST(Uart, DeliversChunksToTheListenerAndWritesEveryByte)
{
    testsupport::TempRoot root;
    platform::PtyPeer peer;
    peer.open("/dev/ser5");
    Bytes atPeer;
    std::mutex m;
    peer.start([&](const unsigned char* d, std::size_t n) {
        std::lock_guard<std::mutex> lock(m);
        atPeer.insert(atPeer.end(), d, d + n);
    });
    auto uart = std::make_shared<Uart>("/dev/ser5");
    ASSERT_TRUE(uart->isOpen());

    // Without a listener the bytes are dropped and reading goes on.
    peer.send("dropped");
    std::this_thread::sleep_for(50ms);
    Collector collector;
    uart->SetListener(&collector);
    Bytes big(300);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i);
    peer.send(big.data(), big.size());
    EXPECT_EQ(collector.waitFor(300), big);
    for (std::size_t n : collector.chunks)
        EXPECT_TRUE(n >= 1 && n <= 128) << n;

    std::string text(1000, 'x');
    uart->Write(text.data(), text.size());
    for (int i = 0; i < 500; ++i) {
        std::lock_guard<std::mutex> lock(m);
        if (atPeer.size() >= text.size())
            break;
        m.unlock();
        std::this_thread::sleep_for(5ms);
        m.lock();
    }
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(atPeer.size(), text.size());
}

TEST(Uart, MissingDeviceIgnoresWrites)
{
    testsupport::TempRoot root;
    testing::internal::CaptureStdout();
    Uart uart("/dev/ser9");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no serial Port found: /dev/ser9\n");
    EXPECT_FALSE(uart.isOpen());
    uart.Write("abc", 3);
}

TEST(CUARTPort, OpensLateAndPrefixesEveryWriteWithItsLength)
{
    testsupport::TempRoot root;
    CUARTPort port;
    EXPECT_FALSE(port.Open("/dev/ser3"));
    port.Write("x", 1);   // closed: nothing happens

    platform::PtyPeer peer;
    peer.open("/dev/ser3");
    Collector atPeer;
    peer.start([&](const unsigned char* d, std::size_t n) { atPeer.OnDataReceived(reinterpret_cast<const char*>(d), n); });
    ASSERT_TRUE(port.Open("/dev/ser3"));
    Collector received;
    port.SetListener(&received);
    port.Write("abc", 3);
    EXPECT_EQ(atPeer.waitFor(7), (Bytes {3, 0, 0, 0, 'a', 'b', 'c'}));
    peer.send("hi");
    EXPECT_EQ(received.waitFor(2), (Bytes {'h', 'i'}));
    port.Close();
    peer.close();
}

// The shared port lives as long as the process: this runs in a fresh process of its own,
// so it holds whatever ran before it in this one.
TEST(DigBoardDriverDeathTest, NothingSentBeforeASharedPortExists)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VantleDigBoardDriver driver;
            testing::internal::CaptureStdout();
            driver.SetMute(true);
            driver.SetSampleRate(48000);
            bool valid = VantleDigBoardDriver::isIportValid();
            std::string out = testing::internal::GetCapturedStdout();
            std::fputs(out.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(valid ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "^Digital Board Driver is not yet initialized\n"
        "Digital Board Driver is not yet initialized\n"
        "Digital Board Driver is not yet initialized\n$");
}

TEST(DigBoardDriver, CommandFrames)
{
    auto port = std::make_shared<FakePort>();
    VantleDigBoardDriver driver(port);
    struct Case {
        const char* name;
        std::function<void()> call;
        Bytes frame;   // empty: nothing sent
    };
    const Case cases[] = {
        {"alive", [&] { driver.SendAreYouAlive(); }, {0x80, 0x7F}},
        {"mute", [&] { driver.SetMute(true); }, {0x8A, 0x75}},
        {"unmute", [&] { driver.SetMute(false); }, {0x8B, 0x74}},
        {"44.1k", [&] { driver.SetSampleRate(44100); }, {0x82, 0x7D, 0x01, 0x01, 0x00}},
        {"48k", [&] { driver.SetSampleRate(48000); }, {0x82, 0x7D, 0x01, 0x01, 0x00}},
        {"96k", [&] { driver.SetSampleRate(96000); }, {0x82, 0x7D, 0x02, 0x01, 0x01}},
        {"176.4k", [&] { driver.SetSampleRate(176400); }, {0x82, 0x7D, 0x03, 0x01, 0x02}},
        {"32k", [&] { driver.SetSampleRate(32000); }, {}},
        {"version", [&] { EXPECT_EQ(driver.GetVersion(), 0); }, {0xBF, 0x40}},
        {"gain 0", [&] { driver.SetInputSensitivity(IZQDigBoard::Sensitivity0, 3); }, {0x8C, 0x73, 0x03, 0x01, 0x02}},
        {"gain 1", [&] { driver.SetInputSensitivity(IZQDigBoard::Sensitivity1, 2); }, {0x8D, 0x72, 0x02, 0x01, 0x01}},
        {"gain 2", [&] { driver.SetInputSensitivity(IZQDigBoard::Sensitivity2, 1); }, {0x8E, 0x71, 0x01, 0x01, 0x00}},
        {"bank 0", [&] { driver.SetInputSensitivity(IZQDigBoard::Sensitivity1, 0); }, {}},
        {"bank 4", [&] { driver.SetInputSensitivity(IZQDigBoard::Sensitivity1, 4); }, {}},
        {"gain 3", [&] { driver.SetInputSensitivity(static_cast<IZQDigBoard::InputSensitivity>(3), 1); }, {}},
        {"src on", [&] { driver.SrcEngage(true); }, {0x8F, 0x70, 0x01, 0x01, 0x00}},
        {"aes master", [&] { driver.SetAESMasterClock(true); }, {0x83, 0x7C, 0x01, 0x01, 0x00}},
        {"aes slave", [&] { driver.SetAESMasterClock(false); }, {0x83, 0x7C, 0x00, 0x00, 0xFF}},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port->clear();
        c.call();
        auto sent = port->sent();
        if (c.frame.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], c.frame);
        }
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Invalid Sample Rate Set in VantleDigBoardDriver32000\n"), std::string::npos);
    EXPECT_NE(out.find("Invalid Bank value0\n"), std::string::npos);
    EXPECT_NE(out.find("Invalid Bank value4\n"), std::string::npos);
}

TEST(DigBoardDriver, SharedPortAndReplies)
{
    auto port = std::make_shared<FakePort>();
    VantleDigBoardDriver boot(port);
    VantleDigBoardDriver later;   // on the shared port; its protocol receives now
    later.SetMute(false);
    EXPECT_EQ(port->sent().size(), 1u);

    testing::internal::CaptureStdout();
    port->deliver({0xC2, 0x3D, 0xCA, 0x35, 0xFF, 0x00, 0x07, 0x00, 0x01, 0x06});
    port->deliver({0x12, 0xED});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown response in Dig Board Driver: 12\n");
}

// The board's port outlives the drivers made on it (the device manager makes one at start-up
// only to ask the version): a reply arriving after a driver is gone must not reach it.
TEST(DigBoardDriver, ADriverThatIsGoneIsNoLongerThePortsListener)
{
    auto port = std::make_shared<FakePort>();
    {
        VantleDigBoardDriver boot(port);
        boot.GetVersion();
        EXPECT_NE(nullptr, port->listener);
    }
    EXPECT_EQ(nullptr, port->listener);
    port->deliver({0xC2, 0x3D, 0xCA, 0x35, 0xFF, 0x00, 0x07, 0x00, 0x01, 0x06});

    // A later driver on the shared port is its listener until it goes; an earlier driver
    // going away then leaves it in place.
    auto first = std::make_unique<VantleDigBoardDriver>(port);
    VantleDigBoardDriver later;
    IPortListener* const current = port->listener;
    first.reset();
    EXPECT_EQ(current, port->listener);
}

TEST(DigBoardDriver, TalksToTheSimulatedBoard)
{
    testsupport::TempRoot root;
    sim::DigBoardSim board;
    board.start("/dev/ser5");
    auto uart = std::make_shared<Uart>("/dev/ser5");
    {
        VantleDigBoardDriver driver(uart);
        driver.SetSampleRate(96000);
        driver.SetMute(true);
        driver.SetInputSensitivity(IZQDigBoard::Sensitivity2, 3);
        driver.SendAreYouAlive();
        ASSERT_TRUE(board.waitForApplicationFrames(4, 5000));
        EXPECT_EQ(board.applicationFrames(),
                  (std::vector<Bytes> {{0x82, 0x7D, 0x02, 0x01, 0x01},
                                       {0x8A, 0x75},
                                       {0x8E, 0x71, 0x03, 0x01, 0x02},
                                       {0x80, 0x7F}}));
        // A board left running keeps no record, and still counts what it takes.
        board.setRecording(false);
        driver.SendAreYouAlive();
        ASSERT_TRUE(board.waitForApplicationFrames(5, 5000));
        EXPECT_TRUE(board.applicationFrames().empty());
        std::this_thread::sleep_for(50ms);   // the board's replies are taken silently
        board.stop();
    }
}

TEST(FrontPanelDriver, LedFrames)
{
    auto port = std::make_shared<FakePort>();
    FrontPanelDriver panel(port);
    panel.setLED(25, 1, 1);
    panel.setLED(3, 0, 1);
    panel.setLED(5, 1, 0);
    panel.setLED(7, 9, 0);
    EXPECT_EQ(port->sent(), (std::vector<Bytes> {{0x86, 0x79, 0x19, 0x10, 0x01, 0x28},
                                                  {0x86, 0x79, 0x03, 0x00, 0x01, 0x02},
                                                  {0x86, 0x79, 0x05, 0x20, 0x01, 0x24},
                                                  {0x86, 0x79, 0x07, 0x20, 0x01, 0x26}}));
    const std::uint8_t color1[] = {0x00, 0x10, 0x11, 0x12, 0x13, 0x14, 0x10};
    const std::uint8_t color0[] = {0x00, 0x20, 0x21, 0x22, 0x23, 0x24, 0x20};
    for (int state = 0; state <= 6; ++state) {
        EXPECT_EQ(FrontPanelDriver::ledCode(static_cast<LED_STATE>(state), 1), color1[state]);
        EXPECT_EQ(FrontPanelDriver::ledCode(static_cast<LED_STATE>(state), 0), color0[state]);
        EXPECT_EQ(FrontPanelDriver::ledCode(static_cast<LED_STATE>(state), 7), color0[state]);
    }
    unsigned char states[2] = {1, 1};
    port->clear();
    panel.setAllLEDs(states, 2);
    EXPECT_TRUE(port->sent().empty());
}

// A panel that answers before the driver begins to wait: the reply is not missed.
TEST(FrontPanelDriver, AReplyBeforeTheWaitCounts)
{
    struct AnsweringPort : FakePort {
        void Write(const char* data, unsigned long length) override
        {
            FakePort::Write(data, length);
            deliver({0xFF, 0x00, 0x07, 0x00, 0x01, 0x06});   // version 7, on the writer's thread
        }
    };
    FrontPanelDriver panel(std::make_shared<AnsweringPort>(), 10s);
    EXPECT_EQ(panel.getVersion(), 7);
    EXPECT_TRUE(panel.areYouAlive()) << "a version reply is a sign of life";
}

TEST(FrontPanelDriver, AnsweringAndSilentPanels)
{
    testsupport::TempRoot root;
    sim::PanelSim sim;
    sim.start("/dev/ser3");
    sim.setVersion(7);
    {
        // A reply ends the wait as it comes: a long wait costs nothing on an answering panel.
        auto uart = std::make_shared<Uart>("/dev/ser3");
        FrontPanelDriver panel(uart, 60s);
        EXPECT_EQ(panel.getVersion(), 7);
        EXPECT_TRUE(panel.areYouAlive()) << "a version reply is a sign of life";
        sim.setAnswer(sim::PanelSim::Answer::Alive);
        EXPECT_TRUE(panel.areYouAlive());
        sim.sendRaw({0xC6, 0x39});   // accepted and ignored

        panel.setLED(25, 2, 1);
        ASSERT_TRUE(sim.waitForFrames(4, 5000));
        EXPECT_EQ(sim.ledCode(25), 0x11);
        // A panel left running keeps no record, and still counts and shows what it takes.
        sim.setRecording(false);
        panel.setLED(26, 1, 1);
        ASSERT_TRUE(sim.waitForFrames(5, 5000));
        EXPECT_TRUE(sim.frames().empty());
        EXPECT_EQ(sim.ledCode(26), 0x10);
    }
    // A silent panel: each question gives up after the whole wait, never before it.
    sim.setAnswer(sim::PanelSim::Answer::Silent);
    auto uart = std::make_shared<Uart>("/dev/ser3");
    FrontPanelDriver panel(uart, 100ms);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(panel.getVersion(), -1);
    EXPECT_FALSE(panel.areYouAlive());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    sim.stop();
}
