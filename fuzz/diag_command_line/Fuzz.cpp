// Command lines of a DSP command client, one per input line, run by the DSP command
// utility against a simulated DSP with a small module tree; each line also goes through
// the text and group command parsers. Files the lines name land in a temporary root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "diag/Dspcmd.h"
#include "diag/GroupStringCommand.h"
#include "diag/KWMessage.h"
#include "diag/Tokenise.h"
#include "fuzz/Check.h"
#include "platform/core/Paths.h"
#include "sim/dsp/BrowserRig.h"

namespace {

struct Setup {
    Setup()
    {
        char dir[] = "/tmp/diag_command_line.XXXXXX";
        if (mkdtemp(dir))
            platform::setRoot(dir);
        auto& fw = rig.dsp.Framework();
        fw.AddModule("", "Amp", "CGain", {{"channels", 1}});
        fw.AddModule("", "Mix", "CMixer", {{"inputs", 2}, {"outputs", 2}});
        fw.AddModule("", "Meter", "CLevelMeter", {{"channels", 1}});
    }
    // Unknown ids are not answered: keep their wait short.
    simdsp::BrowserRig rig {"DSP1", 5};
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // A --timeout would let a silent request wait that long.
    if (input.find("-t") != std::string::npos)
        return 0;

    Dspcmd cmd(setup.rig.browser.get());
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t lf = input.find('\n', start);
        const std::string line = input.substr(start, lf == std::string::npos ? std::string::npos : lf + 1 - start);
        start = lf == std::string::npos ? input.size() + 1 : lf + 1;

        std::string reply;
        cmd.Run(line, reply);
        fuzzcheck::check(reply.empty() || reply.back() == '\n', "a reply entry ends with a line feed");
        fuzzcheck::check(reply.find('\0') == std::string::npos, "a reply carries no NUL");

        std::vector<std::string> words;
        tokenise(line, words);
        for (const std::string& w : words)
            fuzzcheck::check(w.find('\n') == std::string::npos, "no word holds a line feed");

        KWMessage message(line);
        message.Parse();
        message.toString();
        GroupStringCommand group(line);
        group.Parse();
        group.toString();
        if (cmd.IsQuit())
            break;
    }
    return 0;
}
