#include "sim/dsp/MeasuringRoom.h"

#include <utility>

namespace simdsp {

MeasuringRoom::MeasuringRoom(ModuleFramework& framework, std::string levelAssistPath, std::string autoEqPath)
    : _framework(framework)
{
    _level.path = std::move(levelAssistPath);
    _level.commandParam = "Level Assist Command";
    _autoEq.path = std::move(autoEqPath);
    _autoEq.commandParam = "Auto EQ Command";
}

void MeasuringRoom::ScriptLevel(const MeasurementResult& result) { _level.script.push_back(result); }

void MeasuringRoom::ScriptAutoEq(const MeasurementResult& result) { _autoEq.script.push_back(result); }

void MeasuringRoom::Tick()
{
    ++_tick;
    for (Module* module : {&_level, &_autoEq}) {
        if (module->path.empty())
            continue;
        if (module->running && _tick >= module->dueTick)
            Report(*module, module == &_autoEq);
        Watch(*module);
    }
}

void MeasuringRoom::Watch(Module& module)
{
    float command = 0.0f;
    if (!_framework.GetParamValue(module.path + "/" + module.commandParam, 0, 0, &command))
        return;
    if (command == module.lastCommand)
        return;
    module.lastCommand = command;
    module.commands.push_back(command);
    module.running = false;
    if (command == 0.0f)
        return;
    _framework.SetMeterValue(module.path + "/Result", 0, 0, 0.0f);
    if (module.script.empty())
        return;
    module.current = module.script.front();
    module.script.pop_front();
    module.running = true;
    module.dueTick = _tick + (module.current.ticks < 1 ? 1 : module.current.ticks);
}

void MeasuringRoom::Report(Module& module, bool autoEq)
{
    module.running = false;
    const MeasurementResult& r = module.current;
    const std::string base = module.path + "/";
    if (autoEq) {
        _framework.SetMeterValue(base + "Time of Flight", 0, 0, r.timeOfFlight);
        _framework.SetMeterValue(base + "Band Limited RMS Level", 0, 0, r.rmsLevel);
        static const char* const kPeqParams[3] = {"Frequency", "Gain", "Q"};
        for (size_t i = 0; i < r.peq.size() && i < 3 * kPeqBands; ++i)
            _framework.SetParamValue(base + kPeqParams[i % 3], 0, static_cast<int>(i / 3), r.peq[i]);
    } else {
        _framework.SetMeterValue(base + "Adjust Amount", 0, 0, r.adjustAmount);
    }
    // The result code last: a reader that sees it finds the values already in place.
    _framework.SetMeterValue(base + "Result", 0, 0, r.result);
}

}
