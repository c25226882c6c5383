// The DSP command servers' clients beside the unit's own work at the same DSP: the processors
// the servers run, on threads of their own as the servers' connections are, against a
// simulated DSP while a thread of the unit's sets values as the DSP driver does.
#include "diag/DspcmdSocketServer.h"

#include "sim/dsp/BrowserRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A connection's channel that keeps what it is given to send.
class KeptLines : public IAsyncMessageSender {
public:
    void SendAsyncMessage(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _made.push_back([text] { return text; });
    }
    void SendAsyncMessageLater(const std::string&, std::function<std::string()> make) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _made.push_back(std::move(make));
    }
    // Makes the lines kept, as the connection's output thread does.
    std::vector<std::string> send()
    {
        std::vector<std::function<std::string()>> made;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            made.swap(_made);
        }
        std::vector<std::string> lines;
        for (auto& make : made)
            lines.push_back(make());
        return lines;
    }

private:
    std::mutex _mutex;
    std::vector<std::function<std::string()>> _made;
};

struct DspTurnsTest : ::testing::Test {
    DspTurnsTest() : rig("DSP1", 60000)
    {
        rig.dsp.Framework().AddModule("", "Amp", "CGain", {{"channels", 1}});
        EXPECT_EQ(IModuleBrowser::kSuccess, rig.browser->GetParamID("Amp/Gain", &gain));
        rig.dsp.SetRecording(false);
    }
    // The id of Amp/Gain, as a client reads it.
    std::string gainId()
    {
        DspcmdProcessor client(rig.browser.get());
        const std::string reply = client.ProcessCommand("-rc param Amp/Gain id\n");
        return reply.rfind("00: ", 0) == 0 ? reply.substr(4, reply.size() - 5) : std::string();
    }

    simdsp::BrowserRig rig;
    IModuleBrowser::ParamID gain;
};

}

// A value the unit sets asks the DSP once, however many clients listen: each client's change
// line is made on its own connection's thread when its turn to be sent comes.
TEST_F(DspTurnsTest, TheUnitsSetAsksTheDspOnceWhateverTheClientsListening)
{
    std::vector<std::unique_ptr<DspcmdProcessor>> clients;
    std::vector<std::unique_ptr<KeptLines>> channels;
    for (int c = 0; c < 3; ++c) {
        clients.push_back(std::make_unique<DspcmdProcessor>(rig.browser.get()));
        channels.push_back(std::make_unique<KeptLines>());
        clients.back()->SetAsyncMessageSender(channels.back().get());
    }
    rig.dsp.ClearRequests();
    ASSERT_TRUE(rig.browser->SetValue(gain, -6.0f, Coordinate(0, 0), false));
    EXPECT_EQ(1u, rig.dsp.RequestCount());
    for (auto& channel : channels)
        EXPECT_EQ(std::vector<std::string> {"param \"Amp/Gain\" @ [0,0] = -6 ( -6.00 dB )\n"}, channel->send());
    for (auto& client : clients)
        client->SetAsyncMessageSender(nullptr);
}

// Eight clients send lines as fast as they are answered (sets of random values, lookups,
// requests the DSP never answers, which wait for their answer up to their own timeout, unknown words, bad
// options, verbose lines) while the unit's thread looks up and sets a value again and again: the unit's work
// ends, every valid line succeeds, and the unanswered ones say that they timed out.
TEST_F(DspTurnsTest, TheUnitsWorkEndsWhileClientsFloodTheDsp)
{
    const std::string gain = gainId();
    ASSERT_FALSE(gain.empty());
    const std::string timedOut = "80: timed out: DSP 1 gave no answer within the line's timeout\n";
    struct Family {
        std::function<std::string(std::mt19937&)> line;
        // Whether a reply is the one this family's lines have; none for lines that fail anyway.
        std::function<bool(const std::string&)> answers;
    };
    auto succeeds = [](const std::string& reply) { return reply.rfind("00: ", 0) == 0; };
    const std::vector<Family> families = {
        {[&](std::mt19937& random) { return "-rc pid " + gain + " set " + std::to_string(int(random() % 40) - 30); },
         succeeds},
        {[&](std::mt19937&) { return std::string("-rc param Amp/Gain get"); }, succeeds},
        // An address that ends at its first byte: the DSP cannot read the request, and the
        // client waits for its answer up to its own timeout.
        {[&](std::mt19937&) { return std::string("-rc --timeout 300 pid 80ff set 1"); },
         [&](const std::string& reply) { return reply == timedOut; }},
        {[&](std::mt19937& random) {
             static const char* const junk[] = {"reset 3",   "boot",    "poke 1 2",
                                                "--timeout", "set abc", "--verbose bogus"};
             return std::string(junk[random() % 6]);
         },
         nullptr},
    };
    std::atomic<bool> done {false};
    std::atomic<unsigned> answered {0};
    std::atomic<unsigned> finished {0};
    std::mutex wrongMutex;
    std::vector<std::string> wrong;
    std::vector<std::thread> clients;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (unsigned c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            DspcmdProcessor client(rig.browser.get());
            std::mt19937 random(c);
            const Family& family = families[c % families.size()];
            while (!done) {
                const std::string line = family.line(random);
                const std::string reply = client.ProcessCommand(line + "\n");
                if (reply.rfind("00: ", 0) == 0)
                    ++answered;
                if (family.answers && !family.answers(reply)) {
                    std::lock_guard<std::mutex> lock(wrongMutex);
                    wrong.push_back(line + " -> " + reply);
                }
            }
            ++finished;
        });

    auto unitsWork = std::async(std::launch::async, [&] {
        IModuleBrowser::ParamID id;
        for (int i = 0; i < 200; ++i) {
            rig.browser->GetParamID("Amp/Gain", &id);
            rig.browser->SetValue(id, static_cast<float>(-(i % 20)), Coordinate(0, 0), false);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const bool ended = unitsWork.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    // A request still waiting for its answer gives way to the unit's work.
    for (IModuleBrowser::ParamID id; finished < clients.size();)
        rig.browser->GetParamID("Amp/Gain", &id);
    for (auto& client : clients)
        client.join();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended) << "the unit's 200 lookups and sets did not end within 30 s";
    EXPECT_GT(answered.load(), 0u);
    EXPECT_EQ(0u, wrong.size()) << wrong.front();
    std::cout << "The unit's 200 lookups and sets took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;
}
