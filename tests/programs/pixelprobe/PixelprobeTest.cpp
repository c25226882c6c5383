#include "platform/lcd/LcdBus.h"
#include "programs/pixelprobe/BootWindow.h"
#include "programs/pixelprobe/Probe.h"
#include "programs/pixelprobe/ProbePictures.h"
#include "tests/gfx/GfxTestSupport.h"
#include "tests/programs/displaytools/DisplayPrograms.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using displaytest::CaughtPanel;

const char kUsage[] =
    "usage is pixelprobe testIndex ClockRateMhz bitmap\n"
    " testIndex 0: Scrolls through some test screens\n"
    " testIndex 1: Draws bitmap and inverse as fast as possible\n"
    " testIndex 2: Clear and then Fill as fast as possible\n"
    " testIndex 3: Draws bitmap and continues to flush as fast as possible\n"
    " ClockRateMhz : 1-20 valid 1-20Mhz SPI clock transfer rate\n"
    " bitmap 0: Checkerboard\n"
    " bitmap 1: Smaller Checkerboard\n"
    " bitmap 2: Ovals\n";

// Runs the program's command line in-process for a number of drawing passes (or of
// flushes, for test 3), with pauses recorded instead of slept.
class Pixelprobe : public ::testing::Test {
protected:
    Pixelprobe()
    {
        pixelprobe::pacing().pause = [this](unsigned ms) { pauses.push_back(ms); };
        pixelprobe::pacing().running = [this] { return checks++ < passes; };
    }

    int Run(std::vector<std::string> args, int passCount = 1)
    {
        passes = passCount;
        checks = 0;
        args.insert(args.begin(), "pixelprobe");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const int status = pixelprobe::Run(static_cast<int>(args.size()), argv.data());
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return status;
    }

    CaughtPanel caught;
    std::vector<unsigned> pauses;
    int passes = 1;
    int checks = 0;
    std::string out, err;
};

TEST_F(Pixelprobe, NoArgumentsOrAHelpOptionPrintsTheUsage)
{
    for (const std::vector<std::string>& args : {std::vector<std::string> {}, {"-help"}, {"--help"}}) {
        EXPECT_EQ(0, Run(args));
        EXPECT_EQ(kUsage, err);
        EXPECT_TRUE(caught.trace.empty());   // the panel untouched
    }
}

TEST_F(Pixelprobe, ClockRateOutOfRange)
{
    for (auto const& args : std::vector<std::vector<std::string>> {{"1", "21"}, {"1", "0"}, {"1", "fast"}, {"0", "-3"}}) {
        EXPECT_EQ(0, Run(args));
        EXPECT_EQ("Clock Rate is out of range\n", err) << args[1];
        EXPECT_TRUE(caught.trace.empty());
    }
}

TEST_F(Pixelprobe, ClockRates)
{
    struct Case {
        std::vector<std::string> args;
        unsigned hz;
    } cases[] = {{{"1"}, 10000000}, {{"1", "266"}, 10000000}, {{"1", "1"}, 1000000}, {{"1", "20", "0"}, 20000000}};
    for (auto const& c : cases) {
        EXPECT_EQ(0, Run(c.args));
        EXPECT_EQ(c.hz, platform::lcd::lcdConfig().clockHz);
        EXPECT_EQ(0x1108u, platform::lcd::lcdConfig().mode);
        EXPECT_EQ("cfg.clock_rate = " + std::to_string(c.hz) + " \n", err);
        EXPECT_EQ("Setting LCD Contrast to 1f\n", out);
    }
}

TEST_F(Pixelprobe, PanelSetUpWithoutReverseDisplay)
{
    Run({"2"});
    const std::vector<std::string> expected = {"reset 1", "reset 0", "a0 0",   "cmd a2", "cmd a0", "cmd c8",
                                               "cmd 25",  "cmd 81",  "cmd 20", "cmd 2f", "cmd af", "a0 0",
                                               "cmd 81",  "cmd 1f",  "a0 1"};
    ASSERT_GE(caught.trace.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(caught.trace.begin(), caught.trace.begin() + expected.size()));
    EXPECT_EQ("data " + std::to_string(3 * 1024), caught.trace.back());   // the clear, then a clear and a fill
    EXPECT_FALSE(caught.panel.reversed());
}

TEST_F(Pixelprobe, BusThatCannotBeOpened)
{
    platform::lcd::disconnect();
    EXPECT_EQ(0, Run({"9"}));
    EXPECT_EQ("SPI open failed, spi_fd = -1 errno = 0\n", err);
}

TEST_F(Pixelprobe, TestScreensPass)
{
    EXPECT_EQ(0, Run({"0"}));
    // Two bitmap screens and nine text screens of half a second, 32 frames of 50 ms.
    std::vector<unsigned> expected(11, 500);
    expected.insert(expected.end(), 32, 50);
    EXPECT_EQ(expected, pauses);
    ASSERT_EQ(1u + 43u, caught.frames.size());   // the clear of the start-up, then one per flush
    const std::vector<std::string> screens(caught.frames.begin() + 1, caught.frames.begin() + 12);
    gfxtest::ExpectGoldenIn(PROBE_GOLDEN_DIR, "test0_screens.txt", displaytest::FrameSheet(screens));
    gfxtest::ExpectGoldenIn(PROBE_GOLDEN_DIR, "test0_frames_end.txt", caught.frames.back());
}

TEST_F(Pixelprobe, BitmapsAndTheirInverse)
{
    for (int bitmap = 0; bitmap < 3; ++bitmap) {
        CaughtPanel fresh;
        EXPECT_EQ(0, Run({"1", "5", std::to_string(bitmap)}, 2));
        ASSERT_EQ(5u, fresh.frames.size());   // clear, then two passes of two
        EXPECT_EQ(fresh.frames[1], fresh.frames[3]);
        EXPECT_TRUE(pauses.empty());
        gfxtest::ExpectGoldenIn(PROBE_GOLDEN_DIR, "bitmap" + std::to_string(bitmap) + ".txt",
                                displaytest::FrameSheet({fresh.frames[1], fresh.frames[2]}));
    }
}

TEST_F(Pixelprobe, EmptyOrMissingSlotsDrawNothing)
{
    for (const char* slot : {"3", "63", "64", "255"}) {
        CaughtPanel fresh;
        EXPECT_EQ(0, Run({"1", "5", slot}));
        for (auto const& f : fresh.frames)
            EXPECT_EQ(std::string::npos, f.find('#')) << slot;
    }
    EXPECT_EQ(0u, pixelprobe::BitMapsFont.first);
    EXPECT_EQ(64u, pixelprobe::BitMapsFont.count);
}

TEST_F(Pixelprobe, ClearThenFill)
{
    EXPECT_EQ(0, Run({"2"}, 3));
    ASSERT_EQ(7u, caught.frames.size());
    for (int i = 1; i < 7; ++i) {
        const bool cleared = i % 2 == 1;   // Clear uses the background colour 1: every pixel set
        EXPECT_EQ(cleared ? 64u * 128u : 0u,
                  static_cast<unsigned>(std::count(caught.frames[i].begin(), caught.frames[i].end(), '#')))
            << i;
    }
}

TEST_F(Pixelprobe, BitmapThenFlushesForEver)
{
    EXPECT_EQ(0, Run({"3", "7", "1"}, 6));
    // The pass never returns on its own: here it ends when the pacing stops it.
    EXPECT_EQ(1u + 5u, caught.frames.size());
    for (std::size_t i = 2; i < caught.frames.size(); ++i)
        EXPECT_EQ(caught.frames[1], caught.frames[i]);
    // Drawn once, inverted: the second picture of the bitmap test.
    EXPECT_NE(std::string::npos, gfxtest::ReadFile(std::string(PROBE_GOLDEN_DIR) + "/bitmap1.txt").find(caught.frames[1]));
}

TEST_F(Pixelprobe, WelcomeScreen)
{
    EXPECT_EQ(0, Run({"9", "5"}, 2));
    EXPECT_EQ(5000000u, platform::lcd::lcdConfig().clockHz);
    ASSERT_EQ(3u, caught.frames.size());
    EXPECT_EQ(caught.frames[1], caught.frames[2]);
    gfxtest::ExpectGoldenIn(PROBE_GOLDEN_DIR, "welcome.txt", caught.frames[1]);
}

// The program itself: it exits where the command line says so, and otherwise draws
// until it is stopped, its picture appearing under the platform root.
TEST(PixelprobeProgram, ExitsOrDrawsUntilStopped)
{
    testsupport::TempRoot root;
    auto usage = displaytest::RunProgram(PIXELPROBE_PATH, {"-root", root.dir()});
    EXPECT_EQ(0, usage.status);
    EXPECT_EQ(kUsage, usage.err);
    auto range = displaytest::RunProgram(PIXELPROBE_PATH, {"-root", root.dir(), "1", "21"});
    EXPECT_EQ(0, range.status);
    EXPECT_EQ("Clock Rate is out of range\n", range.err);
    EXPECT_TRUE(root.read(platform::lcd::kStatePath).empty());
    auto badRoot = displaytest::RunProgram(PIXELPROBE_PATH, {"-root", root.dir() + "/missing", "9"});
    EXPECT_EQ(1, badRoot.status);

    struct Wait {
        testsupport::TempRoot* root;
        std::string expected;
    } wait {&root, gfxtest::ReadFile(std::string(PROBE_GOLDEN_DIR) + "/welcome.txt")};
    const bool shown = displaytest::RunProgramUntil(
        PIXELPROBE_PATH, {"9", "5", "-root", root.dir()},
        [](void* c) {
            auto* w = static_cast<Wait*>(c);
            return displaytest::PbmText(w->root->read(platform::lcd::kPbmPath)) == w->expected;
        },
        &wait);
    EXPECT_TRUE(shown) << "the welcome screen never reached " << root.dir() << platform::lcd::kPbmPath;
}

// A root whose devices another process holds (a running `model`): said, status 1, nothing
// drawn under the root.
TEST(PixelprobeProgram, RefusesARootHeldByAnotherProgram)
{
    testsupport::TempRoot root;
    displaytest::HeldRoot held(root.dir());
    auto refused = displaytest::RunProgram(PIXELPROBE_PATH, {"-root", root.dir(), "0"});
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("pixelprobe: another program (a running model, say) holds the LCD of the root " + root.dir() +
                  ": nothing is drawn. Give pixelprobe a root of its own, or stop that program first.\n",
              refused.err);
    EXPECT_EQ("", root.read(platform::lcd::kPbmPath));
}

}
