// One set-value exchange with a DSP as the running unit makes it, thousands of times in a
// configuration switch: the module browser writes the request through the SPI port, the
// simulated DSP answers by raising its interrupt line, and the driver's interrupt thread
// reads the reply and hands it to the browser, whose caller waits for it: two thread
// wake-ups an exchange. The same exchange with the reply handed over on the writer's own
// thread is BM_BrowserSetValue of dspbrowser_bench.
#include "drivers/DSPDriver.h"
#include "platform/pins/Pio.h"
#include "sim/dspbus/DspBus.h"
#include "tests/support/TempRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

void BM_DriverSetValueThroughTheInterruptThread(benchmark::State& state)
{
    platform::pio::reset();
    testsupport::TempRoot root;
    const char* const image = "/mnt/nandfs/usr/QuillfarthDsp.ldr";
    root.write(image, std::string(4000, '\x5A'));
    sim::DspBus bus;
    DSPDriver driver;
    driver.SetBootTimeout(std::chrono::seconds(2));
    if (!driver.Start(true, image, image, image, image, false)) {
        state.SkipWithError("the driver did not start");
        return;
    }
    IModuleBrowser::ParamID mute;
    if (!driver.GetParamID(DSPDriver::DSP2, "Mute", &mute)) {
        state.SkipWithError("Mute not found");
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
BENCHMARK(BM_DriverSetValueThroughTheInterruptThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

}
