#include "sim/dsp/MeasuringRoom.h"

#include <sstream>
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

MeasuringRoom::MeasuringRoom(ModuleFramework& framework)
    : MeasuringRoom(framework, "", "")
{
    _level.moduleClass = "CLevelAssist";
    _autoEq.moduleClass = "CAutoEq";
}

bool MeasuringRoom::LoadScript(const std::string& text)
{
    std::vector<std::pair<bool, MeasurementResult>> parsed;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string kind;
        std::string code;
        if (!(words >> kind))
            continue;
        if (kind != "level" && kind != "autoeq")
            return false;
        if (!(words >> code))
            return false;
        MeasurementResult r;
        try {
            if (code == "never")
                r.ticks = MeasurementResult::kNever;
            else
                r.result = std::stof(code);
            std::string word;
            while (words >> word) {
                const size_t equals = word.find('=');
                if (equals == std::string::npos)
                    return false;
                const std::string key = word.substr(0, equals);
                const std::string value = word.substr(equals + 1);
                if (key == "ticks") {
                    r.ticks = std::stoi(value);
                } else if (key == "adjust") {
                    r.adjustAmount = std::stof(value);
                } else if (key == "tof") {
                    r.timeOfFlight = std::stof(value);
                } else if (key == "rms") {
                    r.rmsLevel = std::stof(value);
                } else if (key == "peq") {
                    std::istringstream numbers(value);
                    std::string number;
                    while (std::getline(numbers, number, ','))
                        r.peq.push_back(std::stof(number));
                } else {
                    return false;
                }
            }
        } catch (const std::exception&) {
            return false;
        }
        parsed.emplace_back(kind == "level", r);
    }
    for (const auto& entry : parsed)
        (entry.first ? _level : _autoEq).script.push_back(entry.second);
    return true;
}

void MeasuringRoom::ScriptLevel(const MeasurementResult& result) { _level.script.push_back(result); }

void MeasuringRoom::ScriptAutoEq(const MeasurementResult& result) { _autoEq.script.push_back(result); }

void MeasuringRoom::Tick()
{
    ++_tick;
    for (Module* module : {&_level, &_autoEq}) {
        if (module->path.empty() && !Locate(*module))
            continue;
        if (module->running && _tick >= module->dueTick)
            Report(*module, module == &_autoEq);
        Watch(*module);
    }
}

bool MeasuringRoom::Locate(Module& module)
{
    if (module.moduleClass.empty())
        return false;
    const std::vector<std::string> found = _framework.ModulesOfClass(module.moduleClass);
    if (found.empty())
        return false;
    module.path = found.front();
    return true;
}

void MeasuringRoom::Watch(Module& module)
{
    float command = 0.0f;
    const std::string param = module.path + "/" + module.commandParam;
    if (!_framework.GetParamValue(param, 0, 0, &command)) {
        if (!module.moduleClass.empty())
            module.path.clear();  // a new design: found again later
        return;
    }
    const unsigned long writes = _framework.ParamWrites(param);
    if (command == module.lastCommand && writes == module.lastWrites)
        return;
    module.lastCommand = command;
    module.lastWrites = writes;
    module.commands.push_back(command);
    module.running = false;
    if (command == 0.0f) {
        // Idle after a calculation's results: the auto-EQ module is ready to calculate
        // the next channel.
        if (module.reported == kResultsReady) {
            module.reported = kReadyToCalculate;
            _framework.SetMeterValue(module.path + "/Result", 0, 0, kReadyToCalculate);
        }
        return;
    }
    module.reported = 0.0f;
    _framework.SetMeterValue(module.path + "/Result", 0, 0, 0.0f);
    if (module.script.empty())
        return;
    module.current = module.script.front();
    module.script.pop_front();
    module.running = module.current.ticks != MeasurementResult::kNever;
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
    module.reported = autoEq ? r.result : 0.0f;
}

}
