// One set-value exchange with a DSP as the running unit makes it, thousands of times in a
// configuration switch: the module browser writes the request through the SPI port, the
// simulated DSP answers by raising its interrupt line, and the driver's interrupt thread
// reads the reply and hands it to the browser, whose caller waits for it: two thread
// wake-ups an exchange. The same exchange with the reply handed over on the writer's own
// thread is BM_BrowserSetValue of dspbrowser_bench.
//
// Measured twice: with the calling thread at normal priority, and with the unit's
// priorities (the caller at round-robin 11 as model's main thread, the interrupt thread at
// its own 20). The second needs a host that grants them (root); its label says which mode
// it measured.
#include "drivers/DSPDriver.h"
#include "platform/interrupt/ThreadControl.h"
#include "platform/pins/Pio.h"
#include "sim/dspbus/DspBus.h"
#include "tests/support/TempRoot.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

// Gives the calling thread model's priority for its lifetime, then puts back the
// scheduling and processors it had, so that the benchmarks after it run as before.
class MainThreadPriority {
public:
    MainThreadPriority()
    {
        ::pthread_getschedparam(::pthread_self(), &_policy, &_param);
        ::pthread_getaffinity_np(::pthread_self(), sizeof _processors, &_processors);
        granted = platform::setRoundRobinPriority(11);
    }
    ~MainThreadPriority()
    {
        ::pthread_setschedparam(::pthread_self(), _policy, &_param);
        ::pthread_setaffinity_np(::pthread_self(), sizeof _processors, &_processors);
    }
    bool granted = false;

private:
    int _policy = SCHED_OTHER;
    sched_param _param {};
    cpu_set_t _processors {};
};

void setValuesThroughTheInterruptThread(benchmark::State& state, bool unitPriorities)
{
    platform::pio::reset();
    testsupport::TempRoot root;
    const char* const image = "/mnt/nandfs/usr/QuillfarthDsp.ldr";
    root.write(image, std::string(4000, '\x5A'));
    // The simulated DSPs are there before model raises its priority, as in the program.
    sim::DspBus bus;
    std::optional<MainThreadPriority> priority;
    if (unitPriorities) {
        priority.emplace();
        state.SetLabel(priority->granted ? "caller RR 11, interrupt thread RR 20, one processor"
                                         : "priorities refused: normal priority");
    }
    DSPDriver driver;
    driver.SetBootTimeout(std::chrono::seconds(2));
    if (!driver.Start(true, image, image, image, image, false)) {
        state.SkipWithError("the driver did not start");
        return;
    }
    IModuleBrowser::ParamID mute;
    if (!driver.GetParamID(DSPDriver::DSP2, "Mute", &mute)) {
        state.SkipWithError("Mute not found");
        driver.Stop();
        return;
    }
    float value = 0.0f;
    for (auto _ : state) {
        value = 1.0f - value;
        if (!driver.SetValue(DSPDriver::DSP2, mute, value, Coordinate(0, 0), false)) {
            state.SkipWithError("set-value failed");
            break;
        }
    }
    driver.Stop();
    platform::pio::reset();
}

void BM_DriverSetValueThroughTheInterruptThread(benchmark::State& state)
{
    setValuesThroughTheInterruptThread(state, false);
}
BENCHMARK(BM_DriverSetValueThroughTheInterruptThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DriverSetValueWithTheUnitsPriorities(benchmark::State& state)
{
    setValuesThroughTheInterruptThread(state, true);
}
BENCHMARK(BM_DriverSetValueWithTheUnitsPriorities)->Unit(benchmark::kMicrosecond)->UseRealTime();

}
