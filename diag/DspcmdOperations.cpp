// The query and test commands of the DSP command utility, and its change lines.
#include "diag/Dspcmd.h"

#include "platform/core/Paths.h"

#include <fstream>
#include <iostream>

namespace {

using S = Kelverstone::String;

S str(const std::string& text)
{
    return S(text.c_str());
}

std::string quoted(const S& text)
{
    return "\"" + std::string(text.c_str()) + "\"";
}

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

IArgHandler::Code Dspcmd::ListNames(int kind, const char* none)
{
    if (target != kModule) {
        log.Error(kNeedsModule);
        return IArgHandler::kError;
    }
    std::vector<S> names;
    if (kind == kModule)
        for (const auto& id : browser->GetModuleAddresses(moduleId))
            names.push_back(str(quoted(browser->GetName(id))));
    else if (kind == kParam)
        for (const auto& id : browser->GetParamAddresses(moduleId))
            names.push_back(str(quoted(browser->GetName(id))));
    else
        for (const auto& id : browser->GetMeterAddresses(moduleId))
            names.push_back(str(quoted(browser->GetName(id))));
    reply.Write(names.empty() ? S(none) : S(names, " "));
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::ListIds(int kind)
{
    if (target != kModule) {
        log.Error(kNeedsModule);
        return IArgHandler::kError;
    }
    std::vector<S> ids;
    if (kind == kModule)
        for (const auto& id : browser->GetModuleAddresses(moduleId))
            ids.push_back(id.GetString());
    else if (kind == kParam)
        for (const auto& id : browser->GetParamAddresses(moduleId))
            ids.push_back(id.GetString());
    else
        for (const auto& id : browser->GetMeterAddresses(moduleId))
            ids.push_back(id.GetString());
    reply.Write(ids.empty() ? S("none") : S(ids, " "));
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::GetModules()
{
    return ListNames(kModule, "none");
}

IArgHandler::Code Dspcmd::GetParams()
{
    return ListNames(kParam, "");
}

IArgHandler::Code Dspcmd::GetMeters()
{
    return ListNames(kMeter, "none");
}

IArgHandler::Code Dspcmd::GetModuleIds()
{
    return ListIds(kModule);
}

IArgHandler::Code Dspcmd::GetParamIds()
{
    return ListIds(kParam);
}

IArgHandler::Code Dspcmd::GetMeterIds()
{
    return ListIds(kMeter);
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
    echoFileFlag = 1;
    unsigned counter = 0;
    char chunk[kEchoChunk];
    for (;;) {
        file.read(chunk, kEchoChunk);
        const unsigned length = static_cast<unsigned>(file.gcount());
        if (length == 0)
            break;
        ++counter;
        std::cerr << "echo message #" << counter << ":\n"
                  << "sending  " << length << " bytes to the DSP.\n";
        // A chunk the DSP does not answer leaves zeros, not the bytes that were sent.
        char answer[kEchoChunk] = {};
        unsigned m = browser->TestServerEcho(chunk, length, answer);
        if (m > kEchoChunk)
            m = kEchoChunk;
        std::cerr << "received " << m << " bytes from the DSP.\n";
        log.Out().write(answer, m);
        if (!file)
            break;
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

void Dspcmd::PrintParamMessage(IModuleBrowser* changed, IModuleBrowser::ParamID param, Coordinate at, float value)
{
    std::ostringstream line;
    line << "param " << quoted(changed->GetPath(param)) << " @ [" << at.row << "," << at.column
         << "] = " << StreamFormat(changed->GetValue(param, at)) << " ( "
         << changed->GetValueText(param, value, at) << " )\n";
    std::lock_guard<std::mutex> lock(senderMutex);
    if (asyncMessageSender)
        asyncMessageSender(line.str());
}
