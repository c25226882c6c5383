#include "programs/start/ProgramStart.h"

#include "platform/core/DeviceNodes.h"
#include "platform/core/Paths.h"

#include <cstring>
#include <iostream>

namespace programstart {

const char* const kRootUsage = "\t-root DIR\tFolder that stands for the unit's file system (required on the PC)\n";

std::string rootOnlyUsage(const char* program)
{
    return std::string("Usage: ") + program + " -root DIR\n" + kRootUsage + "\t-help\t\tShow this help message\n";
}

bool start(const char* program, int& argc, char** argv, const std::string& usage, int& status)
{
    // A call for the usage is answered first, whatever else the line holds (a root that
    // names no folder, say).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::cerr << usage;
            status = 0;
            return false;
        }
    }
    std::string error;
    if (!platform::takeRootOption(argc, argv, error)) {
        std::cerr << program << ": " << error << "\n" << usage;
        status = 1;
        return false;
    }
    if (platform::root().empty()) {
        std::cerr << program << ": no -root DIR given: the folder that stands for the unit's file system is required\n"
                  << usage;
        status = 1;
        return false;
    }
    return true;
}

bool rootLcdFree(const char* program)
{
    const platform::RootClaim claim = platform::claimRoot();
    if (claim.owned)
        return true;
    if (!claim.held) {
        std::cerr << program << ": the root " << platform::root() << " cannot be locked, " << claim.why
                  << ": nothing is drawn.\n";
        return false;
    }
    std::cerr << program << ": another program (a running model, say) holds the LCD of the root "
              << platform::root() << ": nothing is drawn. Give " << program
              << " a root of its own, or stop that program first.\n";
    return false;
}

}
