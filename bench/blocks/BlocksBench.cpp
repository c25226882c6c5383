// A state-variable change bound to a gain block's parameter, reaching the simulated DSP's
// module, beside a bare set-value of the same module parameter on the same port: the
// ratio is the cost of the object model and the block over the browser's round trip.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "framework/objects/SVBase.h"
#include "tests/app/blocks/BlockRig.h"

namespace {

struct ChainRig {
    ChainRig()
    {
        rig.addGainAndDelayClasses();
        rig.addDesignVD();
        rig.addPOClass(300, blockstest::chainClass(
                                300, "Chain", { { "Gain", "Gain", "" } },
                                "  <Float32StateVariable ClassName=\"FLOAT32\" ID=\"1\" Name=\"Level\" Min=\"-100\" "
                                "Max=\"20\" Default=\"0\"><Binding DeviceAbstraction=\"Gain\" "
                                "Parameter=\"gain\"/></Float32StateVariable>\n"));
        rig.activate(blockstest::DesignRig::design({ "Chain:42:Chain" }));
        rig.compileAndConnect();
    }
    blockstest::DesignRig rig;
};

void BM_BoundStateVariableChange(benchmark::State& state)
{
    ChainRig chain;
    Vorn::SVBase& level = chain.rig.sv(42, "Level");
    double value = 0.0;
    for (auto _ : state) {
        value = value == 0.0 ? -6.0 : 0.0;
        level.setValueFromUnits(value, Vorn::Admin, true);
    }
    float held = 1.0f;
    chain.rig.sim(1).Framework().GetParamValue("Design/Gain0100002A/Gain", 0, 0, &held);
    if (held != static_cast<float>(value))
        state.SkipWithError("the change did not reach the module");
}
BENCHMARK(BM_BoundStateVariableChange)->UseRealTime();

void BM_BareBrowserSetValue(benchmark::State& state)
{
    ChainRig chain;
    IModuleBrowser& browser = *chain.rig.dsp(1).rig.browser;
    IModuleBrowser::ParamID gain;
    if (browser.GetParamID("Design/Gain0100002A/Gain", &gain) != IModuleBrowser::kSuccess) {
        state.SkipWithError("Gain not found");
        return;
    }
    float value = 0.0f;
    for (auto _ : state) {
        value = value == 0.0f ? -6.0f : 0.0f;
        if (!browser.SetValue(gain, value, Coordinate(0, 0), false)) {
            state.SkipWithError("set-value failed");
            break;
        }
    }
}
BENCHMARK(BM_BareBrowserSetValue)->UseRealTime();

}
