#include "platform/usb/UsbCdcDriver.h"

#include "sim/desktop/DesktopTool.h"
#include "tests/support/TempRoot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

using platform::RilboxUSBCDCDriver;

// Records the link's events in order: 'S' suspended, 'R' resumed, 'D' + bytes for data.
class Recorder : public platform::ICDCDriverListener {
public:
    void OnDriverSuspended() override { add("S;"); }
    void OnDriverResumed() override { add("R;"); }
    void OnDataReceived(unsigned char* data, unsigned long len) override
    {
        add("D" + std::string(reinterpret_cast<char*>(data), len) + ";");
    }

    // Waits until the record holds `text`.
    bool waitFor(const std::string& text, int timeoutMs = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return events_.find(text) != std::string::npos; });
    }
    std::string events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_ += e;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string events_;
};

class UsbLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        link_.SetListener(&recorder_);
        ASSERT_EQ(0, link_.Start());
    }

    testsupport::TempRoot root_;
    Recorder recorder_;
    RilboxUSBCDCDriver link_ { RilboxUSBCDCDriver::defaultSocketPath, 300 };
};

TEST_F(UsbLink, WriteWithoutHostIsRefused)
{
    const unsigned char frame[] = { 2, 0, 0, 0, 0, 0 };
    EXPECT_EQ(RilboxUSBCDCDriver::stateSuspended, link_.GetState());
    EXPECT_EQ(-1, link_.Write(frame, sizeof frame));
}

TEST_F(UsbLink, HostComingAndGoingDrivesEventsBeforeData)
{
    sim::DesktopTool host;
    ASSERT_TRUE(host.connect(link_.hostSocketPath()));
    ASSERT_TRUE(host.sendBytes("hello", 5));
    ASSERT_TRUE(recorder_.waitFor("Dhello;"));
    EXPECT_EQ("R;Dhello;", recorder_.events());
    EXPECT_EQ(RilboxUSBCDCDriver::stateConfigured, link_.GetState());

    const unsigned char frame[] = { 2, 0, 4, 0, 0, 0, 7, 0, 0, 0 };
    EXPECT_EQ(0, link_.Write(frame, sizeof frame));
    auto got = host.receiveFrame();
    ASSERT_TRUE(got);
    EXPECT_EQ(2, got->type);
    EXPECT_EQ(std::vector<uint8_t>({ 7, 0, 0, 0 }), got->payload);

    host.disconnect();
    ASSERT_TRUE(recorder_.waitFor("S;"));

    // The next host configures the device again and its bytes arrive after that.
    ASSERT_TRUE(host.connect(link_.hostSocketPath()));
    ASSERT_TRUE(host.sendBytes("again", 5));
    ASSERT_TRUE(recorder_.waitFor("Dagain;"));
    EXPECT_EQ("R;Dhello;S;R;Dagain;", recorder_.events());
}

TEST_F(UsbLink, LargeChunksArriveInPacketsOfAtMostThePacketSize)
{
    sim::DesktopTool host;
    ASSERT_TRUE(host.connect(link_.hostSocketPath()));
    ASSERT_TRUE(recorder_.waitFor("R;"));
    std::string data(3000, 'z');
    ASSERT_TRUE(host.sendBytes(data.data(), data.size()));
    // Every packet holds at most maxPacketSize bytes and all bytes arrive in order.
    for (int i = 0; i < 300; ++i) {
        std::string e = recorder_.events();
        size_t total = 0;
        size_t pos = 0;
        bool withinPacket = true;
        while ((pos = e.find('D', pos)) != std::string::npos) {
            size_t end = e.find(';', pos);
            size_t len = end - pos - 1;
            withinPacket = withinPacket && len <= RilboxUSBCDCDriver::maxPacketSize;
            total += len;
            pos = end;
        }
        EXPECT_TRUE(withinPacket);
        if (total == data.size())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "not all bytes arrived";
}

TEST_F(UsbLink, WriteWhoseCompletionDoesNotArriveReturnsTwo)
{
    sim::DesktopTool host;
    ASSERT_TRUE(host.connect(link_.hostSocketPath()));
    ASSERT_TRUE(recorder_.waitFor("R;"));
    // The host reads nothing: once the socket's buffers are full a write cannot complete.
    std::vector<unsigned char> frame(8192, 0x55);
    int result = 0;
    for (int i = 0; i < 2000 && result == 0; ++i)
        result = link_.Write(frame.data(), frame.size());
    EXPECT_EQ(2, result);
    // The transfer still in progress blocks the next write.
    EXPECT_EQ(-1, link_.Write(frame.data(), frame.size()));
}

TEST_F(UsbLink, HostLeavingDuringAWriteFailsIt)
{
    sim::DesktopTool host;
    ASSERT_TRUE(host.connect(link_.hostSocketPath()));
    ASSERT_TRUE(recorder_.waitFor("R;"));
    std::vector<unsigned char> frame(8192, 0x55);
    int result = 0;
    for (int i = 0; i < 2000 && result == 0; ++i)
        result = link_.Write(frame.data(), frame.size());
    ASSERT_EQ(2, result);
    host.disconnect();
    ASSERT_TRUE(recorder_.waitFor("S;"));
    EXPECT_EQ(-1, link_.Write(frame.data(), frame.size()));
}

TEST_F(UsbLink, StopWhileAnotherThreadWritesEndsItsWrites)
{
    sim::DesktopTool host;
    ASSERT_TRUE(host.connect(link_.hostSocketPath()));
    ASSERT_TRUE(recorder_.waitFor("R;"));
    std::atomic<int> written { 0 };
    std::atomic<int> last { 0 };
    std::thread writer([&] {
        const unsigned char frame[] = { 1, 2, 3, 4 };
        int result = 0;
        while ((result = link_.Write(frame, sizeof frame)) == 0)
            ++written;
        last = result;
    });
    while (written < 20 && last == 0)
        std::this_thread::yield();
    link_.Stop();
    writer.join();
    EXPECT_GE(written.load(), 20);
    EXPECT_EQ(-1, last.load()) << "a write after the stop is refused";
}

TEST(UsbLinkStart, FailsWhenTheSocketCannotBeMade)
{
    testsupport::TempRoot root;
    root.write("/dev", "a file where the folder should be");
    RilboxUSBCDCDriver link;
    EXPECT_EQ(1, link.Start());
}

TEST(UsbLinkStart, StopsAndStartsAgainAndHasOneInstance)
{
    testsupport::TempRoot root;
    EXPECT_EQ(RilboxUSBCDCDriver::GetInstance(), RilboxUSBCDCDriver::GetInstance());
    RilboxUSBCDCDriver link;
    ASSERT_EQ(0, link.Start());
    link.Stop();
    ASSERT_EQ(0, link.Start());
    sim::DesktopTool host;
    EXPECT_TRUE(host.connect(link.hostSocketPath()));
}

}
