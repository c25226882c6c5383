// The simulated DSP on its own: what it takes in, what it sends back and how.
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "sim/dsp/SimDsp.h"
#include "sim/dsp/SimDspPort.h"
#include "sim/dsp/Wire.h"

using simdsp::Fault;
using simdsp::SimDsp;

namespace {

// Collects the runs the DSP sends.
class Runs {
public:
    explicit Runs(SimDsp& dsp)
    {
        dsp.SetReplySink([this](const char* data, size_t length) {
            std::lock_guard<std::mutex> lock(_mutex);
            _runs.emplace_back(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
            _changed.notify_all();
        });
    }
    std::vector<std::vector<uint8_t>> wait(size_t count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait_for(lock, std::chrono::seconds(2), [&] { return _runs.size() >= count; });
        return _runs;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::vector<uint8_t>> _runs;
};

// A frame as the browser writes it.
std::vector<char> frame(const std::vector<uint8_t>& address, uint8_t type, uint16_t serial,
                        const std::vector<uint8_t>& payload)
{
    simdsp::ByteWriter w;
    w.bytes = address;
    w.u8(type);
    w.u32(static_cast<uint32_t>(payload.size()));
    w.u16(serial);
    w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
    return std::vector<char>(w.bytes.begin(), w.bytes.end());
}

void send(SimDsp& dsp, const std::vector<char>& f)
{
    dsp.Receive(f.data(), f.size());
}

std::vector<uint8_t> text(const std::string& s)
{
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}

TEST(SimDsp, AnswersWithTheRequestsSerialAndRecordsIt)
{
    SimDsp dsp;
    Runs runs(dsp);
    send(dsp, frame({}, 0x80, 0x1234, {}));
    auto got = runs.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<uint8_t>{0x81, 9, 0, 0, 0, 0x34, 0x12, 1, 12, 0, 0, 0, 0, 0x2A, 0x2A, 0x2A}));
    auto requests = dsp.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].wellFormed);
    EXPECT_EQ(requests[0].serial, 0x1234);
}

TEST(SimDsp, AnswersAtOnceWhenIdleAndKeepsTheOrderBehindARequestInHand)
{
    SimDsp dsp;
    Runs runs(dsp);
    // Nothing waiting: answered before Receive returns.
    send(dsp, frame({}, 0x80, 1, {}));
    EXPECT_EQ(runs.wait(0).size(), 1u);

    // A late answer holds the next frames behind it, in order.
    dsp.InjectFault(Fault::Late(100));
    send(dsp, frame({}, 0x80, 2, {}));
    send(dsp, frame({}, 0x80, 3, {}));
    send(dsp, frame({}, 0x80, 4, {}));
    auto got = runs.wait(4);
    ASSERT_EQ(got.size(), 4u);
    for (uint16_t serial = 1; serial <= 4; ++serial)
        EXPECT_EQ(got[serial - 1][5] | got[serial - 1][6] << 8, serial);
    EXPECT_EQ(dsp.RequestCount(), 4u);
}

TEST(SimDsp, IgnoresFramesThatDoNotAddUp)
{
    SimDsp dsp;
    Runs runs(dsp);
    std::vector<char> shortFrame = frame({}, 0x80, 1, {});
    shortFrame.push_back(0x00);  // a byte more than the size says
    send(dsp, shortFrame);
    send(dsp, {static_cast<char>(0x80), 0, 0});  // a cut header
    send(dsp, frame({}, 0x80, 2, {}));
    auto got = runs.wait(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][5], 2);
    ASSERT_TRUE(dsp.WaitForRequests(3, 1000));
    auto requests = dsp.Requests();
    EXPECT_FALSE(requests[0].wellFormed);
    EXPECT_FALSE(requests[1].wellFormed);
}

TEST(SimDsp, SendsLongRepliesInRunsOfAtMostOneTransfer)
{
    SimDsp dsp;
    Runs runs(dsp);
    std::vector<uint8_t> echo(121, 0x07);
    echo[0] = 120;
    dsp.InjectFault(Fault::Junk(std::vector<uint8_t>(20, 0x01)));
    send(dsp, frame({}, 0xAB, 3, echo));
    auto got = runs.wait(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 128u);
    EXPECT_EQ(got[1].size(), 20u + 7u + 121u - 128u);

    dsp.InjectFault(Fault::Split({1, 2}));
    send(dsp, frame({}, 0x80, 4, {}));
    got = runs.wait(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2].size(), 1u);
    EXPECT_EQ(got[3].size(), 2u);
    EXPECT_EQ(got[4].size(), 16u - 3u);
}

TEST(SimDsp, DownloadErrorsAndStaleAddresses)
{
    SimDsp dsp;
    Runs runs(dsp);
    auto& fw = dsp.Framework();
    uint16_t serial = 1;
    auto answer = [&](const std::vector<uint8_t>& address, uint8_t type, const std::vector<uint8_t>& payload) {
        size_t before = runs.wait(0).size();
        send(dsp, frame(address, type, serial++, payload));
        return runs.wait(before + 1).back()[0];
    };
    EXPECT_EQ(answer({}, 0xA6, concat(text("CNoSuch"), text("X"))), 0x9E);
    EXPECT_EQ(answer({}, 0xA6, concat(text("CGain"), text("G"))), 0x9D);
    EXPECT_EQ(answer({}, 0xA6, concat(text("CGain"), text("G"))), 0x9E);  // the same instance twice
    EXPECT_EQ(answer({}, 0xA7, concat(concat(text("Other"), text("channels")), {2, 0, 1, 0, 0, 0})), 0x9E);
    EXPECT_EQ(answer({}, 0xA7, concat(concat(text("G"), text("channels")), {2, 0, 4, 0, 0, 0})), 0x9D);
    EXPECT_EQ(answer({}, 0xAA, {}), 0x9D);
    std::vector<uint8_t> gain = fw.ParamAddress("G/Gain");
    ASSERT_FALSE(gain.empty());
    EXPECT_EQ(fw.ModuleProperties("G").at("channels"), 4.0f);
    EXPECT_EQ(answer(gain, 0x93, {0, 0, 0, 0, 3, 0, 0, 0}), 0xA1);

    // A clear forgets the modules' addresses.
    EXPECT_EQ(answer({}, 0xA9, {}), 0x9D);
    EXPECT_FALSE(fw.HasModule("G"));
    EXPECT_EQ(answer(gain, 0x93, {0, 0, 0, 0, 0, 0, 0, 0}), 0x9E);
    // A request to an object of the wrong kind, a malformed one and an unknown type fail.
    EXPECT_EQ(answer({}, 0x93, {0, 0, 0, 0, 0, 0, 0, 0}), 0x9E);
    EXPECT_EQ(answer(fw.ParamAddress("Mute"), 0x93, {0, 0}), 0x9E);
    EXPECT_EQ(answer({}, 0x82, {}), 0x9E);
}

TEST(SimDspPort, RefusesWhatTheSpiPortRefuses)
{
    SimDsp dsp;
    simdsp::SimDspPort port(dsp);
    std::vector<char> big(129, 0x01);
    testing::internal::CaptureStdout();
    port.Write(big.data(), big.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Write error: byteCount Large.\n");
    port.Write(big.data(), 0);
    EXPECT_EQ(port.RefusedWrites(), 1u);
    EXPECT_FALSE(dsp.WaitForRequests(1, 50));
}

TEST(SimDspPort, DeliversRunsToItsListenerUntilClosed)
{
    struct Listener : IPortListener {
        void OnDataReceived(const char*, unsigned long length) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            bytes += length;
            changed.notify_all();
        }
        std::mutex mutex;
        std::condition_variable changed;
        unsigned long bytes = 0;
    } listener;
    SimDsp dsp;
    simdsp::SimDspPort port(dsp);
    port.SetListener(&listener);
    std::vector<char> f = frame({}, 0x80, 9, {});
    port.Write(f.data(), f.size());
    {
        std::unique_lock<std::mutex> lock(listener.mutex);
        EXPECT_TRUE(listener.changed.wait_for(lock, std::chrono::seconds(2), [&] { return listener.bytes == 16; }));
    }
    port.Close();
    port.Write(f.data(), f.size());
    dsp.SendRaw({0x9D, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(listener.bytes, 16u);
}
