// The request/response exchange of the module browser against a simulated DSP: framing on
// the wire, the receive path, time-outs, failures and injected link faults.
#include <atomic>
#include <chrono>
#include <thread>

#include "dspbrowser/Turns.h"
#include "tests/dspbrowser/BrowserFixture.h"

using namespace browsertest;
using Kelverstone::String;
using simdsp::Fault;

namespace {

class BrowserCore : public BrowserTest {
protected:
    IModuleBrowser::ParamID mute() { return param("Mute"); }
};

std::string captured(std::function<void()> action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}

TEST_F(BrowserCore, NameGuidAndPathSplitting)
{
    EXPECT_STREQ(browser().GetName().c_str(), "DSP1");
    EXPECT_STREQ(browser().GetGuid().c_str(), "fake-guid");
    simdsp::BrowserRig other("DSP2");
    EXPECT_EQ(&other.browser->GetGuid(), &browser().GetGuid());

    struct Case {
        const char* path;
        const char* parent;
        const char* leaf;
    };
    const Case cases[] = {
        {"Mute", "", "Mute"},
        {"/", "/", ""},
        {"/Level", "/", "Level"},
        {"Limiter/Threshold", "Limiter", "Threshold"},
        {"A/B/C", "A/B", "C"},
    };
    for (const Case& c : cases) {
        String parent("x");
        String leaf("y");
        TindershotModuleBrowser::SplitPath(String(c.path), parent, leaf);
        EXPECT_STREQ(parent.c_str(), c.parent) << c.path;
        EXPECT_STREQ(leaf.c_str(), c.leaf) << c.path;
    }
}

TEST_F(BrowserCore, EachRequestIsOneFrameOfAddressHeaderAndPayload)
{
    IModuleBrowser::ParamID id = mute();
    dsp().ClearRequests();
    ASSERT_TRUE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false));
    auto sent = dsp().Requests();
    ASSERT_EQ(sent.size(), 1u);
    const auto& frame = sent[0].frame;
    std::vector<uint8_t> expected = bytesOf(id);
    expected.push_back(0x92);
    expected.insert(expected.end(), {19, 0, 0, 0, static_cast<uint8_t>(sent[0].serial), static_cast<uint8_t>(sent[0].serial >> 8)});
    expected.insert(expected.end(), {0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(frame, expected);

    // Serial numbers of one browser keep increasing.
    ASSERT_TRUE(browser().SetValue(id, 0.0f, Coordinate(0, 0), false));
    EXPECT_EQ(static_cast<uint16_t>(dsp().Requests()[1].serial - sent[0].serial), 1);
}

TEST_F(BrowserCore, ReportsEachNewCallingThread)
{
    auto first = captured([&] { browser().PingServer(1); });
    EXPECT_TRUE(contains(first, "New ThreadID in ModuleBrowser: DSP1: ")) << first;
    EXPECT_FALSE(contains(captured([&] { browser().PingServer(1); }), "New ThreadID"));
    std::string other = captured([&] { std::thread([&] { browser().PingServer(1); }).join(); });
    EXPECT_TRUE(contains(other, "New ThreadID in ModuleBrowser: DSP1: "));
    EXPECT_TRUE(contains(captured([&] { browser().PingServer(1); }), "New ThreadID in ModuleBrowser: DSP1: "));
}

TEST_F(BrowserCore, SilentDspTimesOutAfterTheResponseWait)
{
    IModuleBrowser::ParamID id = mute();
    dsp().InjectFault(Fault::Silence());
    bool set = true;
    std::string out = captured([&] { set = browser().SetValue(id, 1.0f, Coordinate(0, 0), false); });
    EXPECT_FALSE(set);
    EXPECT_TRUE(contains(out, "TindershotModuleBrowser::Timed out waiting for response:200\n"
                              "TindershotModuleBrowser::Result error: 2\n"))
        << out;

    // With no wait, a response not already queued fails at once.
    browser().SetMaxResponseWaitTime(0);
    dsp().InjectFault(Fault::Silence());
    out = captured([&] { EXPECT_EQ(browser().PingServer(5), 0); });
    EXPECT_TRUE(contains(out, "Timed out waiting for response:0\n")) << out;
}

TEST_F(BrowserCore, EachThreadWaitsItsOwnResponseWait)
{
    IModuleBrowser::ParamID id = mute();
    browser().SetMaxResponseWaitTime(5000);
    // Another caller shortens its own wait to nothing ...
    std::string out;
    std::thread other([&] {
        browser().SetMaxResponseWaitTime(0);
        dsp().InjectFault(Fault::Silence());
        out = captured([&] { EXPECT_EQ(browser().PingServer(5), 0); });
    });
    other.join();
    EXPECT_TRUE(contains(out, "Timed out waiting for response:0\n")) << out;
    // ... and this thread still waits its 5 s for an answer that takes a while.
    dsp().InjectFault(Fault::Late(100));
    EXPECT_TRUE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false));
    // A thread that set nothing waits the default wait.
    std::thread fresh([&] {
        dsp().InjectFault(Fault::Silence());
        std::string line = captured([&] { EXPECT_EQ(browser().PingServer(5), 0); });
        EXPECT_TRUE(contains(line, "Timed out waiting for response:200\n")) << line;
    });
    fresh.join();
}

TEST_F(BrowserCore, FailureAndWrongTypeAnswersFailTheExchange)
{
    IModuleBrowser::ParamID id = mute();
    struct Case {
        Fault fault;
        const char* line;
    };
    const Case cases[] = {
        {Fault::Failure("no such thing"), "TindershotModuleBrowser::Result error: 4\n"},
        {Fault::WrongType(0x9D), "TindershotModuleBrowser::Result error: 3\n"},
        // A set answer cut short: its bool, no value. The next answer is read clean of it.
        {Fault::Custom(0xA3, {1}), "TindershotModuleBrowser::Result error: 3\n"},
    };
    for (const Case& c : cases) {
        dsp().InjectFault(c.fault);
        bool set = true;
        std::string out = captured([&] { set = browser().SetValue(id, 1.0f, Coordinate(0, 0), false); });
        EXPECT_FALSE(set);
        EXPECT_EQ(out, c.line);
        // The link is in step again for the next request.
        EXPECT_TRUE(browser().SetValue(id, 0.0f, Coordinate(0, 0), false));
    }
}

TEST_F(BrowserCore, LateAnswerIsDroppedAndTheNextExchangeGetsItsOwn)
{
    IModuleBrowser::ParamID id = mute();
    dsp().InjectFault(Fault::Late(kWaitMs + 150));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false));
    // The next request's exchange first meets the late answer, then its own.
    browser().SetMaxResponseWaitTime(5000);
    EXPECT_TRUE(browser().SetValue(id, 0.0f, Coordinate(0, 0), false));
    EXPECT_FLOAT_EQ(browser().GetValue(id, Coordinate(0, 0)), 0.0f);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Result error: 3"), std::string::npos) << out;
}

// A client's exchange that the DSP answers only after the client's share is spent, while the
// unit's own work waits, gives the DSP way and takes its answer in the client's next turn: it
// succeeds, the unit's work ran meanwhile, and the client's request went to the DSP once, so
// the unit's later set of the same value is the one that stays.
TEST_F(BrowserCore, AClientsExchangePastItsShareGivesWayAndTakesItsAnswerLater)
{
    IModuleBrowser::ParamID id = mute();
    browser().SetMaxResponseWaitTime(5000);
    dsp().InjectFault(Fault::Late(400));
    const size_t before = dsp().RequestCount();
    std::atomic<bool> clientSet {false};
    testing::internal::CaptureStdout();
    std::thread client([&] {
        dspbrowser::OutsideCaller outside;
        clientSet = browser().SetValue(id, 1.0f, Coordinate(0, 0), false);
    });
    ASSERT_TRUE(dsp().WaitForRequests(before + 1, 5000));
    // The unit's own set of the same value, while the client's answer is late.
    const bool unitSet = browser().SetValue(id, 0.0f, Coordinate(0, 0), false);
    client.join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(clientSet) << out;
    EXPECT_TRUE(unitSet) << out;
    EXPECT_EQ(2u, dsp().RequestCount() - before) << "the client's set, then the unit's";
    EXPECT_FLOAT_EQ(browser().GetValue(id, Coordinate(0, 0)), 0.0f);
}

// The information cache beside a client that gives way in the middle of filling it: the
// unit's own ask for another parameter's information meanwhile is answered with that one's,
// the client's with its own, and no cached answer is lost (the sanitiser's leak check).
TEST_F(BrowserCore, InformationAskedWhileAClientGivesWayIsEachCallersOwn)
{
    framework().AddModule("", "Gain1", "CGain", {{"channels", 2}});
    IModuleBrowser::ParamID gain = param("Gain1/Gain");
    IModuleBrowser::ParamID invert = param("Gain1/Polarity Invert");
    browser().SetMaxResponseWaitTime(5000);
    dsp().InjectFault(Fault::Late(400));
    const size_t before = dsp().RequestCount();
    float clientMin = 1.0f;
    testing::internal::CaptureStdout();
    std::thread client([&] {
        dspbrowser::OutsideCaller outside;
        clientMin = browser().GetMin(gain);
    });
    ASSERT_TRUE(dsp().WaitForRequests(before + 1, 5000));
    const float unitMax = browser().GetMax(invert);
    client.join();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(clientMin, -100.0f);
    EXPECT_FLOAT_EQ(unitMax, 1.0f);
    EXPECT_EQ(2u, dsp().RequestCount() - before);
    // The cache holds the last answer: the gain's, asked for no more.
    EXPECT_FLOAT_EQ(browser().GetMax(gain), 20.0f);
    EXPECT_EQ(2u, dsp().RequestCount() - before);
}

TEST_F(BrowserCore, AnswerWithAnotherSerialIsNotTakenForTheAnswer)
{
    IModuleBrowser::ParamID id = mute();
    dsp().InjectFault(Fault::WrongSerial());
    auto start = std::chrono::steady_clock::now();
    std::string out = captured([&] { EXPECT_FALSE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false)); });
    // The wait went on to its deadline rather than ending at the stray answer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWaitMs));
    EXPECT_TRUE(contains(out, "Timed out waiting for response:200")) << out;
}

TEST_F(BrowserCore, WaitIsNotCutShortByAWakeUpWithoutItsAnswer)
{
    IModuleBrowser::ParamID id = mute();
    // A stray answer arrives first and wakes the waiting exchange; its own answer comes later.
    browser().SetMaxResponseWaitTime(5000);
    dsp().InjectFault(Fault::Late(80));
    size_t before = dsp().RequestCount();
    std::thread stray([&] {
        ASSERT_TRUE(dsp().WaitForRequests(before + 1, 1000));
        dsp().SendRaw({0x9D, 0, 0, 0, 0, 0x34, 0x12});
    });
    EXPECT_TRUE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false));
    stray.join();
}

TEST_F(BrowserCore, ReceivePathCopesWithHowBytesArrive)
{
    IModuleBrowser::ParamID id = mute();
    struct Case {
        const char* what;
        Fault fault;
    };
    const Case cases[] = {
        {"one byte per run", Fault::Split({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
        {"header split from payload", Fault::Split({3, 4, 2})},
        {"noise in front of the answer", Fault::Junk({0x01, 0x02, 0x03})},
        {"more noise than an address holds", Fault::Junk(std::vector<uint8_t>(14, 0x11))},
    };
    float value = 0.0f;
    for (const Case& c : cases) {
        value = 1.0f - value;
        dsp().InjectFault(c.fault);
        EXPECT_TRUE(browser().SetValue(id, value, Coordinate(0, 0), false)) << c.what;
        EXPECT_FLOAT_EQ(browser().GetValue(id, Coordinate(0, 0)), value) << c.what;
    }
}

TEST_F(BrowserCore, SecondMessageInTheSameRunIsKept)
{
    IModuleBrowser::ParamID id = mute();
    // The first answer is held back and sent in front of the second, in one run.
    dsp().InjectFault(Fault::HoldForNext());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false));
    EXPECT_TRUE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false));
    testing::internal::GetCapturedStdout();
}

TEST_F(BrowserCore, BadHeaderIsDroppedAndTheLinkRecovers)
{
    IModuleBrowser::ParamID id = mute();
    dsp().InjectFault(Fault::BadHeader());
    std::string out = captured([&] { EXPECT_FALSE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false)); });
    EXPECT_TRUE(contains(out, "Invalid message type - 172\nInvalid header - dumping message\n")) << out;
    EXPECT_TRUE(contains(out, "Result error: 2")) << out;
    // The next exchange succeeds: given the long wait, as a loaded test host may need it.
    browser().SetMaxResponseWaitTime(5000);
    EXPECT_TRUE(browser().SetValue(id, 1.0f, Coordinate(0, 0), false));
}

TEST_F(BrowserCore, FrameTooLongForTheSerializerIsNotSent)
{
    // A name that fills the transfer: cut so that its NUL fits, still sent as one frame.
    std::string longName(200, 'n');
    IModuleBrowser::ParamID id;
    testing::internal::CaptureStdout();
    EXPECT_EQ(browser().GetParamID(String(longName.c_str()), &id), IModuleBrowser::kNotFound);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "Buffer full, discarding bytes")) << out;
    for (auto& r : dsp().Requests())
        EXPECT_LE(r.frame.size(), 128u);

    // A route whose names leave no room for its pins cannot be framed: nothing is sent.
    dsp().ClearRequests();
    testing::internal::CaptureStdout();
    browser().SendRoute(IModuleBrowser::ModuleID(), String(std::string(100, 's').c_str()), 1,
                        String(std::string(40, 'd').c_str()), 1, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dsp().RequestCount(), 0u);
    EXPECT_EQ(rig.port.RefusedWrites(), 0u);
}

TEST(BrowserLifecycle, DestroyingDrainsBothQueues)
{
    simdsp::BrowserRig rig;
    rig.port.Close();
    // One assembled answer left over in the queue is freed with the browser.
    const uint8_t success[] = {0x9D, 0, 0, 0, 0, 1, 0};
    rig.browser->OnDataReceived(reinterpret_cast<const char*>(success), sizeof success);
    const uint8_t partial[] = {0xA1, 4, 0};
    rig.browser->OnDataReceived(reinterpret_cast<const char*>(partial), sizeof partial);
    testing::internal::CaptureStdout();
    rig.browser.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TindershotModuleBrowser::Timed out waiting for response:0\n"
              "TindershotModuleBrowser::Timed out waiting for response:0\n");
}

// Each browser serves its own DSP: a slow exchange at one DSP holds no request of another,
// of its type or any other.
TEST(BrowserLifecycle, ASlowExchangeAtOneDspHoldsNoneAtAnother)
{
    simdsp::BrowserRig a("DSP1", 2000);
    simdsp::BrowserRig b("DSP2", 2000);
    IModuleBrowser::ParamID muteA;
    IModuleBrowser::ParamID muteB;
    ASSERT_EQ(a.browser->GetParamID("Mute", &muteA), IModuleBrowser::kSuccess);
    ASSERT_EQ(b.browser->GetParamID("Mute", &muteB), IModuleBrowser::kSuccess);

    std::atomic<bool> slowDone{false};
    a.dsp.InjectFault(Fault::Late(1500));
    std::thread slow([&] {
        a.browser->SetValue(muteA, 1.0f, Coordinate(0, 0), false);
        slowDone = true;
    });
    ASSERT_TRUE(a.dsp.WaitForRequests(2, 1000));  // the slow set-value is under way

    EXPECT_FLOAT_EQ(b.browser->GetValue(muteB, Coordinate(0, 0)), 0.0f);
    EXPECT_TRUE(b.browser->SetValue(muteB, 1.0f, Coordinate(0, 0), false));
    EXPECT_FALSE(slowDone);
    slow.join();
}
