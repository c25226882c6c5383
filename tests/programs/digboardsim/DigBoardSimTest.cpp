// fabkindler run as the README shows: against the simulated board program, and beside a
// running `model`, each a real process in the same root.
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

using testsupport::ModelProcess;

namespace {

const char* const versionFile = "/mnt/nandfs/usr/DigBoardVersion.txt";
const char* const imageFile = "/mnt/nandfs/usr/DigitalBoardZQ.bin";

std::string image(std::size_t size)
{
    std::string bytes(size, '\0');
    unsigned x = 7;
    for (char& b : bytes) {
        x = x * 1103515245 + 12345;
        b = static_cast<char>(x >> 16);
    }
    return bytes;
}

// A file of a root; the platform root of this process follows the last root made.
std::string readIn(const ModelProcess& process, const std::string& unitPath)
{
    std::ifstream in(process.root() + unitPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// fabkindler in the root of `beside`, to its end.
int runFabkindler(const ModelProcess& beside, ModelProcess& run)
{
    run.shareRootOf(beside);
    run.start({});
    return run.waitForExit(std::chrono::minutes(4));
}

TEST(DigBoardSim, FabkindlerProgramsTheBoardAndThenFindsItUpToDate)
{
    ModelProcess board("", DIGBOARDSIM_PATH);
    board.write(versionFile, "2\n");
    board.write(imageFile, image(4096));
    board.start({ "-version", "1", "-programmed-version", "2" });
    ASSERT_TRUE(board.waitFor("Digital board on /dev/ser5: application version 1, version 2 once programmed"))
        << board.output();

    ModelProcess first("", FABKINDLER_PATH);
    EXPECT_EQ(0, runFabkindler(board, first)) << first.output();
    EXPECT_TRUE(first.waitForAll({ "Current Digital Board Version 1", "Digital Board File Version 2", "Ready to Program",
                                   "15", "Validating Digital Board Programming - Passed.",
                                   "Digital Board Program Done" }))
        << first.output();
    EXPECT_EQ("2\n", readIn(board, versionFile));

    ModelProcess second("", FABKINDLER_PATH);
    EXPECT_EQ(0, runFabkindler(board, second)) << second.output();
    EXPECT_EQ("Digital Board Updater Version 1\nCurrent Digital Board Version 2\n", second.output());

    board.signal(SIGTERM);
    EXPECT_EQ(0, board.waitForExit());
    EXPECT_TRUE(board.saw("Digital board: 16 pages written, 1 resets, boots from flash, application running"))
        << board.output();
}

// The unit's own board driver reads the same port: fabkindler ends within its bounded
// waits whatever it gets.
TEST(DigBoardSim, FabkindlerBesideARunningModelEnds)
{
    ModelProcess unit;
    unit.write(versionFile, "2\n");
    unit.write(imageFile, image(4096));
    unit.start({ "-eth", "lo" }, true);
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();

    ModelProcess loader("", FABKINDLER_PATH);
    const int status = runFabkindler(unit, loader);
    EXPECT_TRUE(status == 0 || status == 1) << status << "\n" << loader.output();
    unit.signal(SIGTERM);
    unit.waitForExit();
}

}
