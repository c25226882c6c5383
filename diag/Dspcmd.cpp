#include "diag/Dspcmd.h"

#include "diag/DspcmdText.h"
#include "diag/Tokenise.h"
#include "dspbrowser/Turns.h"

#include <cctype>
#include <iostream>

namespace {

using S = Kelverstone::String;
using dspcmdtext::str;

const char* const kFormatLead = ". On success, the return string format will be:\n\n\t";

// A list command's description: what it gets, then its reply format.
std::string listDescription(const char* what, const char* format)
{
    return std::string("Get the ") + what + kFormatLead + format;
}

// The DSP number in a browser name such as "DSP2" (0 when it has none).
unsigned dspNumberOf(const S& name)
{
    unsigned number = 0;
    for (const char* c = name.c_str(); *c; ++c)
        if (std::isdigit(static_cast<unsigned char>(*c)))
            number = number * 10 + static_cast<unsigned>(*c - '0');
    return number;
}

}

const char* const Dspcmd::kFileFolder = "/mnt/nandfs/usr/dspcmd/";

std::string StreamFormat(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

Dspcmd::Dspcmd(IModuleBrowser* browser)
    : commands("dspcmd", "", "[context] [command] [options]",
               "dspcmd is a utility for controlling and testing a DSP using the Kelverstone framework.", logText),
      log(logText), browser(browser), dspNumber(dspNumberOf(browser->GetName()))
{
    reply.commandLog = &logText;
    browser->AddListener(this);
    AddCommands();
}

Dspcmd::~Dspcmd()
{
    if (!quit) {
        browser->RemoveListener(this);
        quit = 1;
    }
}

void Dspcmd::AddCommands()
{
    using Flag = FlagArgHandler<Dspcmd>;
    using Str = StringArgHandler<Dspcmd>;
    using Int = IntArgHandler<Dspcmd>;
    auto& c = commands;
    c.AddHelpTopic("Return Value");
    c.AddHelpText("dspcmd returns 0 on success and non-zero on failure.");
    c.AddHelpText("The return string starts with the return code encoded as a two character hexadecimal string. A "
                  "colon and a space will follow. The payload of the output depends on the command executed. The "
                  "return string will end with a carriage return and a line feed. A complete response will look like:");
    c.AddHelpExample("rc: <command-specific payload>\\r\\n");
    c.AddHelpText("where rc is the two digit hex return code, and \\r\\n represents the terminating carriage return "
                  "and line feed. On "
                  "success, the return code string will be 00. On failure, the return code string will be "
                  "non-zero, and will look like this:");
    c.AddHelpExample("fc: <human-readable error message>\\r\\n");
    c.AddHelpText("where fc is the two digit failure code.");
    c.AddHelpTopic("Context");
    c.AddHelpText("The following are used to set the context for the command. If no context is specified, the "
                  "default context is the empty module path, module \"\".");
    c.AddArgHandler(new Flag("quit", "q", "Closes the console", this, &Dspcmd::Quit));
    c.AddArgHandler(new Str("module", "", "\"path/to/module\"", "Specify the module path for this operation.", this,
                            &Dspcmd::SetModulePath));
    c.AddArgHandler(new Str("param", "", "\"path/to/param\"", "Specify the parameter path for this operation.", this,
                            &Dspcmd::SetParamPath));
    c.AddArgHandler(new Str("meter", "", "\"path/to/meter\"", "Specify the meter path for this operation.", this,
                            &Dspcmd::SetMeterPath));
    c.AddArgHandler(
        new Str("moduleid", "mid", "<id>", "Specify the module ID for this operation", this, &Dspcmd::SetModuleID));
    c.AddArgHandler(
        new Str("paramid", "pid", "<id>", "Specify the param ID for this operation", this, &Dspcmd::SetParamID));
    c.AddArgHandler(
        new Str("meterid", "rid", "<id>", "Specify the meter ID for this operation", this, &Dspcmd::SetMeterID));
    c.AddArgHandler(new TwoIntArgHandler<Dspcmd>("at", "", "<row> <col>",
                                                 "Specify the coordinate for this operation. Defaults to 0 0.", this,
                                                 &Dspcmd::SetCoord));
    c.AddHelpTopic("Commands");
    c.AddArgHandler(new Flag("getid", "id",
                             std::string("Get the ID for the context") + kFormatLead + "00: <id>\\r\\n", this,
                             &Dspcmd::GetID));
    c.AddArgHandler(new Flag("getpath", "",
                             std::string("Get the path for the context") + kFormatLead + "00: \"path\"\\r\\n", this,
                             &Dspcmd::GetPath));
    c.AddArgHandler(new Flag("modules", "",
                             listDescription("names of the submodules of the specified module",
                                             "00: \"modulename\" \"modulename\" ... \"modulename\"\\r\\n"),
                             this, &Dspcmd::GetModules));
    c.AddArgHandler(new Flag("params", "",
                             listDescription("names of the params of the specified module",
                                             "00: \"paramname\" \"paramname\" ... \"paramname\"\\r\\n"),
                             this, &Dspcmd::GetParams));
    c.AddArgHandler(new Flag("meters", "",
                             listDescription("names of the meters of the specified module",
                                             "00: \"metername\" \"metername\" ... \"metername\"\\r\\n"),
                             this, &Dspcmd::GetMeters));
    c.AddArgHandler(new Flag("moduleids", "",
                             listDescription("IDs of the submodules of the specified module",
                                             "00: <moduleid> <moduleid> <moduleid>\\r\\n"),
                             this, &Dspcmd::GetModuleIds));
    c.AddArgHandler(new Flag(
        "paramids", "",
        listDescription("IDs of the params of the specified module", "00: <paramid> <paramid> <paramid>\\r\\n"), this,
        &Dspcmd::GetParamIds));
    c.AddArgHandler(new Flag(
        "meterids", "",
        listDescription("IDs of the meters of the specified module", "00: <meterid> <meterid> <meterid>\\r\\n"), this,
        &Dspcmd::GetMeterIds));
    c.AddArgHandler(new FloatArgHandler<Dspcmd>(
        "set", "", "<requestedValue>",
        std::string("Set a param value. Must specify param id") + kFormatLead +
            "00: \\r\\n\n\nwith nothing after the return code. To see the value the param took, which is not "
            "necessarily requestedValue, add get after set: the response is then that of get.",
        this, &Dspcmd::SetValue));
    c.AddArgHandler(new Flag("get", "",
                             std::string("Get a param or meter value. Must specify param or meter id") + kFormatLead +
                                 "00: currentValue(float)\\r\\n",
                             this, &Dspcmd::GetValue));
    c.AddArgHandler(new Flag(
        "info", "",
        std::string("Get info about a param or meter. Must specify param or meter id") + kFormatLead +
            "00: \"name\" min(float) max(float) \"units\"\n\t    numTicks(int) hasTickText(0|1)\n\t    "
            "numRows(int) numColumns(int)\\r\\n\n\nwhere numTicks=0 means the parameter or meter is continuous on the "
            "range [min,max], hasTickText=0 means it does not have tick text, and hasTickText=1 means it does have "
            "tick text.",
        this, &Dspcmd::GetMachineInfo));
    c.AddArgHandler(new Int("ticktext", "", "<tickNumber>",
                            std::string("Get the tick text for a param or meter tick. Must specify param or meter id") +
                                kFormatLead + "00: \"ticktext\"\\r\\n",
                            this, &Dspcmd::GetTickText));
    c.AddArgHandler(new Int("echo", "", "<32-bit-word>",
                            std::string("Sends a 32-bit word to the DSP and requests that the DSP send back the same "
                                        "number. The response will contain the number sent back by the DSP") +
                                kFormatLead + "00: response(int)\\r\\n",
                            this, &Dspcmd::Echo));
    c.AddArgHandler(new Str("echofile", "", "<filename>",
                            std::string("Sends the contents of a file to the DSP and requests that the DSP send back "
                                        "the same data. The response will contain the data sent back by the DSP") +
                                kFormatLead +
                                "00: count(int)\\r\\ndata\\r\\n\n\nwhere count is the number of bytes of data, "
                                "which follow as the DSP sent them back, zero bytes and line feeds included.",
                            this, &Dspcmd::EchoFile));
    c.AddArgHandler(new Str("savepreset", "save", "<filename>",
                            "Save a preset file (i.e. the param state) for the module (and sub-modules) to "
                            "\"filename\".",
                            this, &Dspcmd::SavePreset));
    c.AddArgHandler(new Str("loadpreset", "load", "<filename>",
                            "Load a preset file (i.e. the param state) for the module (and sub-modules) from "
                            "\"filename\". Warnings will be issued for any modules or params specified in the preset "
                            "file that do not exist in the live target module.",
                            this, &Dspcmd::LoadPreset));
    c.AddHelpTopic("Options");
    c.AddArgHandler(new Int("--timeout", "-t", "<milliseconds>",
                            "Specify the maximum time (in milliseconds) that dspcmd will wait for a response. "
                            "Defaults to 1000*60*60*24*7.",
                            this, &Dspcmd::SetTimeout));
    c.AddArgHandler(new Flag("--info", "ls", "Get info about the specified path.", this, &Dspcmd::GetHumanInfo));
    c.AddArgHandler(
        new Flag("--document", "-doc", "Get documentation about the specified module.", this, &Dspcmd::Document));
    c.AddArgHandler(new Flag("--profile", "-pro",
                             "Profile the communication time by printing out total messages sent to server and total "
                             "time sending requests and receiving responses.",
                             this, &Dspcmd::SetProfile));
    c.AddArgHandler(new Flag("--verbose", "-v", "Set output to verbose mode.", this, &Dspcmd::SetVerbose));
    c.AddArgHandler(new Flag("--returncode", "-rc", "Tell dspcmd to put the return code in stdout.", this,
                             &Dspcmd::PutReturnCodeInStdOut));
    c.AddArgHandler(new Flag("--version", "", "Get the version number.", this, &Dspcmd::GetVersion));
    c.AddHelpHandler(new Flag("--help", "-h", "Get help on options and arguments.", this, &Dspcmd::GetHelp));
}

int Dspcmd::Run(const std::string& line, std::string& out)
{
    reply.Reset();
    data.clear();
    logText.str("");
    logText.clear();
    target = kModule;
    coord = Coordinate(0, 0);
    moduleId = IModuleBrowser::ModuleID();
    // The browser's waits are per calling thread: this connection's --timeout applies to
    // the requests of its own lines (made on its input thread) and to no other user's.
    if (timeoutMs >= 0)
        browser->SetMaxResponseWaitTime(timeoutMs);

    std::vector<std::string> words;
    tokenise(line, words);
    const unsigned timedOutBefore = browser->TimedOutExchanges();
    // A client's line takes the DSP in turns with the unit's own work, within its share.
    int r = [&] {
        dspbrowser::OutsideCaller outside;
        return commands.Handle(words);
    }();

    // A line one of whose requests the DSP left unanswered past the line's timeout says so:
    // what its commands made of the missing answer (a path not found, an echo of 0, a value
    // of 0) is not the DSP's answer.
    if (browser->TimedOutExchanges() != timedOutBefore) {
        reply.Retell(str("timed out: DSP " + std::to_string(dspNumber) + " gave no answer within the line's timeout"));
        r = IArgHandler::kError;
    }

    // A line that fails answers its failure, not what the words before it answered.
    if (r == IArgHandler::kError && !reply.failed)
        reply.Supersede();
    // A line whose commands made no entry answers with what they logged since the last
    // entry: as a failure when one of them failed (in verbose mode too: a failure is always
    // answered), else as a success (a saved or loaded preset, a set value), which verbose
    // mode prints on the standard error instead.
    if (!reply.written) {
        if (r == IArgHandler::kError) {
            // In verbose mode the log's lines were copied to the standard error as written.
            reply.verbose = false;
            reply.Error(str(logText.str()));
        } else if (!verbose) {
            reply.Write(str(logText.str()));
        }
    }
    // Echoed data follows only the entry that counts it.
    if (!reply.written || reply.failed)
        data.clear();
    out = S(reply.entryText.str().c_str()).c_str();
    return r;
}

std::string Dspcmd::TakeData()
{
    std::string taken;
    taken.swap(data);
    return taken;
}

void Dspcmd::SetAsyncMessageSender(ChangeLineSender sender)
{
    std::lock_guard<std::mutex> lock(senderMutex);
    asyncMessageSender = std::move(sender);
}

IArgHandler::Code Dspcmd::Quit()
{
    if (!quit) {
        browser->RemoveListener(this);
        quit = 1;
    }
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::SelectPath(const std::string& path, const char* kind, int newTarget, int lookupResult)
{
    if (lookupResult == 0) {
        target = newTarget;
        return IArgHandler::kContinue;
    }
    reply.Error(str(std::string("unable to get id for ") + kind + " \"" + path + "\""));
    return IArgHandler::kError;
}

IArgHandler::Code Dspcmd::SetModulePath(const std::string& path)
{
    return SelectPath(path, "module", kModule, browser->GetModuleID(str(path), &moduleId));
}

IArgHandler::Code Dspcmd::SetParamPath(const std::string& path)
{
    return SelectPath(path, "param", kParam, browser->GetParamID(str(path), &paramId));
}

IArgHandler::Code Dspcmd::SetMeterPath(const std::string& path)
{
    return SelectPath(path, "meter", kMeter, browser->GetMeterID(str(path), &meterId));
}

IArgHandler::Code Dspcmd::SelectId(const std::string& text, int newTarget, CTindershotAddress& id)
{
    // An address holds a fixed number of bytes: a longer id names nothing.
    if (text.size() / 2 > CTindershotAddress::kMaxBytes) {
        reply.Error(str("id \"" + text + "\" is longer than " + std::to_string(2 * CTindershotAddress::kMaxBytes) +
                        " hexadecimal digits"));
        return IArgHandler::kError;
    }
    id = CTindershotAddress(str(text));
    target = newTarget;
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::SetModuleID(const std::string& text)
{
    return SelectId(text, kModule, moduleId);
}

IArgHandler::Code Dspcmd::SetParamID(const std::string& text)
{
    return SelectId(text, kParam, paramId);
}

IArgHandler::Code Dspcmd::SetMeterID(const std::string& text)
{
    return SelectId(text, kMeter, meterId);
}

IArgHandler::Code Dspcmd::SetCoord(const int& row, const int& column)
{
    coord = Coordinate(row, column);
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::SetValue(const float& value)
{
    if (!browser->SetValue(paramId, value, coord, this, false)) {
        reply.Error("param set failed");
        return IArgHandler::kError;
    }
    Changed();
    return IArgHandler::kContinue;
}

void Dspcmd::Changed()
{
    // An answer given before the change may no longer be true: a later entry, or the
    // line's own end, answers instead.
    if (reply.Supersede()) {
        data.clear();
        logText.str("");
        logText.clear();
    }
}

IArgHandler::Code Dspcmd::SetTimeout(const int& ms)
{
    if (ms < 1 || ms > kMaxTimeoutMs) {
        reply.Error(str("invalid timeout " + std::to_string(ms) + " (1 to " + std::to_string(kMaxTimeoutMs) +
                        " milliseconds)"));
        return IArgHandler::kError;
    }
    timeoutMs = ms;
    browser->SetMaxResponseWaitTime(ms);
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::SetProfile()
{
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::SetVerbose()
{
    log.verbose = true;
    verbose = 1;
    reply.verbose = true;
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::PutReturnCodeInStdOut()
{
    reply.putReturnCode = true;
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::GetVersion()
{
    log.verbose = true;
    log.Write(S(commands.GetLabel().c_str(), " 2011JUN20 edition"));
    log.Write("Release Build");
    return IArgHandler::kDone;
}

IArgHandler::Code Dspcmd::GetHelp()
{
    log.Out() << commands.GetHelp();
    return IArgHandler::kDone;
}
