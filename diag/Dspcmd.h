#pragma once
// The DSP command utility: interprets the command lines of one client of a DSP command
// server against that DSP's module browser. A line names a context (a module, parameter
// or meter by path or id, and an element), commands that act on it and options; Run
// answers it with one reply entry. Parameter changes made through the browser, by anyone,
// reach the client as unsolicited change lines.
#include "diag/ArgHandler.h"
#include "diag/CommandLog.h"
#include "dspbrowser/IModuleBrowser.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>

class TiXmlElement;

class Dspcmd : public IModuleBrowserListener {
public:
    enum Target : int { kModule = 1, kParam = 2, kMeter = 4 };
    using Code = IArgHandler::Code;

    // Where the preset and echo files of the utility live; a file name given on a command
    // line names a file directly in this folder.
    static const char* const kFileFolder;
    // The longest --timeout accepted (a week), in milliseconds.
    static constexpr int kMaxTimeoutMs = 1000 * 60 * 60 * 24 * 7;

    explicit Dspcmd(IModuleBrowser* browser);
    ~Dspcmd() override;
    Dspcmd(const Dspcmd&) = delete;
    Dspcmd& operator=(const Dspcmd&) = delete;

    // Interprets one line and stores its reply entry in `reply`; returns the result of
    // the command table.
    int Run(const std::string& line, std::string& reply);
    // The bytes that go out as they are after the last line's reply entry (the data of
    // `echofile`, then a carriage return and line feed), and forgets them.
    std::string TakeData();

    // Context and options.
    Code Quit();
    Code SetModulePath(const std::string& path);
    Code SetParamPath(const std::string& path);
    Code SetMeterPath(const std::string& path);
    Code SetModuleID(const std::string& text);
    Code SetParamID(const std::string& text);
    Code SetMeterID(const std::string& text);
    Code SetCoord(const int& row, const int& column);
    Code SetValue(const float& value);
    Code SetTimeout(const int& ms);
    Code SetProfile();
    Code SetVerbose();
    Code PutReturnCodeInStdOut();
    Code GetVersion();
    Code GetHelp();

    // Queries and tests.
    Code GetID();
    Code GetPath();
    Code GetModules();
    Code GetParams();
    Code GetMeters();
    Code GetModuleIds();
    Code GetParamIds();
    Code GetMeterIds();
    Code GetValue();
    Code GetMachineInfo();
    Code GetMachineMeterInfo();
    Code GetTickText(const int& tick);
    Code Echo(const int& word);
    Code EchoFile(const std::string& name);
    Code Subscribe();
    Code Unsubscribe();

    // Reports and presets.
    Code GetHumanInfo();
    Code GetModuleInfo();
    Code GetParamInfo();
    Code Document();
    Code SavePreset(const std::string& name);
    Code LoadPreset(const std::string& name);

    // Change lines.
    void OnParamChanged(IModuleBrowser* browser, IModuleBrowser::ParamID param, Coordinate coord, float value,
                        void const* source) override;
    void OnModuleChanged(IModuleBrowser* browser, IModuleBrowser::ModuleID module, IModuleBrowser::ParamID param,
                         Coordinate coord, float value, void const* source) override;

    // Makes a change line (asking the browser for the value's text).
    using ChangeLine = std::function<std::string()>;
    // Binds (or, with an empty callable, unbinds) the channel for the change lines. The
    // channel is given each line to make later, on the client's own thread: the thread that
    // changed the value (the unit's own work, often) asks the DSP nothing for it. With it
    // goes the key of the value the line names (its parameter and coordinate): a line of a
    // later change of the same value replaces one still waiting.
    using ChangeLineSender = std::function<void(const std::string& key, ChangeLine)>;
    void SetAsyncMessageSender(ChangeLineSender sender);
    bool IsQuit() const { return quit.load() != 0; }
    unsigned GetDspNumber() const { return dspNumber; }

protected:
    std::stringstream logText;
    CompoundArgHandler commands;
    OneEntryLog reply;
    Logger log;
    int verbose = 0;
    std::atomic<int> quit {0};
    ChangeLineSender asyncMessageSender;
    std::mutex senderMutex;  // guards asyncMessageSender: change lines come on other threads
    int target = kModule;
    IModuleBrowser::ParamID paramId;
    IModuleBrowser::MeterID meterId;
    IModuleBrowser::ModuleID moduleId;
    Coordinate coord;
    IModuleBrowser* browser;
    unsigned dspNumber = 0;
    int timeoutMs = -1;  // this connection's --timeout; -1: the browser's own wait
    std::string data;    // what TakeData() gives

private:
    void AddCommands();
    // The line changed values on the DSP (a set, a loaded preset).
    void Changed();
    // The names (or ids) of the context module's submodules, parameters or meters.
    Code List(int kind, bool names, const char* none);
    // Selects a context object found by path; the reply error names the path otherwise.
    Code SelectPath(const std::string& path, const char* kind, int newTarget, int lookupResult);
    // Selects a context object by id text.
    Code SelectId(const std::string& text, int newTarget, CTindershotAddress& id);
    // The host path of a file name of a command line; false (with the reply error) when
    // the name is not a plain name.
    bool FilePath(const std::string& name, std::string& path);
    std::string GetValueTextAtCoord(IModuleBrowser::ParamID param, Coordinate at, bool withUnits);
    std::string TickValueList(IModuleBrowser::ParamID param, int ticks, float minimum, float maximum,
                              bool separatorAfterLast);
    void DocumentModule(IModuleBrowser::ModuleID module);
    void GatherModuleData(IModuleBrowser::ModuleID module, TiXmlElement* element);
    void DistributeModuleData(const std::string& path, TiXmlElement* element);
    void PrintParamMessage(IModuleBrowser* browser, IModuleBrowser::ParamID param, Coordinate at, float value);
    static std::string ParamMessage(IModuleBrowser* browser, IModuleBrowser::ParamID param, Coordinate at,
                                    float value);
};

// Text of a float as an output stream writes it by default ("0.5", "1e-07").
std::string StreamFormat(float value);
