#include "sim/dsp/ModuleFramework.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/dsp/Wire.h"

namespace simdsp {

namespace {

enum Kind { kModule = 0, kParam = 1, kMeter = 2 };

constexpr uint8_t kSuccess = 0x9D;
constexpr uint8_t kFailure = 0x9E;
constexpr uint8_t kAddresses = 0x9F;
constexpr uint8_t kString = 0xA0;
constexpr uint8_t kFloat = 0xA1;
constexpr uint8_t kBool = 0xA2;
constexpr uint8_t kSetValue = 0xA3;
constexpr uint8_t kParamInfo = 0xA4;
constexpr uint8_t kMeterInfo = 0xA5;
constexpr uint8_t kProtocolInfo = 0x81;
constexpr uint8_t kEcho = 0xAB;

// Every address the framework hands out is at most three 7-bit groups: with its length in
// the top byte, it packs into one key. Any other byte string is no object's address.
bool addressKey(const uint8_t* address, size_t length, uint32_t* key)
{
    if (length > 3)
        return false;
    uint32_t k = static_cast<uint32_t>(length) << 24;
    for (size_t i = 0; i < length; ++i) {
        if (address[i] & 0x80)
            return false;
        k |= static_cast<uint32_t>(address[i]) << (8 * (2 - i));
    }
    *key = k;
    return true;
}

uint32_t keyOf(const std::vector<uint8_t>& address)
{
    uint32_t key = 0;
    addressKey(address.data(), address.size(), &key);
    return key;
}

// A continuation is the index of the next entry, as five 7-bit groups.
std::vector<uint8_t> encodeIndex(uint32_t v)
{
    return {static_cast<uint8_t>((v >> 28) & 0x7F), static_cast<uint8_t>((v >> 21) & 0x7F),
            static_cast<uint8_t>((v >> 14) & 0x7F), static_cast<uint8_t>((v >> 7) & 0x7F),
            static_cast<uint8_t>(v & 0x7F)};
}

uint32_t decodeIndex(const std::vector<uint8_t>& a)
{
    if (a.size() != 5)
        return 0;
    return static_cast<uint32_t>(a[0]) << 28 | static_cast<uint32_t>(a[1]) << 21 |
           static_cast<uint32_t>(a[2]) << 14 | static_cast<uint32_t>(a[3]) << 7 | a[4];
}

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size() && !path.empty()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
        if (start == path.size())
            break;
    }
    return parts;
}

ModuleClass cls(std::string name, std::vector<ControlSpec> params, std::vector<ControlSpec> meters)
{
    return ModuleClass{std::move(name), std::move(params), std::move(meters)};
}

ControlSpec control(std::string name, float lo, float hi, float def, std::string units, int ticks = 0,
                    std::vector<std::string> texts = {}, std::string columns = "channels")
{
    ControlSpec s;
    s.name = std::move(name);
    s.minimum = lo;
    s.maximum = hi;
    s.defaultValue = def;
    s.units = std::move(units);
    s.numTicks = ticks;
    s.tickTexts = std::move(texts);
    s.columnsProperty = std::move(columns);
    return s;
}

ControlSpec level(std::string name, std::string columns = "channels")
{
    return control(std::move(name), -100.0f, 20.0f, 0.0f, "dB", 0, {}, std::move(columns));
}

ControlSpec onOff(std::string name, std::string columns = "channels")
{
    return control(std::move(name), 0.0f, 1.0f, 0.0f, "", 2, {"Off", "On"}, std::move(columns));
}

ControlSpec frequency(std::string name, std::string columns = "channels")
{
    return control(std::move(name), 10.0f, 24000.0f, 1000.0f, "Hz", 0, {}, std::move(columns));
}

ControlSpec number(std::string name, float hi, std::string columns = "channels")
{
    return control(std::move(name), 0.0f, hi, 0.0f, "", 0, {}, std::move(columns));
}

// A control of a fixed, generous size, for modules whose element layout the table does
// not model.
ControlSpec wide(ControlSpec spec)
{
    spec.columnsProperty.clear();
    spec.rows = 16;
    spec.columns = 16;
    return spec;
}

// The module classes the design download can name, with their parameters and meters.
std::vector<ModuleClass> defaultClasses()
{
    std::vector<ModuleClass> classes;
    // The container of a downloaded design: holds the design's modules, no controls.
    classes.push_back(cls("CContainer", {}, {}));
    classes.push_back(cls("CGain",
                          {level("Gain"), control("Polarity Invert", 0.0f, 1.0f, 0.0f, "", 2, {"Normal", "Inverted"}),
                           onOff("Mute")},
                          {}));
    classes.push_back(cls("CDelay", {onOff("Bypass"), control("Delay Time", 0.0f, 1000.0f, 0.0f, "ms")}, {}));
    // A row per output: the crosspoints have a column per input, the output controls one.
    auto perOutput = [](ControlSpec spec, std::string columns) {
        spec.rowsProperty = "outputs";
        spec.columnsProperty = std::move(columns);
        return spec;
    };
    ControlSpec crosspoint = level("Gain");
    crosspoint.minimum = -1000.0f;
    classes.push_back(cls("CMixer",
                          {perOutput(crosspoint, "inputs"), perOutput(onOff("Mute"), "inputs"),
                           perOutput(level("Output Gain"), ""), perOutput(onOff("Output Mute"), ""),
                           perOutput(number("Ramping", 1000.0f), "")},
                          {}));
    classes.push_back(cls("CSignalGenerator",
                          {number("Signal Type", 8.0f), level("Amplitude"), level("Sine/Sine Level"),
                           frequency("Sine/Frequency"), level("Noise/Noise Level"), number("Noise/Noise Type", 4.0f)},
                          {}));
    classes.push_back(cls("CSubSynth",
                          {onOff("Bypass"), number("Subharmonics", 1.0f), level("Synthesis Level 24-36Hz"),
                           level("Synthesis Level 36-56Hz")},
                          {level("Subsynth Level"), level("Lower Band Level"), level("Upper Band Level")}));
    for (const char* name : {"CPeq", "CGeq"}) {
        ControlSpec gain = level("Gain", "bands");
        gain.rowsProperty = "channels";
        std::vector<ControlSpec> params{onOff("Bypass", "bands"), gain};
        if (std::string(name) == "CPeq") {
            params.push_back(frequency("Frequency", "bands"));
            // The Q input takes a band's Q or, for the filter types that have one, its slope
            // in dB per octave.
            params.push_back(control("Q", 0.1f, 100.0f, 1.0f, "", 0, {}, "bands"));
            params.push_back(number("Filter Type", 32.0f, "bands"));
        }
        for (ControlSpec& p : params)
            p.rowsProperty = "channels";
        classes.push_back(cls(name, params, {}));
    }
    classes.push_back(cls("CPeqBand",
                          {onOff("Bypass", ""), level("Gain", ""), frequency("Frequency", ""),
                           control("Q", 0.1f, 100.0f, 1.0f, "", 0, {}, ""), number("Filter Type", 32.0f, "")},
                          {}));
    // Channels by bands, every pair a band of its own.
    ModuleClass mByN = cls("CPeqMbyN", {}, {});
    mByN.perChannelBand = {onOff("Bypass", ""), level("Gain", ""), frequency("Frequency", ""),
                           control("Q", 0.1f, 100.0f, 1.0f, "", 0, {}, ""), number("Filter Type", 32.0f, "")};
    classes.push_back(mByN);
    // Feedback suppression: settings and commands of one value each, the filter count, and per
    // filter (a column each) its magnitude, frequency, Q and mode.
    ModuleClass znt = cls("CZnt", {}, {});
    for (const char* name : {"Bypass", "ContentMode", "FilterMode", "ClearAllFilters", "ClearLiveFilters",
                             "MaxTotalFilters", "MaxFixedFilters", "LiveLiftEnable", "LiftTime", "Sensitivity",
                             "VirtualHighPass", "ChannelLogicEnable", "SetFixedFilter", "NewFixedFilterFreq",
                             "NewFixedFilterGain", "NewFixedFilterQ"})
        znt.params.push_back(control(name, -100000.0f, 100000.0f, 0.0f, "", 0, {}, ""));
    znt.meters.push_back(number("NumFilters", 64.0f, ""));
    for (const char* name : {"Magnitude", "Frequency", "FilterQ", "FilterMode"}) {
        ControlSpec perFilter = control(name, -100000.0f, 100000.0f, 0.0f, "", 0, {}, "");
        perFilter.columns = 64;
        znt.meters.push_back(perFilter);
    }
    classes.push_back(znt);
    classes.push_back(
        cls("CCrossoverElement", {frequency("Frequency"), number("Slope", 48.0f), onOff("Bypass")}, {}));
    // The level meter's block names no channel count: 16 columns then.
    ControlSpec meterLevel = level("Level");
    meterLevel.columns = 16;
    classes.push_back(cls("CLevelMeter",
                          {number("db Leak Per Second", 100.0f, ""), number("Peak Hold Time", 10000.0f, "")},
                          {meterLevel}));
    // The analyzer: a level per band.
    classes.push_back(cls("CRealTimeAnalyzer", {number("Averaging Time", 10000.0f, "")}, {level("Level", "bands")}));

    // The measuring blocks of the room calibration and the analyzer: controls and meters of a
    // generous fixed size, each scriptable by tests (SetParamValue, SetMeterValue).
    auto measuring = [](std::string name, std::vector<const char*> params, std::vector<const char*> meters) {
        ModuleClass c{std::move(name), {}, {}};
        for (const char* path : params)
            c.params.push_back(wide(control(path, -100000.0f, 100000.0f, 0.0f, "")));
        for (const char* path : meters)
            c.meters.push_back(wide(control(path, -100000.0f, 100000.0f, 0.0f, "")));
        return c;
    };
    classes.push_back(measuring("CLevelAssist", {"Level Assist Command", "Low Boundary Freq", "High Boundary Freq", "Chirp Gain", "Reference Level", "Mic Detect Threshold", "Max Noise Floor", "SignalDetect SNR", "Target SNR", "Acceptable Noise Increase", "Target Curve"}, {"Current State", "Result", "Adjust Amount", "Noise Floor", "Noise Floor Reference", "Signal Level", "SNR", "Clip"}));
    classes.push_back(measuring("CAutoEq", {"Auto EQ Command", "Gain", "Frequency", "Q", "Room Response", "Target Curve", "Mic Response Curve", "Chirp Gain", "Peq Low Freq Limit", "Peq High Freq Limit", "SignalDetect SNR", "Target SNR", "Mic Detect Threshold", "Max Noise Floor", "Number of Mic Positions", "Number of AutoEq Channels", "Acceptable Noise Increase", "Weighting Curve LPF Freq", "Weighting Curve HPF Freq", "Max EQ Gain", "Min EQ Gain", "Target Curve Avg Min Freq", "Target Curve Avg Max Freq", "Hardware Latency", "Band Limited RMS Level Min Freq", "Band Limited RMS Level Max Freq", "Band Limited RMS Level Offset"}, {"Current State", "Result", "Noise Floor", "Noise Floor Reference", "Signal Level", "SNR", "Clip", "Current Mic Position", "Current Channel", "Time of Flight", "First -6dB impulse point", "Last -6dB impulse point", "Polarity", "Polarity Confidence Level", "Band Limited RMS Level"}));
    // Auto-balance and reverbs: one value per control.
    classes.push_back(measuring("CAutoBalance", {"NumActiveInputs", "MidRTAttack", "MidRTDecay", "Rate_ms", "Threshold", "DroopThresh", "DroopLevel", "AveragingTimeMs", "Bypass"}, {}));
    classes.push_back(measuring("CFalcetVerb", {"RoomSize", "MidRT", "RTHiCut", "Diffusion", "PreDelay", "Shape", "Spread", "WetLowpass", "RTBassBoost", "BassBoostAmt", "Mix", "Rate", "Wander", "EchoTimeMaster", "EchoLevelMaster", "PrimaryEchoDelay", "PrimaryEchoLevel", "SecondaryEchoDelay", "SecondaryEchoLevel", "PrimaryEcho1Level", "PrimaryEcho2Level", "PrimaryEcho3Level", "PrimaryEcho4Level", "PrimaryEcho5Level", "PrimaryEcho6Level", "PrimaryEcho7Level", "PrimaryEcho8Level", "SecondaryEcho1Level", "SecondaryEcho2Level", "SecondaryEcho3Level", "SecondaryEcho4Level", "SecondaryEcho5Level", "SecondaryEcho6Level", "SecondaryEcho7Level", "SecondaryEcho8Level", "SpeechBoostSelect", "SpeechActiveLevel", "SpeechDetectLevel"}, {}));
    classes.push_back(measuring("CVqReverb", {"In Level", "Out Level", "Size", "Type"}, {}));

    // Dynamics: a control per channel; the side-chain limiter's are one value each.
    for (const char* name : {"CCompressor", "CLimiter", "CSideChainLimiter"}) {
        const std::string n = name;
        const bool sideChain = n == "CSideChainLimiter";
        std::vector<const char*> names{"Bypass", "Threshold", "Knollary", "Auto", "Attack", "Hold", "Release"};
        if (n == "CCompressor") {
            names.push_back("Ratio");
            names.push_back("Gain");
        } else {
            names.push_back("Brimhold+");
            names.push_back("Overshoot");
        }
        ModuleClass c{n, {}, {}};
        for (const char* p : names)
            c.params.push_back(control(p, -1000.0f, 10000.0f, 0.0f, "", 0, {}, sideChain ? "" : "channels"));
        for (const char* m : {"Gain Reduction", "Threshold Meter", "Input Level"})
            c.meters.push_back(control(m, -100.0f, 300.0f, 0.0f, "dB", 0, {}, sideChain ? "" : "channels"));
        if (sideChain)
            c.meters.push_back(control("Brimhold+ Meter", -100.0f, 300.0f, 0.0f, "dB", 0, {}, "channels"));
        classes.push_back(c);
    }

    // The strips: every control of a generous fixed size, whatever the creation properties.
    auto strip = [](std::string name, std::vector<const char*> params, std::vector<const char*> meters) {
        ModuleClass c{std::move(name), {}, {}};
        for (const char* path : params) {
            c.params.push_back(wide(control(path, -100000.0f, 100000.0f, 0.0f, "")));
            // Room for the 34 EQ bands of a strip channel.
            c.params.back().columns = 48;
        }
        // A silent channel: its level meters rest at the floor. Room for the 24 inputs.
        for (const char* path : meters) {
            c.meters.push_back(wide(level(path)));
            c.meters.back().columns = 48;
            const std::string name = path;
            if (name.size() >= 5 && name.compare(name.size() - 5, 5, "Level") == 0)
                c.meters.back().defaultValue = c.meters.back().minimum;
        }
        return c;
    };
    const std::vector<const char*> stripParams{
        "Mixer/Gain", "Mixer/Mute", "Mixer/Output Gain", "Mixer/Output Mute", "Crossover/Frequency",
        "Crossover/Slope", "Crossover/Type", "Crossover/Bypass", "PEQ/Frequency", "PEQ/Gain", "PEQ/Q",
        "PEQ/Filter Type", "PEQ/Bypass", "Delay/Bypass", "Delay/Delay Time", "Speaker Trim/Gain",
        "Speaker Trim/Polarity Invert", "Speaker Trim/Mute", "Sidechain EQ/Frequency", "Sidechain EQ/Gain",
        "Sidechain EQ/Q", "Sidechain EQ/Filter Type", "Sidechain EQ/Bypass", "Limiter/Bypass", "Limiter/Threshold",
        "Limiter/Knollary", "Limiter/Attack", "Limiter/Hold", "Limiter/Release", "Limiter/Auto",
        "Limiter/Brimhold+", "Limiter/Overshoot", "LFE Crossover/Frequency", "LFE Crossover/Slope",
        "LFE Crossover/Type", "LFE Crossover/Bypass"};
    const std::vector<const char*> stripMeters{"Limiter/Gain Reduction", "Limiter/Threshold Meter",
                                               "Limiter/Input Level", "Input Level", "Strip Input Level",
                                               "Output Level"};
    classes.push_back(strip("CChannelStrip", stripParams, stripMeters));
    std::vector<const char*> biampParams = stripParams;
    for (const char* path : {"Component Crossover/Frequency", "Component Crossover/Slope", "Component Crossover/Type",
                             "Component Crossover/Bypass", "Component Delay/Bypass", "Component Delay/Delay Time",
                             "Component Trim/Gain", "Component Trim/Polarity Invert", "Component Trim/Mute"})
        biampParams.push_back(path);
    classes.push_back(strip("CBiampChannelStrip", biampParams, stripMeters));
    classes.push_back(strip("CTalentChannelStrip",
                            {"Mixer/Gain", "Mixer/Mute", "Mixer/Output Gain", "Mixer/Output Mute", "In Level/Gain",
                             "In Level/Polarity Invert", "In Level/Mute", "PEQ/Frequency", "PEQ/Gain", "PEQ/Q",
                             "PEQ/Filter Type", "Delay/Bypass", "Delay/Delay Time"},
                            {"Input Level", "Output Level"}));
    return classes;
}

}

struct ModuleFramework::Object {
    int kind = kModule;
    std::string name;
    Object* parent = nullptr;
    std::vector<uint8_t> address;
    // A module.
    std::string className;
    std::map<std::string, float> properties;
    std::vector<std::unique_ptr<Object>> modules;
    std::vector<std::unique_ptr<Object>> params;
    std::vector<std::unique_ptr<Object>> meters;
    std::vector<PendingSpec> pending;
    std::vector<Route> routes;
    // A parameter or meter.
    ControlSpec spec;
    int rows = 1;
    int columns = 1;
    std::vector<float> values;
    // Values set through the protocol, changed or not.
    unsigned long writes = 0;

    std::vector<std::unique_ptr<Object>>& children(int k) { return k == kModule ? modules : k == kParam ? params : meters; }
    Object* child(int k, const std::string& n)
    {
        for (auto& c : children(k))
            if (c->name == n)
                return c.get();
        return nullptr;
    }
    float* at(int32_t row, int32_t column)
    {
        if (row < 0 || column < 0 || row >= rows || column >= columns)
            return nullptr;
        return &values[static_cast<size_t>(row) * columns + column];
    }
};

ModuleFramework::ModuleFramework() : _root(new Object)
{
    _root->className = "Root";
    _byAddress[keyOf(_root->address)] = _root.get();

    for (const ModuleClass& moduleClass : defaultClasses())
        _classes[moduleClass.name] = moduleClass;

    // The top-level controls every DSP offers. "Sample Rate" takes the unit's rate code, as
    // the DSP driver writes it: 0 to 5 for 44.1, 48, 88.2, 96, 176.4 and 192 kHz.
    ModuleClass top = cls("Root",
                          {control("Idle", 0.0f, 1.0f, 0.0f, "", 2, {"Off", "On"}, ""),
                           control("Mute", 0.0f, 1.0f, 0.0f, "", 2, {"Off", "On"}, ""),
                           control("Sample Rate", 0.0f, 5.0f, 1.0f, "", 0, {}, "")},
                          {});
    for (const ControlSpec& p : top.params) {
        Object* o = NewObject(kParam, p.name, _root.get());
        o->spec = p;
        o->values.assign(1, p.defaultValue);
    }
}

ModuleFramework::~ModuleFramework() = default;

void ModuleFramework::AddModuleClass(const ModuleClass& moduleClass)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _classes[moduleClass.name] = moduleClass;
}

void ModuleFramework::SetPageSize(unsigned size)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pageSize = size == 0 ? 1 : size;
}

ModuleFramework::Object* ModuleFramework::NewObject(int kind, const std::string& name, Object* parent)
{
    auto object = std::make_unique<Object>();
    object->kind = kind;
    object->name = name;
    object->parent = parent;
    uint32_t id = _nextId++;
    if (id < (1u << 14))
        object->address = {static_cast<uint8_t>((id >> 7) & 0x7F), static_cast<uint8_t>(id & 0x7F)};
    else
        object->address = {static_cast<uint8_t>((id >> 14) & 0x7F), static_cast<uint8_t>((id >> 7) & 0x7F),
                           static_cast<uint8_t>(id & 0x7F)};
    Object* raw = object.get();
    _byAddress[keyOf(raw->address)] = raw;
    parent->children(kind).push_back(std::move(object));
    return raw;
}

void ModuleFramework::Forget(Object* object)
{
    for (int k : {kModule, kParam, kMeter})
        for (auto& c : object->children(k))
            Forget(c.get());
    _byAddress.erase(keyOf(object->address));
}

ModuleFramework::Object* ModuleFramework::Build(Object* parent, const std::string& name, const ModuleClass& moduleClass,
                                                const std::map<std::string, float>& properties)
{
    Object* module = NewObject(kModule, name, parent);
    module->className = moduleClass.name;
    module->properties = properties;
    auto dimension = [&](const std::string& property, int fallback) {
        auto found = property.empty() ? properties.end() : properties.find(property);
        float value = found == properties.end() ? static_cast<float>(fallback) : found->second;
        return std::max(1, std::min(256, static_cast<int>(value)));
    };
    for (int k : {kParam, kMeter}) {
        for (const ControlSpec& spec : k == kParam ? moduleClass.params : moduleClass.meters) {
            // "Sub/Name": the control lives in submodule "Sub", made on first use.
            Object* owner = module;
            std::vector<std::string> parts = splitPath(spec.name);
            for (size_t i = 0; i + 1 < parts.size(); ++i) {
                Object* sub = owner->child(kModule, parts[i]);
                if (!sub) {
                    sub = NewObject(kModule, parts[i], owner);
                    sub->className = moduleClass.name + "/" + parts[i];
                }
                owner = sub;
            }
            Object* o = NewObject(k, parts.empty() ? spec.name : parts.back(), owner);
            o->spec = spec;
            o->spec.name = o->name;
            o->rows = dimension(spec.rowsProperty, spec.rows);
            o->columns = dimension(spec.columnsProperty, spec.columns);
            o->values.assign(static_cast<size_t>(o->rows) * o->columns, spec.defaultValue);
        }
    }
    if (!moduleClass.perChannelBand.empty()) {
        const int channels = dimension("channels", 1);
        const int bands = dimension("bands", 1);
        for (int x = 0; x < channels; ++x) {
            for (int y = 0; y < bands; ++y) {
                Object* cell = NewObject(kModule, "Channel " + std::to_string(x) + " Band " + std::to_string(y), module);
                cell->className = moduleClass.name + "/Band";
                for (const ControlSpec& spec : moduleClass.perChannelBand) {
                    Object* o = NewObject(kParam, spec.name, cell);
                    o->spec = spec;
                    o->values.assign(1, spec.defaultValue);
                }
            }
        }
    }
    return module;
}

ModuleFramework::Object* ModuleFramework::Find(const uint8_t* address, size_t length) const
{
    uint32_t key;
    if (!addressKey(address, length, &key))
        return nullptr;
    auto found = _byAddress.find(key);
    return found == _byAddress.end() ? nullptr : found->second;
}

ModuleFramework::Object* ModuleFramework::FindPath(const std::string& path, int kind) const
{
    std::vector<std::string> parts = splitPath(path);
    Object* current = _root.get();
    if (parts.empty())
        return kind == kModule ? current : nullptr;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        current = current->child(kModule, parts[i]);
        if (!current)
            return nullptr;
    }
    return current->child(kind, parts.back());
}

std::string ModuleFramework::PathOf(const Object* object) const
{
    std::string path;
    for (const Object* o = object; o && o->parent; o = o->parent)
        path = path.empty() ? o->name : o->name + "/" + path;
    return path;
}

Reply ModuleFramework::Handle(const std::vector<uint8_t>& address, uint8_t type, const uint8_t* payload, size_t size)
{
    ByteWriter out;
    Reply reply;
    reply.type = Handle(address.data(), address.size(), type, payload, size, out);
    reply.payload = std::move(out.bytes);
    return reply;
}

uint8_t ModuleFramework::Handle(const uint8_t* address, size_t addressLength, uint8_t type, const uint8_t* payload,
                                size_t size, ByteWriter& out)
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* target = Find(address, addressLength);
    if (!target) {
        out.text("No object at this address");
        return kFailure;
    }
    return HandleLocked(target, type, payload, size, out);
}

uint8_t ModuleFramework::HandleLocked(Object* target, uint8_t type, const uint8_t* payload, size_t size,
                                      ByteWriter& out)
{
    ByteReader in(payload, size);
    // A failure answers only its reason, whatever was written before it.
    const size_t answerStart = out.bytes.size();
    auto fail = [&](const std::string& reason) {
        out.bytes.resize(answerStart);
        out.text(reason);
        return kFailure;
    };
    auto textAnswer = [&](const std::string& text) {
        out.text(text);
        return kString;
    };
    auto wants = [&](int kind) { return target->kind == kind; };
    auto malformed = [&] { return fail("Malformed request"); };

    switch (type) {
    case 0x80:  // protocol information
        out.u8(kMajorVersion);
        out.u8(kMinorVersion);
        out.u32(0);
        out.u8(0x2A);
        out.u8(0x2A);
        out.u8(0x2A);
        return kProtocolInfo;

    case 0x83:
    case 0x84:
    case 0x85: {  // one page of a listing
        if (!wants(kModule))
            return fail("Not a module");
        std::vector<uint8_t> continuation = in.address();
        if (in.bad)
            return malformed();
        int kind = type == 0x83 ? kModule : type == 0x84 ? kParam : kMeter;
        auto& list = target->children(kind);
        size_t start = decodeIndex(continuation);
        size_t end = std::min(list.size(), start + _pageSize);
        out.u32(static_cast<uint32_t>(end > start ? end - start : 0));
        for (size_t i = start; i < end; ++i)
            out.address(list[i]->address);
        out.address(end < list.size() ? encodeIndex(static_cast<uint32_t>(end)) : std::vector<uint8_t>{});
        return kAddresses;
    }

    case 0x86:
    case 0x87:
    case 0x88:  // own name
        if (!wants(type - 0x86))
            return fail("Wrong kind of object");
        return textAnswer(target->name);

    case 0x89:
    case 0x8A:
    case 0x8B:  // path
        if (!wants(type - 0x89))
            return fail("Wrong kind of object");
        return textAnswer(PathOf(target));

    case 0x8C:
    case 0x8D:
    case 0x8E: {  // address of a named child
        if (!wants(kModule))
            return fail("Not a module");
        std::string name = in.text();
        if (in.bad)
            return malformed();
        Object* found = target->child(type - 0x8C, name);
        out.u32(found ? 1 : 0);
        if (found)
            out.address(found->address);
        out.address({});
        return kAddresses;
    }

    case 0x8F:
    case 0x90:
    case 0x91:  // module watches
        if (!wants(kModule))
            return fail("Not a module");
        return kSuccess;

    case 0x92: {  // set a value
        if (!wants(kParam))
            return fail("Not a parameter");
        float value = in.f32();
        int32_t row = static_cast<int32_t>(in.u32());
        int32_t column = static_cast<int32_t>(in.u32());
        in.skipAddress();
        in.u8();
        if (in.bad)
            return malformed();
        float* slot = target->at(row, column);
        if (!slot || std::isnan(value)) {
            out.u8(0);
            out.f32(slot ? *slot : 0.0f);
            return kSetValue;
        }
        const ControlSpec& s = target->spec;
        float v = std::min(s.maximum, std::max(s.minimum, value));
        if (s.numTicks > 1) {
            float step = (s.maximum - s.minimum) / static_cast<float>(s.numTicks - 1);
            v = s.minimum + step * std::round((v - s.minimum) / step);
        }
        *slot = v;
        ++target->writes;
        out.u8(1);
        out.f32(v);
        return kSetValue;
    }

    case 0x93:
    case 0x95: {  // read a value
        if (!wants(type == 0x93 ? kParam : kMeter))
            return fail("Wrong kind of object");
        int32_t row = static_cast<int32_t>(in.u32());
        int32_t column = static_cast<int32_t>(in.u32());
        if (in.bad)
            return malformed();
        float* slot = target->at(row, column);
        if (!slot)
            return fail("Coordinate out of range");
        out.f32(*slot);
        return kFloat;
    }

    case 0x94:
    case 0x96: {  // text of a value
        if (!wants(type == 0x94 ? kParam : kMeter))
            return fail("Wrong kind of object");
        float value = in.f32();
        int32_t row = static_cast<int32_t>(in.u32());
        int32_t column = static_cast<int32_t>(in.u32());
        if (in.bad)
            return malformed();
        if (!target->at(row, column))
            return fail("Coordinate out of range");
        const ControlSpec& s = target->spec;
        if (s.numTicks > 1 && !s.tickTexts.empty() && s.maximum > s.minimum) {
            float position = (value - s.minimum) / (s.maximum - s.minimum) * static_cast<float>(s.numTicks - 1);
            long tick = std::lround(std::min(static_cast<float>(s.numTicks - 1), std::max(0.0f, position)));
            if (static_cast<size_t>(tick) < s.tickTexts.size())
                return textAnswer(s.tickTexts[static_cast<size_t>(tick)]);
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.2f%s%s", static_cast<double>(value), s.units.empty() ? "" : " ",
                      s.units.c_str());
        return textAnswer(text);
    }

    case 0x97:
    case 0x98:  // activity
        if (!wants(type == 0x97 ? kParam : kMeter))
            return fail("Wrong kind of object");
        out.u8(1);
        return kBool;

    case 0x99:
    case 0x9A: {  // text of a step
        if (!wants(type == 0x99 ? kParam : kMeter))
            return fail("Wrong kind of object");
        int32_t tick = static_cast<int32_t>(in.u32());
        if (in.bad)
            return malformed();
        if (tick < 0 || static_cast<size_t>(tick) >= target->spec.tickTexts.size())
            return fail("No such step");
        return textAnswer(target->spec.tickTexts[static_cast<size_t>(tick)]);
    }

    case 0x9B:
    case 0x9C: {  // information
        bool param = type == 0x9B;
        if (!wants(param ? kParam : kMeter))
            return fail("Wrong kind of object");
        const ControlSpec& s = target->spec;
        out.f32(s.minimum);
        out.f32(s.maximum);
        if (param)
            out.f32(s.defaultValue);
        out.u32(static_cast<uint32_t>(s.numTicks));
        out.u8(s.tickTexts.empty() ? 0 : 1);
        out.u32(static_cast<uint32_t>(s.type));
        if (param)
            out.u8(s.automatable ? 1 : 0);
        out.text(s.name);
        out.text(s.units);
        out.u32(static_cast<uint32_t>(target->rows));
        out.u32(static_cast<uint32_t>(target->columns));
        return param ? kParamInfo : kMeterInfo;
    }

    case 0xA6: {  // declare a processing object
        if (!wants(kModule))
            return fail("Not a module");
        std::string className = in.text();
        std::string instance = in.text();
        if (in.bad)
            return malformed();
        if (!_classes.count(className))
            return fail("Unknown module class " + className);
        for (const PendingSpec& p : target->pending)
            if (p.instance == instance)
                return fail("Duplicate instance " + instance);
        target->pending.push_back(PendingSpec{className, instance, {}});
        return kSuccess;
    }

    case 0xA7: {  // a creation property of a declared object
        if (!wants(kModule))
            return fail("Not a module");
        std::string instance = in.text();
        std::string name = in.text();
        int16_t propertyType = static_cast<int16_t>(in.u16());
        float value = 0.0f;
        if (propertyType == 2)
            value = static_cast<float>(static_cast<int32_t>(in.u32()));
        else if (propertyType == 3)
            value = in.f32();
        else if (propertyType == 1)
            in.text();
        else
            in.u16();
        if (in.bad)
            return malformed();
        for (PendingSpec& p : target->pending) {
            if (p.instance == instance) {
                p.properties[name] = value;
                return kSuccess;
            }
        }
        return fail("Unknown instance " + instance);
    }

    case 0xA8: {  // a route
        if (!wants(kModule))
            return fail("Not a module");
        Route r;
        r.source = in.text();
        r.sourcePin = in.u32();
        r.destination = in.text();
        r.destinationPin = in.u32();
        r.count = in.u32();
        if (in.bad)
            return malformed();
        target->routes.push_back(r);
        return kSuccess;
    }

    case 0xA9:  // clear the configuration
        if (!wants(kModule))
            return fail("Not a module");
        for (auto& m : target->modules)
            Forget(m.get());
        target->modules.clear();
        target->pending.clear();
        target->routes.clear();
        return kSuccess;

    case 0xAA: {  // rebuild from the download
        if (!wants(kModule))
            return fail("Not a module");
        for (auto& m : target->modules)
            Forget(m.get());
        target->modules.clear();
        for (const PendingSpec& p : target->pending)
            Build(target, p.instance, _classes[p.className], p.properties);
        target->pending.clear();
        return kSuccess;
    }

    case 0xAB: {  // echo
        size_t count = in.u8();
        if (in.bad || count > in.remaining())
            return malformed();
        out.u8(static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i)
            out.u8(in.u8());
        return kEcho;
    }

    default:
        return fail("Unknown request");
    }
}

bool ModuleFramework::AddModule(const std::string& parentPath, const std::string& name, const std::string& className,
                                const std::map<std::string, float>& properties)
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* parent = FindPath(parentPath, kModule);
    auto found = _classes.find(className);
    if (!parent || found == _classes.end() || parent->child(kModule, name))
        return false;
    Build(parent, name, found->second, properties);
    return true;
}

bool ModuleFramework::HasModule(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return FindPath(path, kModule) != nullptr;
}

std::vector<uint8_t> ModuleFramework::ModuleAddress(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* o = FindPath(path, kModule);
    return o ? o->address : std::vector<uint8_t>{};
}

std::vector<uint8_t> ModuleFramework::ParamAddress(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* o = FindPath(path, kParam);
    return o ? o->address : std::vector<uint8_t>{};
}

std::vector<uint8_t> ModuleFramework::MeterAddress(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* o = FindPath(path, kMeter);
    return o ? o->address : std::vector<uint8_t>{};
}

float* ModuleFramework::ElementAt(const std::string& path, int kind, int row, int column) const
{
    Object* o = FindPath(path, kind);
    return o ? o->at(row, column) : nullptr;
}

bool ModuleFramework::GetParamValue(const std::string& path, int row, int column, float* value) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    float* slot = ElementAt(path, kParam, row, column);
    if (!slot)
        return false;
    *value = *slot;
    return true;
}

bool ModuleFramework::SetMeterValue(const std::string& path, int row, int column, float value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    float* slot = ElementAt(path, kMeter, row, column);
    if (!slot)
        return false;
    *slot = value;
    return true;
}

bool ModuleFramework::GetMeterValue(const std::string& path, int row, int column, float* value) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    float* slot = ElementAt(path, kMeter, row, column);
    if (!slot)
        return false;
    *value = *slot;
    return true;
}

bool ModuleFramework::SetParamValue(const std::string& path, int row, int column, float value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    float* slot = ElementAt(path, kParam, row, column);
    if (!slot)
        return false;
    *slot = value;
    return true;
}

std::vector<Route> ModuleFramework::Routes(const std::string& modulePath) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* o = FindPath(modulePath, kModule);
    return o ? o->routes : std::vector<Route>{};
}

std::string ModuleFramework::ModuleClassName(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* o = FindPath(path, kModule);
    return o ? o->className : std::string();
}

std::vector<std::string> ModuleFramework::ModulesOfClass(const std::string& className) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> paths;
    std::vector<const Object*> pending = {_root.get()};
    while (!pending.empty()) {
        const Object* o = pending.back();
        pending.pop_back();
        if (o != _root.get() && o->className == className)
            paths.push_back(PathOf(o));
        for (auto it = o->modules.rbegin(); it != o->modules.rend(); ++it)
            pending.push_back(it->get());
    }
    return paths;
}

unsigned long ModuleFramework::ParamWrites(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* o = FindPath(path, kParam);
    return o ? o->writes : 0;
}

std::map<std::string, float> ModuleFramework::ModuleProperties(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Object* o = FindPath(path, kModule);
    return o ? o->properties : std::map<std::string, float>{};
}

}
