// Set-value round trips through the module browser against the simulated DSP, beside a
// bare write and reply over the same port stand-in: the difference is the browser's own
// cost (framing, queueing, waiting, parsing, listeners).
#include <condition_variable>
#include <mutex>

#include <benchmark/benchmark.h>

#include "dspbrowser/Message.h"
#include "sim/dsp/BrowserRig.h"

namespace {

void BM_BrowserSetValue(benchmark::State& state)
{
    simdsp::BrowserRig rig("DSP1", 5000);
    IModuleBrowser::ParamID mute;
    if (rig.browser->GetParamID("Mute", &mute) != IModuleBrowser::kSuccess) {
        state.SkipWithError("Mute not found");
        return;
    }
    float value = 0.0f;
    for (auto _ : state) {
        value = 1.0f - value;
        if (!rig.browser->SetValue(mute, value, Coordinate(0, 0), false)) {
            state.SkipWithError("set-value failed");
            break;
        }
    }
}
BENCHMARK(BM_BrowserSetValue)->UseRealTime();

// Counts reply bytes and wakes the writer when a whole reply is in.
class ReplyWaiter : public IPortListener {
public:
    void OnDataReceived(char const*, unsigned long length) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _bytes += length;
        _changed.notify_one();
    }
    bool WaitFor(unsigned long bytes)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(5), [&] { return _bytes >= bytes; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    unsigned long _bytes = 0;
};

void BM_BarePortSetValue(benchmark::State& state)
{
    simdsp::SimDsp dsp;
    ReplyWaiter waiter;
    simdsp::SimDspPort port(dsp);
    port.SetListener(&waiter);

    std::vector<uint8_t> address = dsp.Framework().ParamAddress("Mute");
    TxMessageStream frame;
    frame.WriteAddress(CTindershotAddress(reinterpret_cast<const char*>(address.data()),
                                          static_cast<unsigned>(address.size())),
                       false);
    SetParamValueRequest(1.0f, Coordinate(0, 0), nullptr, false).Serialize(frame);
    const unsigned long replyBytes = 7 + 5;  // header, then value set and value

    unsigned long expected = 0;
    for (auto _ : state) {
        port.Write(frame.GetBuffer(), frame.GetLength());
        expected += replyBytes;
        if (!waiter.WaitFor(expected)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    port.Close();
    dsp.Stop();
}
BENCHMARK(BM_BarePortSetValue)->UseRealTime();

}
