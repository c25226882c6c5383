// One set-value exchange with a DSP as the running unit makes it, thousands of times in a
// configuration switch: the module browser writes the request through the SPI port, the
// simulated DSP answers by raising its interrupt line, and the driver's interrupt thread
// reads the reply and hands it to the browser, whose caller waits for it: two thread
// wake-ups an exchange. The same exchange with the reply handed over on the writer's own
// thread is BM_BrowserSetValue of dspbrowser_bench.
//
// Measured twice, the caller placed as model's main thread places itself and the interrupt
// thread as the driver places it: with the unit's priorities (the caller at round-robin 11,
// the interrupt thread at its own 20), which needs a host that grants them (root), and
// without them, as a user's unit runs: there the caller gives up the right to them for the
// run, root or not, so both threads run at normal priority. Each label says which mode it
// measured.
#include "drivers/DSPDriver.h"
#include "platform/interrupt/ThreadControl.h"
#include "platform/pins/Pio.h"
#include "sim/dspbus/DspBus.h"
#include "tests/support/TempRoot.h"

#include <benchmark/benchmark.h>

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Takes from the calling thread, and the threads it starts meanwhile, the right to
// real-time priorities (CAP_SYS_NICE in effect, and the process's real-time limit) for its
// lifetime, then gives it back.
class WithoutRealTimeRights {
public:
    WithoutRealTimeRights()
    {
        _limitSaved = ::getrlimit(RLIMIT_RTPRIO, &_limit) == 0;
        const rlimit none { 0, 0 };
        if (_limitSaved)
            ::setrlimit(RLIMIT_RTPRIO, &none);
        _capsSaved = ::syscall(SYS_capget, &_header, _caps) == 0;
        if (_capsSaved) {
            __user_cap_data_struct without[2] = { _caps[0], _caps[1] };
            without[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
            ::syscall(SYS_capset, &_header, without);
        }
    }
    ~WithoutRealTimeRights()
    {
        if (_capsSaved)
            ::syscall(SYS_capset, &_header, _caps);
        if (_limitSaved)
            ::setrlimit(RLIMIT_RTPRIO, &_limit);
    }

private:
    rlimit _limit {};
    bool _limitSaved = false;
    __user_cap_header_struct _header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct _caps[2] {};
    bool _capsSaved = false;
};

void setValuesThroughTheInterruptThread(benchmark::State& state, bool unitPriorities)
{
    platform::pio::reset();
    testsupport::TempRoot root;
    const char* const image = "/mnt/nandfs/usr/QuillfarthDsp.ldr";
    root.write(image, std::string(4000, '\x5A'));
    // The simulated DSPs are there before model raises its priority, as in the program.
    sim::DspBus bus;
    std::optional<WithoutRealTimeRights> without;
    if (!unitPriorities)
        without.emplace();
    MainThreadPriority priority;
    state.SetLabel(priority.granted ? "caller RR 11, interrupt thread RR 20" : "caller and interrupt thread at normal priority");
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

void BM_DriverSetValueWithoutPriorities(benchmark::State& state)
{
    setValuesThroughTheInterruptThread(state, false);
}
BENCHMARK(BM_DriverSetValueWithoutPriorities)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DriverSetValueWithTheUnitsPriorities(benchmark::State& state)
{
    setValuesThroughTheInterruptThread(state, true);
}
BENCHMARK(BM_DriverSetValueWithTheUnitsPriorities)->Unit(benchmark::kMicrosecond)->UseRealTime();

}
