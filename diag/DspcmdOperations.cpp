// The query and test commands of the DSP command utility, and its change lines.
#include "diag/Dspcmd.h"

#include "diag/DspcmdText.h"
#include "dspbrowser/Turns.h"
#include "platform/core/Paths.h"

#include <fstream>
#include <iostream>

namespace {

using S = Kelverstone::String;
using dspcmdtext::quoted;
using dspcmdtext::str;

const char* const kNeedsModule = "this command requires a module context.";
constexpr unsigned kEchoChunk = 120;

}

IArgHandler::Code Dspcmd::GetID()
{
    S id;
    if (target == kParam)
        id = paramId.GetString();
    else if (target == kMeter)
        id = meterId.GetString();
    else if (target == kModule)
        id = moduleId.GetString();
    reply.Write(id);
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::GetPath()
{
    S path;
    if (target == kParam)
        path = browser->GetPath(paramId);
    else if (target == kMeter)
        path = browser->GetPath(meterId);
    else if (target == kModule)
        path = browser->GetPath(moduleId);
    reply.Write(str(quoted(path)));
    return IArgHandler::kContinue;
}

namespace {

// One item per object of a kind in the module, in the browser's order.
template <class Item>
std::vector<S> itemsOf(IModuleBrowser* browser, const IModuleBrowser::ModuleID& module, int kind, Item item)
{
    std::vector<S> items;
    if (kind == Dspcmd::kModule)
        for (const auto& id : browser->GetModuleAddresses(module))
            items.push_back(item(id));
    else if (kind == Dspcmd::kParam)
        for (const auto& id : browser->GetParamAddresses(module))
            items.push_back(item(id));
    else
        for (const auto& id : browser->GetMeterAddresses(module))
            items.push_back(item(id));
    return items;
}

}

IArgHandler::Code Dspcmd::List(int kind, bool names, const char* none)
{
    if (target != kModule) {
        log.Error(kNeedsModule);
        return IArgHandler::kError;
    }
    const std::vector<S> items =
        names ? itemsOf(browser, moduleId, kind, [this](const auto& id) { return str(quoted(browser->GetName(id))); })
              : itemsOf(browser, moduleId, kind, [](const auto& id) { return id.GetString(); });
    reply.Write(items.empty() ? S(none) : S(items, " "));
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::GetModules()
{
    return List(kModule, true, "none");
}

IArgHandler::Code Dspcmd::GetParams()
{
    return List(kParam, true, "");
}

IArgHandler::Code Dspcmd::GetMeters()
{
    return List(kMeter, true, "none");
}

IArgHandler::Code Dspcmd::GetModuleIds()
{
    return List(kModule, false, "none");
}

IArgHandler::Code Dspcmd::GetParamIds()
{
    return List(kParam, false, "none");
}

IArgHandler::Code Dspcmd::GetMeterIds()
{
    return List(kMeter, false, "none");
}

IArgHandler::Code Dspcmd::GetValue()
{
    if (target == kModule) {
        reply.Error("can't get the value of a module");
        return IArgHandler::kError;
    }
    const float value = target == kParam ? browser->GetValue(paramId, coord) : browser->GetValue(meterId, coord);
    reply.Write(str(StreamFormat(value)));
    return IArgHandler::kContinue;
}

namespace {

// The one-line description of a parameter or meter: the browser's facts in a fixed order.
template <class Id>
S machineInfo(IModuleBrowser* browser, const Id& id)
{
    S name = browser->GetName(id);
    Coordinate dims = browser->GetDimensions(id);
    S units = browser->GetUnits(id);
    float minimum = browser->GetMin(id);
    float maximum = browser->GetMax(id);
    int ticks = browser->GetNumTicks(id);
    bool hasText = browser->HasTickValueText(id);
    std::vector<S> fields {str(quoted(name)),
                           S(minimum),
                           S(maximum),
                           str(quoted(units)),
                           S(ticks, 1),
                           S(hasText ? 1 : 0, 1),
                           S(static_cast<int>(dims.row), 1),
                           S(static_cast<int>(dims.column), 1)};
    return S(fields, " ");
}

}

IArgHandler::Code Dspcmd::GetMachineInfo()
{
    if (target == kModule) {
        log.Warning("can't get this kind of info on a module.");
        return IArgHandler::kError;
    }
    if (target == kMeter)
        return GetMachineMeterInfo();
    reply.Write(machineInfo(browser, paramId));
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::GetMachineMeterInfo()
{
    reply.Write(machineInfo(browser, meterId));
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::GetTickText(const int& tick)
{
    if (target == kModule) {
        log.Warning("can't get tick text on a module.");
        return IArgHandler::kError;
    }
    reply.Write(target == kParam ? browser->GetTickValueText(paramId, tick) : browser->GetTickValueText(meterId, tick));
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::Echo(const int& word)
{
    log.Out() << "sending " << word << " to DSP " << dspNumber << "... ";
    const int r = browser->PingServer(word);
    log.Out() << "it responded with " << r << "\n";
    if (r == word) {
        log.Write("echo was succesful");
        reply.Write(S(word, 1));
        return IArgHandler::kContinue;
    }
    log.Error("echo failed");
    return IArgHandler::kError;
}

IArgHandler::Code Dspcmd::EchoFile(const std::string& name)
{
    log.Write(str("echo file " + name));
    std::string path;
    if (!FilePath(name, path))
        return IArgHandler::kError;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        log.Write(str("couldn't open " + name));
        return IArgHandler::kError;
    }
    unsigned counter = 0;
    std::string echoed;
    char chunk[kEchoChunk];
    for (;;) {
        file.read(chunk, kEchoChunk);
        const unsigned length = static_cast<unsigned>(file.gcount());
        if (length == 0)
            break;
        ++counter;
        traceCommandLine("echo sent", "echo message #" + std::to_string(counter) + ":\nsending  "
                                          + std::to_string(length) + " bytes to the DSP.");
        // A chunk the DSP does not answer leaves zeros, not the bytes that were sent.
        char answer[kEchoChunk] = {};
        unsigned m = browser->TestServerEcho(chunk, length, answer);
        if (m > kEchoChunk)
            m = kEchoChunk;
        traceCommandLine("echo received", "received " + std::to_string(m) + " bytes from the DSP.");
        echoed.append(answer, m);
        if (!file)
            break;
    }
    // The reply gives the count of the bytes the DSP sent back; they follow it as they
    // are, zero bytes and line feeds included, and a carriage return and line feed after
    // them ends the answer. A line answers with its first entry only: a later echofile of
    // the same line sends no data the answer does not count.
    if (!reply.written) {
        reply.Write(str(std::to_string(echoed.size())));
        data = echoed + "\r\n";
    }
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::Subscribe()
{
    reply.Error("command not implemented yet");
    return IArgHandler::kError;
}

IArgHandler::Code Dspcmd::Unsubscribe()
{
    reply.Error("command not implemented yet");
    return IArgHandler::kError;
}

bool Dspcmd::FilePath(const std::string& name, std::string& path)
{
    const bool plain = !name.empty() && name.find('/') == std::string::npos &&
                       name.find('\\') == std::string::npos && name.find('\0') == std::string::npos &&
                       name.find("..") == std::string::npos && name != ".";
    if (!plain) {
        reply.Error(str("invalid file name \"" + name + "\": a plain name of a file in " + kFileFolder +
                        " is expected"));
        return false;
    }
    path = platform::hostPath(std::string(kFileFolder) + name);
    return true;
}

void Dspcmd::OnParamChanged(IModuleBrowser* changed, IModuleBrowser::ParamID param, Coordinate at, float value,
                            void const*)
{
    PrintParamMessage(changed, param, at, value);
}

void Dspcmd::OnModuleChanged(IModuleBrowser* changed, IModuleBrowser::ModuleID, IModuleBrowser::ParamID param,
                             Coordinate at, float value, void const*)
{
    PrintParamMessage(changed, param, at, value);
}

namespace {

// The key of a value's change line: the parameter's address bytes (each below 0x80), 0x80,
// then the row and the column, seven bits a byte, the last byte of each with its top bit
// set. Made on the setter's thread (a switch's, for every client) for each value set, so it
// is kept short enough to need no allocation.
std::string changeKey(const IModuleBrowser::ParamID& param, Coordinate at)
{
    char bytes[CTindershotAddress::kMaxBytes];
    std::string key(bytes, param.Serialize(bytes));
    key += static_cast<char>(0x80);
    for (const uint32_t n : { static_cast<uint32_t>(at.row), static_cast<uint32_t>(at.column) }) {
        uint32_t rest = n;
        for (; rest >= 0x80; rest >>= 7)
            key += static_cast<char>(rest & 0x7F);
        key += static_cast<char>(0x80 | rest);
    }
    return key;
}

}

void Dspcmd::PrintParamMessage(IModuleBrowser* changed, IModuleBrowser::ParamID param, Coordinate at, float value)
{
    std::lock_guard<std::mutex> lock(senderMutex);
    if (asyncMessageSender)
        asyncMessageSender(changeKey(param, at),
                           [changed, param, at, value] {
                               // Made for this client, as its own lines are: in turns with the
                               // unit's work.
                               dspbrowser::OutsideCaller outside;
                               return ParamMessage(changed, param, at, value);
                           });
}

std::string Dspcmd::ParamMessage(IModuleBrowser* changed, IModuleBrowser::ParamID param, Coordinate at, float value)
{
    // The value that was set, and its text: the line names one value, whatever the DSP holds
    // by the time the line is made. A value the DSP can no longer name (its module went with
    // the configuration a switch left) makes no line.
    const IModuleBrowser::String path = changed->GetPath(param);
    if (path.empty())
        return std::string();
    std::ostringstream line;
    line << "param " << quoted(path) << " @ [" << at.row << "," << at.column
         << "] = " << StreamFormat(value) << " ( " << changed->GetValueText(param, value, at) << " )\n";
    return line.str();
}
