#include "drivers/CSPIPort.h"
#include "platform/pins/Pio.h"
#include "platform/spi/Spi.h"
#include "sim/dspbus/SpiDsp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pio = platform::pio;
namespace spi = platform::spi;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

struct Frames : IPortListener {
    std::mutex mutex;
    std::vector<Bytes> frames;
    void OnDataReceived(const char* data, unsigned long length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.emplace_back(data, data + length);
    }
    std::vector<Bytes> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
};

// One running DSP (DSP4: device 2, pin 15) on an open port.
class SpiPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        pio::reset();
        spi::connect(spi::kBus1, dsp.device(), &dsp);
        dsp.setRunning();
        ASSERT_TRUE(port.Open(spi::kBus1, dsp.device()));
        port.SetListener(&listener);
        pio::Window a = pio::map(pio::windowAddress(pio::A), pio::kWindowSize);
        a.read(pio::kInterruptStatus);   // drop the boot edge
    }
    void TearDown() override
    {
        port.Close();
        dsp.stop();
        spi::disconnect(spi::kBus1, dsp.device());
        pio::reset();
    }

    // What the DSP driver's interrupt thread does once: takes PIO A's events to the port.
    // Waits up to a second for an event; false when none came.
    bool pump()
    {
        pio::Window a = pio::map(pio::windowAddress(pio::A), pio::kWindowSize);
        for (int i = 0; i < 1000 && !(pio::pendingEvents(pio::A) & dsp.line()); ++i)
            std::this_thread::sleep_for(1ms);
        unsigned status = a.read(pio::kInterruptStatus);
        if (!(status & dsp.line()))
            return false;
        port.Process(status);
        return true;
    }
    void queueReply(const Bytes& bytes) { dsp.reply(bytes.data(), bytes.size()); }

    sim::SpiDsp dsp {3};
    CSPIPort port;
    Frames listener;
};

}

TEST_F(SpiPort, FramedWrites)
{
    EXPECT_EQ(spi::configOf(spi::kBus1, 2).mode, 0x1008u);
    EXPECT_EQ(spi::configOf(spi::kBus1, 2).clockRate, 50000000u);

    std::string full(128, 'a');
    std::string over(129, 'b');
    testing::internal::CaptureStdout();
    port.Write(full.data(), full.size());
    port.Write(over.data(), over.size());
    port.Write("x", 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Write error: byteCount Large.\n");
    ASSERT_EQ(dsp.frames().size(), 1u);
    EXPECT_EQ(dsp.frames()[0], Bytes(full.begin(), full.end()));

    port.Close();
    testing::internal::CaptureStdout();
    port.Write("late", 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dsp.frames().size(), 1u);
}

TEST_F(SpiPort, TwoEdgesPerFrame)
{
    queueReply({1, 2, 3});
    queueReply({4, 5});
    ASSERT_TRUE(pump());   // first edge: the frame is read
    EXPECT_EQ(listener.get(), (std::vector<Bytes> {{1, 2, 3}}));
    ASSERT_TRUE(pump());   // second edge: the read ends
    ASSERT_TRUE(pump());
    ASSERT_TRUE(pump());
    EXPECT_EQ(listener.get(), (std::vector<Bytes> {{1, 2, 3}, {4, 5}}));
    EXPECT_EQ(dsp.reads(), 2);

    // Three edges with nothing behind the third: read, end, read (which finds nothing).
    const unsigned status = dsp.line();
    queueReply({9});
    ASSERT_TRUE(pump());
    testing::internal::CaptureStdout();
    port.Process(status);
    port.Process(status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PortDIntThread error: read size.\n");
    EXPECT_EQ(dsp.reads(), 4);
}

TEST_F(SpiPort, EventsForOtherLinesOrWithTheLineHighAreIgnored)
{
    queueReply({7});
    for (int i = 0; i < 1000 && !(pio::pendingEvents(pio::A) & dsp.line()); ++i)
        std::this_thread::sleep_for(1ms);
    port.Process(0x4 | 0x8 | 0x1000000);   // DSP1, DSP2, DSP3
    EXPECT_EQ(dsp.reads(), 0);

    pio::setInput(pio::A, dsp.line(), true);
    testing::internal::CaptureStdout();
    port.Process(0x8000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Process error: Int High.\n");
    EXPECT_EQ(dsp.reads(), 0);
    pio::setInput(pio::A, dsp.line(), false);
    port.Process(0x8000);
    EXPECT_EQ(listener.get(), (std::vector<Bytes> {{7}}));
}

TEST_F(SpiPort, WriteWaitsForTheSecondEdge)
{
    queueReply({1});
    ASSERT_TRUE(pump());
    std::atomic<bool> sent {false};
    testing::internal::CaptureStdout();
    std::thread writer([&] {
        port.Write("req", 3);
        sent = true;
    });
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(sent.load());
    EXPECT_TRUE(dsp.frames().empty());
    ASSERT_TRUE(pump());   // the second edge releases the writer at once
    writer.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Write error: read/write active.\n");
    ASSERT_EQ(dsp.frames().size(), 1u);
    EXPECT_EQ(dsp.frames()[0], (Bytes {'r', 'e', 'q'}));
}

TEST_F(SpiPort, FailedReadCannotHoldWritersForever)
{
    spi::disconnect(spi::kBus1, dsp.device());   // the read fails
    testing::internal::CaptureStdout();
    port.Process(dsp.line());
    spi::connect(spi::kBus1, dsp.device(), &dsp);
    port.setHandshakeLimit(100ms);
    port.Write("go", 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PortDIntThread error: read size.\n"), std::string::npos);
    EXPECT_NE(out.find("Write error: read handshake did not end; sending anyway.\n"), std::string::npos);
    ASSERT_EQ(dsp.frames().size(), 1u);
}

TEST(SpiPortOpen, FailedOpenLeavesThePortClosed)
{
    spi::setPresent(spi::kBus1, false);
    CSPIPort port;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(port.Open(spi::kBus1, 0));
    std::string err = testing::internal::GetCapturedStderr();
    spi::setPresent(spi::kBus1, true);
    EXPECT_NE(err.find("SPI open failed, _spi_fd = -1 errno = "), std::string::npos);
    EXPECT_FALSE(port.isOpen());
    testing::internal::CaptureStdout();
    port.Write("x", 1);
    port.Process(0xFFFFFFFF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A device without a peer: the configuration fails and the port still opens.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(port.Open(spi::kBus1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "spi_setcfg failed.\n");
    EXPECT_EQ(CSPIPort::lineMask(7), 0u);
}
