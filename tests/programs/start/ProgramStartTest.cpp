// Every program of the PC: "-help" prints its usage and ends; without "-root" it ends with
// a clear error and a failure status, touching nothing of the host.
#include "tests/programs/displaytools/DisplayPrograms.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

bool exists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0;
}

}

TEST(ProgramStart, HelpPrintsTheUsageAndAMissingRootIsRefused)
{
    struct Case {
        const char* path;
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::string noRoot = ": no -root DIR given: the folder that stands for the unit's file system is required\n";
    const Case cases[] = {
        { TETHERMUX_PATH, { "-help" }, 0, "Usage: tethermux -root DIR\n" },
        { TETHERMUX_PATH, {}, 1, "tethermux" + noRoot + "Usage: tethermux -root DIR\n" },
        { FABKINDLER_PATH, { "-help" }, 0, "Usage: fabkindler -root DIR\n" },
        { FABKINDLER_PATH, {}, 1, "fabkindler" + noRoot },
        { PIXELPROBE_PATH, { "-help" }, 0, "usage is pixelprobe testIndex" },
        { PIXELPROBE_PATH, { "0" }, 1, "pixelprobe" + noRoot },
        { PIXELHERALD_PATH, { "5", "0", "Starting up", "--help" }, 0, "usage is pixelherald" },
        { PIXELHERALD_PATH, {}, 1, "pixelherald" + noRoot },
        { PIXELHERALD_PATH, { "5", "0", "Starting up" }, 1, "pixelherald" + noRoot },
        // The simulated peers as programs: their help names no device of the host either.
        { DESKTOPSIM_PATH, { "-help" }, 0, "Usage: desktopsim -root DIR COMMAND" },
        { DESKTOPSIM_PATH, { "whoami" }, 1, "desktopsim" + noRoot },
        { DIGBOARDSIM_PATH, { "-help" }, 0, "Usage: digboardsim -root DIR [-version N]" },
        { DIGBOARDSIM_PATH, { "-version", "1" }, 1, "digboardsim" + noRoot },
    };
    // The host's own device folder is left alone (the USB link's node lives there on the unit).
    const bool usbNodeBefore = exists("/dev/usbcdc0");
    for (const Case& c : cases) {
        const displaytest::Outcome outcome = displaytest::RunProgram(c.path, c.args);
        const std::string name = std::string(c.path) + (c.args.empty() ? "" : " " + c.args[0]);
        EXPECT_EQ(c.status, outcome.status) << name << "\n" << outcome.err;
        EXPECT_NE(std::string::npos, outcome.err.find(c.said)) << name << "\n" << outcome.err;
        EXPECT_NE(std::string::npos, outcome.err.find("-root DIR\tFolder that stands for the unit's file system"))
            << name << "\n" << outcome.err;
        EXPECT_EQ("", outcome.out) << name;
    }
    EXPECT_EQ(usbNodeBefore, exists("/dev/usbcdc0"));
}
