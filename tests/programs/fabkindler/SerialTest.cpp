#include "programs/fabkindler/FrontPanel.h"
#include "programs/fabkindler/Serial.h"
#include "platform/serial/PtyPeer.h"
#include "platform/serial/SerialDevice.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fabkindler {
namespace {

using namespace std::chrono_literals;

// The board side of the port: records what fabkindler writes and answers through
// `answer`, which a test may set.
class SerialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setSerialTiming(SerialTiming {});
        peer.open(kSerialDevice);
        peer.start([this](const unsigned char* d, std::size_t n) {
            std::function<void(const std::string&)> reply;
            {
                std::lock_guard<std::mutex> lock(mutex);
                received.insert(received.end(), d, d + n);
                reply = answer;
            }
            changed.notify_all();
            if (reply)
                reply(std::string(reinterpret_cast<const char*>(d), n));
        });
        InitUart();
        ASSERT_NE(uart_fd, -1);
    }
    void TearDown() override
    {
        CloseUart();
        peer.close();
        setSerialTiming(SerialTiming {});
    }

    std::vector<unsigned char> waitReceived(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, 5s, [&] { return received.size() >= count; });
        return received;
    }

    testsupport::TempRoot root;
    platform::PtyPeer peer;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<unsigned char> received;
    std::function<void(const std::string&)> answer;
};

unsigned referenceCrc(const unsigned char* data, std::size_t n)
{
    unsigned crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= unsigned(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc;
}

TEST(XmodemCrc, CheckValue)
{
    unsigned crc = 0;
    for (char c : std::string("123456789"))
        crc = Uart_xmodem_calculate_crc(crc, static_cast<unsigned char>(c));
    EXPECT_EQ(crc, 0x31C3u);
}

TEST_F(SerialTest, XmodemPacketCarriesBlockNumberDataAndCrc)
{
    unsigned char block[128];
    for (int i = 0; i < 128; ++i)
        block[i] = static_cast<unsigned char>(i * 7 + 3);
    Uart_Xmodem(block, 1);

    std::vector<unsigned char> packet = waitReceived(133);
    ASSERT_EQ(packet.size(), 133u);
    EXPECT_EQ(packet[0], 0x01);
    EXPECT_EQ(packet[1], 0x01);
    EXPECT_EQ(packet[2], 0xFE);
    EXPECT_TRUE(std::equal(block, block + 128, packet.begin() + 3));
    unsigned crc = referenceCrc(block, 128);
    EXPECT_EQ(packet[131], crc >> 8);
    EXPECT_EQ(packet[132], crc & 0xFF);
}

TEST_F(SerialTest, ClosedPortSendsNothingAndEveryWaitRunsOut)
{
    CloseUart();
    setSerialTiming(SerialTiming {std::chrono::microseconds(10), 50});
    const unsigned char b = 0x80;
    Uart_write(&b);
    unsigned char block[128] = {};
    Uart_Xmodem(block, 1);
    Uart_write("T#");
    EXPECT_EQ(waitForPrompt('>'), 0);
    EXPECT_EQ(waitForIt(), 0);
    EXPECT_EQ(waitForFRDY(), 0);
    EXPECT_EQ(getOneUnsignedChar(), 0);
    EXPECT_EQ(waitForLong(), 0u);
    // Anything sent would have arrived by now: a later write through a reopened port
    // is the first thing the board sees.
    InitUart();
    Uart_write("x");
    EXPECT_EQ(waitReceived(1), std::vector<unsigned char>({'x'}));
}

TEST_F(SerialTest, AHungUpLineIsNoAnswerToEveryWait)
{
    peer.close();
    EXPECT_EQ(waitForPrompt('>'), 0);
    EXPECT_EQ(waitForIt(), 0);
    EXPECT_EQ(waitForFRDY(), 0);
    EXPECT_EQ(getOneChar(), 0);
    EXPECT_EQ(waitForLong(), 0u);
}

TEST_F(SerialTest, PromptWaitFindsThePromptAnywhereInARead)
{
    peer.send("abc>def");
    EXPECT_EQ(waitForPrompt('>'), 1);
    // Bytes without the prompt do not end the wait; it runs out.
    peer.send("xyz\n\r");
    EXPECT_EQ(waitForPrompt('>'), 0);
}

TEST_F(SerialTest, FlashReadyNeedsTheStatusWithoutThePromptInTheSameRead)
{
    peer.send("\n\r0x00000001\n\r>");
    EXPECT_EQ(waitForFRDY(), 0);
    peer.send("\n\r0x00000001");
    EXPECT_EQ(waitForFRDY(), 1);
    peer.send("\n\r>");
    EXPECT_EQ(waitForPrompt('>'), 1);
    peer.send("\n\r0x00000000");
    EXPECT_EQ(waitForFRDY(), 0);
}

// A line that keeps delivering bytes without the prompt or the status cannot hold a
// wait: it gives up after a bounded number of bytes, as after its empty reads.
TEST_F(SerialTest, EndlessChatterEndsPromptAndStatusWaits)
{
    for (int (*wait)() : {+[] { return waitForPrompt('>'); }, +[] { return waitForFRDY(); }}) {
        std::atomic<bool> stop {false};
        std::atomic<bool> stopped {false};
        std::thread chatter([&] {
            const std::string noise(64, '.');
            for (int sent = 0; !stop && sent < (1 << 20); sent += 64)
                peer.send(noise);
            stopped = true;
        });
        const unsigned long before = bytesReceived();
        EXPECT_EQ(wait(), 0);
        const unsigned long taken = bytesReceived() - before;
        stop = true;
        // The chatter may be waiting for room on the line: take what it sends until it ends.
        while (!stopped) {
            Uart_read(readData, sizeof readData);
            platform::waitReadable(uart_fd, 1ms);
        }
        chatter.join();
        while (Uart_read(readData, sizeof readData) > 0) {
        }
        EXPECT_GE(taken, kWaitBytes);
        EXPECT_LT(taken, kWaitBytes + sizeof readData);
    }
}

TEST_F(SerialTest, LongWordIsAssembledLeastSignificantByteFirst)
{
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12};
    peer.send(bytes, sizeof bytes);
    EXPECT_EQ(waitForLong(), 0x12345678u);
}

TEST_F(SerialTest, FrameWaitFeedsTheReplyParser)
{
    FrontPanel* fp = FrontPanel::getFrontPanelInstance();
    fp->state = 0;
    fp->alive = 0;
    const unsigned char alive[] = {0xC0, 0x3F};
    peer.send(alive, sizeof alive);
    EXPECT_EQ(waitForIt(), 1);
    EXPECT_EQ(fp->alive, 1);
}

// The counted waits are paced by time: a board that answers a few milliseconds late
// (a scheduling stall) is not taken for a silent one. Each empty read waits up to 5 ms here,
// so that the test's own answering thread, late on a loaded host, still comes within the
// wait; reads that did not wait would use up the count long before the answer.
TEST_F(SerialTest, LateAnswerIsNotTakenForSilence)
{
    setSerialTiming(SerialTiming {std::chrono::milliseconds(5), kFrameReads});
    {
        std::lock_guard<std::mutex> lock(mutex);
        answer = [this](const std::string&) {
            std::this_thread::sleep_for(10ms);
            peer.send("\n\r>");
        };
    }
    Uart_write("T#");
    EXPECT_EQ(waitForPrompt('>'), 1);
}

TEST(SerialPort, MissingDeviceIsReported)
{
    testsupport::TempRoot root;
    std::ostringstream err;
    setSerialErrorStream(&err);
    InitUart();
    setSerialErrorStream(nullptr);
    EXPECT_EQ(uart_fd, -1);
    EXPECT_EQ(err.str(), "Error with open().  Make sure " + root.dir() + "/dev/ser5 exists.\n");
}

}
}
