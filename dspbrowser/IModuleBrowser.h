#pragma once
// The interface to the module tree of one DSP: ids by path, values, information, design
// download, listeners and server checks. Also its value types and the log interface.
#include <cstdint>
#include <vector>

#include "dspbrowser/CProperty.h"
#include "dspbrowser/CTindershotAddress.h"
#include "dspbrowser/ZkString.h"

// An element of a parameter or meter, and the form in which dimensions are reported.
struct Coordinate {
    int32_t row = 0;
    int32_t column = 0;

    Coordinate() = default;
    Coordinate(int32_t r, int32_t c) : row(r), column(c) {}
    bool operator==(const Coordinate& other) const { return row == other.row && column == other.column; }
    bool operator!=(const Coordinate& other) const { return !(*this == other); }
};

class IModuleBrowser;

class IModuleBrowserListener;

// A log's texts carry the place in the code that writes them (the file and line of the call),
// so that a log whose lines are traced can tell their kinds apart without reading the texts.
class ILog {
public:
    virtual ~ILog() = default;
    virtual void Write(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) = 0;
    virtual void Warning(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) = 0;
    virtual void Error(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) = 0;
    virtual void SetContext(Kelverstone::String const& text) = 0;
    virtual bool IsVerbose() const = 0;
};

// Discards every text.
class NullLog : public ILog {
public:
    void Write(Kelverstone::String const&, const char* = __builtin_FILE(), int = __builtin_LINE()) override {}
    void Warning(Kelverstone::String const&, const char* = __builtin_FILE(), int = __builtin_LINE()) override {}
    void Error(Kelverstone::String const&, const char* = __builtin_FILE(), int = __builtin_LINE()) override {}
    void SetContext(Kelverstone::String const&) override {}
    bool IsVerbose() const override { return false; }
};

class IModuleBrowser {
public:
    // The three id kinds hold an address and nothing more; they do not convert into each other.
    class ModuleID : public CTindershotAddress {
    public:
        ModuleID() = default;
        explicit ModuleID(const CTindershotAddress& address) : CTindershotAddress(address) {}
    };
    class ParamID : public CTindershotAddress {
    public:
        ParamID() = default;
        explicit ParamID(const CTindershotAddress& address) : CTindershotAddress(address) {}
    };
    class MeterID : public CTindershotAddress {
    public:
        MeterID() = default;
        explicit MeterID(const CTindershotAddress& address) : CTindershotAddress(address) {}
    };

    enum RC {
        kSuccess = 0,
        kNotFound = 1,
        kTimeout = 2,
        kUnexpectedResponse = 3,
        kRequestFailed = 4,
    };

    using String = Kelverstone::String;

    virtual ~IModuleBrowser() = default;

    virtual String const& GetName() const = 0;
    virtual String const& GetGuid() const = 0;
    virtual std::vector<String> GetModules(String const& path) const = 0;
    virtual std::vector<String> GetParams(String const& path) const = 0;
    virtual std::vector<String> GetMeters(String const& path) const = 0;
    virtual std::vector<ModuleID> GetModuleAddresses(ModuleID const& module) const = 0;
    virtual std::vector<ParamID> GetParamAddresses(ModuleID const& module) const = 0;
    virtual std::vector<MeterID> GetMeterAddresses(ModuleID const& module) const = 0;
    virtual void AddListener(IModuleBrowserListener* listener) = 0;
    virtual void RemoveListener(IModuleBrowserListener* listener) = 0;

    virtual RC GetModuleID(String const& path, ModuleID* id) const = 0;
    virtual String GetPath(ModuleID module) = 0;
    virtual void AddListener(ModuleID module, IModuleBrowserListener* listener) = 0;
    virtual void RemoveListener(ModuleID module, IModuleBrowserListener* listener) = 0;
    virtual void RemoveAllListeners(ModuleID module) = 0;
    virtual String GetName(ModuleID const& module) const = 0;

    virtual RC GetParamID(String const& path, ParamID* id) = 0;
    virtual String GetPath(ParamID param) = 0;
    virtual void AddListener(ParamID param, IModuleBrowserListener* listener) = 0;
    virtual void RemoveListener(ParamID param, IModuleBrowserListener* listener) = 0;
    virtual void RemoveAllListeners(ParamID param) = 0;
    virtual float GetMin(ParamID param) const = 0;
    virtual float GetMax(ParamID param) const = 0;
    virtual int GetNumTicks(ParamID param) const = 0;
    virtual float GetDefaultValue(ParamID param) const = 0;
    virtual int GetType(ParamID param) const = 0;
    virtual bool IsAutomatable(ParamID param) const = 0;
    virtual Coordinate GetDimensions(ParamID param) const = 0;
    virtual float GetValue(ParamID param, Coordinate coord) const = 0;
    virtual bool SetValue(ParamID param, float value, Coordinate coord, bool flag) = 0;
    virtual bool SetValue(ParamID param, float value, Coordinate coord, void const* tag, bool flag) = 0;
    virtual String GetName(ParamID param) const = 0;
    virtual String GetValueText(ParamID param, float value, Coordinate coord) const = 0;
    virtual bool HasTickValueText(ParamID param) const = 0;
    virtual String GetTickValueText(ParamID param, int tick) const = 0;
    virtual String GetUnits(ParamID param) const = 0;
    virtual bool IsActive(ParamID param) const = 0;

    virtual RC GetMeterID(String const& path, MeterID* id) = 0;
    virtual String GetPath(MeterID meter) = 0;
    virtual float GetMin(MeterID meter) const = 0;
    virtual float GetMax(MeterID meter) const = 0;
    virtual int GetNumTicks(MeterID meter) const = 0;
    virtual String GetName(MeterID meter) const = 0;
    virtual String GetValueText(MeterID meter, float value, Coordinate coord) const = 0;
    virtual bool HasTickValueText(MeterID meter) const = 0;
    virtual String GetTickValueText(MeterID meter, int tick) const = 0;
    virtual int GetType(MeterID meter) const = 0;
    virtual String GetUnits(MeterID meter) const = 0;
    virtual bool IsActive(MeterID meter) const = 0;
    virtual float GetValue(MeterID meter, Coordinate coord) = 0;
    // The same read, telling a failed exchange apart from a reading of 0: false leaves
    // `value` as it was.
    virtual bool GetValue(MeterID meter, Coordinate coord, float* value) = 0;
    virtual Coordinate GetDimensions(MeterID meter) const = 0;

    // Design download: each returns true when the DSP accepted the request, false when it
    // refused it or did not answer.
    virtual bool SendPOSpec(ModuleID module, String const& className, String const& instanceName) = 0;
    virtual bool SendPOSpecProperty(ModuleID module, String const& instanceName, CProperty const& property) = 0;
    virtual bool SendRoute(ModuleID module, String const& source, unsigned int sourcePin, String const& destination,
                           unsigned int destinationPin, unsigned int count) = 0;
    virtual bool SendClearConfig(ModuleID module) = 0;
    virtual bool SendReconfigure(ModuleID module) = 0;

    virtual int PingServer(int const& value) = 0;
    virtual unsigned int TestServerEcho(char const* data, unsigned int length, char* out) = 0;
    // The longest wait for a response, for requests made from the calling thread; other
    // threads keep their own.
    virtual void SetMaxResponseWaitTime(int milliseconds) = 0;
    // How many of the calling thread's exchanges ran out of that wait, so far.
    virtual unsigned TimedOutExchanges() const { return 0; }
};

class IModuleBrowserListener {
public:
    virtual ~IModuleBrowserListener() = default;
    virtual void OnParamChanged(IModuleBrowser* browser, IModuleBrowser::ParamID param, Coordinate coord, float value,
                                void const* tag) = 0;
    virtual void OnModuleChanged(IModuleBrowser* browser, IModuleBrowser::ModuleID module,
                                 IModuleBrowser::ParamID param, Coordinate coord, float value, void const* tag) = 0;
};
