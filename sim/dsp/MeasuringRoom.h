#pragma once
// The room as the two measuring modules of the calibration hear it: watches the command
// parameter of a level-assist module ("Level Assist Command") and of an auto-EQ module
// ("Auto EQ Command") and, some ticks after each new non-zero command, puts the next
// scripted result into the modules' meters and PEQ result parameters, where the device
// abstractions read them. Time is the caller's: nothing happens between two Tick() calls.
// A command is new when its value changes or when the module browser sets it again.
// Idle (0) after an auto-EQ calculation's results ("Result" 11) turns the meter to 10,
// ready to calculate the next channel.
#include <climits>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "sim/dsp/ModuleFramework.h"

namespace simdsp {

// What one measurement reports, and how many ticks after its command.
struct MeasurementResult {
    static constexpr int kNever = INT_MAX;
    int ticks = 1;              // 1: on the first tick after the one that saw the command; kNever: no report
    float result = 1.0f;        // the module's "Result" meter
    float adjustAmount = 0.0f;  // level assist: "Adjust Amount"
    float timeOfFlight = 0.0f;  // auto-EQ: "Time of Flight"
    float rmsLevel = 0.0f;      // auto-EQ: "Band Limited RMS Level"
    // Auto-EQ: band b's frequency, gain and Q at 3b, 3b + 1 and 3b + 2 (up to 12 bands),
    // written to the parameters "Frequency", "Gain" and "Q" at (0, b). Empty: left alone.
    std::vector<float> peq;
};

class MeasuringRoom {
public:
    static constexpr int kPeqBands = 12;
    static constexpr float kReadyToCalculate = 10.0f;
    static constexpr float kResultsReady = 11.0f;

    // The module paths in `framework` ("" leaves that module out).
    MeasuringRoom(ModuleFramework& framework, std::string levelAssistPath, std::string autoEqPath);
    // The first "CLevelAssist" and "CAutoEq" modules of `framework`, found once a design
    // holds them.
    explicit MeasuringRoom(ModuleFramework& framework);

    // Scripts from text, one measurement a line, in order of the commands that take them:
    //     level <result> [ticks=N] [adjust=dB]
    //     autoeq <result> [ticks=N] [tof=T] [rms=dB] [peq=f,g,q,f,g,q,...]
    // A result of "never" takes its command and never reports. Blank lines and lines from
    // "#" on are skipped. False, with nothing scripted, on a line it cannot read.
    bool LoadScript(const std::string& text);

    // Results for the next non-zero commands of each module, in order. A command with no
    // script left runs and never reports.
    void ScriptLevel(const MeasurementResult& result);
    void ScriptAutoEq(const MeasurementResult& result);

    // One step of the room: takes new commands (a new command clears the module's
    // "Result" meter and replaces a measurement still running; 0 stops it) and reports
    // the measurements whose time has come.
    void Tick();

    // Every command value seen, in order.
    const std::vector<float>& LevelCommands() const { return _level.commands; }
    const std::vector<float>& AutoEqCommands() const { return _autoEq.commands; }
    // Scripted results not yet taken.
    size_t PendingScripts() const { return _level.script.size() + _autoEq.script.size(); }

private:
    struct Module {
        std::string path;
        std::string commandParam;
        std::string moduleClass;  // found by class when `path` is empty
        float lastCommand = 0.0f;
        unsigned long lastWrites = 0;
        std::deque<MeasurementResult> script;
        std::vector<float> commands;
        bool running = false;
        long dueTick = 0;
        MeasurementResult current;
        float reported = 0.0f;  // the auto-EQ result code last reported
    };

    void Watch(Module& module);
    bool Locate(Module& module);
    void Report(Module& module, bool autoEq);

    ModuleFramework& _framework;
    Module _level;
    Module _autoEq;
    long _tick = 0;
};

}
