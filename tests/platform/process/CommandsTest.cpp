// Commands run from an argument vector, never through a shell; tests record them.
#include "platform/process/Commands.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

TEST(CommandsTest, ArgumentsReachTheProgramAsTheyStand)
{
    testsupport::TempRoot root;
    const std::string out = root.dir() + "/out.txt";
    EXPECT_EQ(0, platform::runCommand({ { "echo", "a;b", "$(rm -rf x)", "*" }, out }));
    EXPECT_EQ("a;b $(rm -rf x) *\n", root.read("/out.txt"));
}

TEST(CommandsTest, StatusOfFailuresSignalsAndMissingPrograms)
{
    struct Case {
        std::vector<std::string> argv;
        int status;
    };
    const Case cases[] = {
        { { "true" }, 0 },
        { { "false" }, 1 },
        { { "sh", "-c", "kill -TERM $$" }, 128 + 15 },
        { { "no-such-program-here" }, 127 },
        { {}, 127 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, platform::runCommand(c.argv)) << (c.argv.empty() ? "" : c.argv.front());
}

TEST(CommandsTest, ARecorderAnswersInsteadOfRunningShutdownAndRebootIncluded)
{
    std::vector<std::vector<std::string>> calls;
    platform::setCommandRecorder([&](const platform::Command& command) {
        calls.push_back(command.argv);
        return 3;
    });
    EXPECT_EQ(3, platform::runCommand({ "rm", "/mnt/nandfs/usr/config.db" }));
    platform::shutdownUnit();
    platform::rebootUnit();
    platform::setCommandRecorder(nullptr);
    EXPECT_EQ((std::vector<std::vector<std::string>> { { "rm", "/mnt/nandfs/usr/config.db" }, { "shutdown" },
                  { "reboot" } }),
              calls);
}

TEST(CommandsDeathTest, ShutdownOnThePcEndsOnlyThisProcess)
{
    EXPECT_EXIT(platform::shutdownUnit(), ::testing::ExitedWithCode(0), "");
}
