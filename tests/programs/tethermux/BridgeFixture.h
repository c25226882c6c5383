#pragma once
// A running bridge in a temporary platform root with a simulated desktop tool attached:
// the link on its socket, the connection with fake Ethernet addresses, start-up done,
// the console captured.
#include "platform/core/Paths.h"
#include "platform/usb/UsbCdcDriver.h"
#include "programs/tethermux/Connection.h"
#include "programs/tethermux/Console.h"
#include "programs/tethermux/Startup.h"
#include "sim/desktop/DesktopTool.h"
#include "tests/support/TempRoot.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tethermuxtest {

// Ethernet addresses as a test sets them.
class FakeNetwork : public tethermux::NetworkAddressSource {
public:
    bool macAddress(unsigned char mac[6]) override
    {
        if (!macKnown)
            return false;
        std::memcpy(mac, mac_, 6);
        return true;
    }
    bool ipAddress(char text[16]) override
    {
        std::memcpy(text, "xxx.xxx.xxx.xxx", 16);
        if (ip.empty())
            return false;
        std::memcpy(text, ip.c_str(), ip.size() + 1);
        return linkActive;
    }

    bool macKnown = true;
    unsigned char mac_[6] = { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E };
    std::string ip = "10.0.0.5";
    bool linkActive = true;
};

// Collects what the program prints.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        tethermux::setConsoleSink([this](const std::string& t) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_ += t;
        });
    }
    ~ConsoleCapture() { tethermux::setConsoleSink(nullptr); }
    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    // Waits until the console holds `part`.
    bool waitFor(const std::string& part, int timeoutMs = 3000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            if (text().find(part) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

class Bridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, tethermux::startBridge(link_, *connection_, listener_));
        ASSERT_TRUE(tool_.connect(link_.hostSocketPath()));
        ASSERT_TRUE(console_.waitFor("USB Inserted\n"));
    }
    void TearDown() override
    {
        tool_.disconnect();
        link_.Stop();
        connection_.reset();
    }

    // The text of a failure reply, or a note of what came instead.
    static std::string failureOf(const std::optional<sim::Reply>& reply)
    {
        if (!reply)
            return "<no reply>";
        if (reply->type() != sim::msg::FailureResponse)
            return "<reply type " + std::to_string(reply->type()) + ">";
        return reply->failure();
    }

    // Opens a file and returns its handle (-1 on failure).
    int64_t open(const std::string& path, bool read, int8_t mode)
    {
        auto reply = tool_.openFile(path, read, mode);
        if (!reply || reply->type() != sim::msg::FileOpenResponse)
            return -1;
        return reply->fields().i64();
    }

    // The data of a read reply ("<failure text>" for a failure).
    std::string read(int64_t handle, uint32_t count)
    {
        auto reply = tool_.readFile(handle, count);
        if (!reply || reply->type() != sim::msg::FileReadResponse)
            return "<" + failureOf(reply) + ">";
        auto f = reply->fields();
        f.i64();
        uint32_t n = f.u32();
        return f.bytes(n);
    }

    testsupport::TempRoot root_;
    ConsoleCapture console_;
    std::shared_ptr<FakeNetwork> network_ = std::make_shared<FakeNetwork>();
    platform::RilboxUSBCDCDriver link_ { platform::RilboxUSBCDCDriver::defaultSocketPath, 2000 };
    std::unique_ptr<tethermux::AmbervaultConnection> connection_ =
        std::make_unique<tethermux::AmbervaultConnection>(network_);
    tethermux::ConnectionListener listener_;
    sim::DesktopTool tool_;
};

}
