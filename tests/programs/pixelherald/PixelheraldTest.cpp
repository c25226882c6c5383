#include "platform/lcd/LcdBus.h"
#include "programs/pixelherald/Herald.h"
#include "programs/pixelherald/HeraldPictures.h"
#include "tests/gfx/GfxTestSupport.h"
#include "tests/programs/displaytools/DisplayPrograms.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using displaytest::CaughtPanel;

const std::string kGolden = HERALD_GOLDEN_DIR;

// The panel as a previous run without arguments left it: display on, A0 at data.
void SetUpAsBefore(CaughtPanel& caught)
{
    caught.panel.setA0(false);
    const unsigned char on[] = {0xAF};
    caught.panel.receive(on, 1);
    caught.panel.setA0(true);
    caught.trace.clear();
}

class Pixelherald : public ::testing::Test {
protected:
    Pixelherald() { SetUpAsBefore(caught); }

    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "pixelherald");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const int status = pixelherald::Run(static_cast<int>(args.size()), argv.data());
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return status;
    }

    CaughtPanel caught;
    std::string out, err;
};

TEST_F(Pixelherald, NoArgumentsSetsThePanelUpAndClearsIt)
{
    EXPECT_EQ(0, Run({}));
    const std::vector<std::string> expected = {"reset 1", "reset 0", "a0 0",   "cmd a2", "cmd a0", "cmd c8",
                                               "cmd 25",  "cmd 81",  "cmd 20", "cmd 2f", "cmd af", "a0 0",
                                               "cmd 81",  "cmd 1f",  "a0 1",   "data 1024"};
    EXPECT_EQ(expected, caught.trace);
    EXPECT_EQ("Setting LCD Contrast to 1f\n", out);
    EXPECT_EQ("", err);
    EXPECT_EQ(10000000u, platform::lcd::lcdConfig().clockHz);
    EXPECT_FALSE(caught.panel.reversed());
    EXPECT_EQ(std::string::npos, caught.panel.toText().find('#'));
}

TEST_F(Pixelherald, LayoutsDrawOnceWithoutSettingThePanelUp)
{
    const unsigned commands = caught.panel.commandCount();
    EXPECT_EQ(0, Run({"4", "0", "one", "two"}));
    EXPECT_EQ((std::vector<std::string> {"data 1024"}), caught.trace);
    EXPECT_EQ(commands, caught.panel.commandCount());
    EXPECT_EQ(1u, caught.frames.size());
    EXPECT_EQ("", out);
}

TEST_F(Pixelherald, Layouts)
{
    struct Case {
        const char* golden;
        std::vector<std::string> args;
    } cases[] = {
        {"layout0.txt", {"0", "1", "Vantle", "Model 2.0.2.0", "Node 0x00A4", "Booting"}},
        {"layout1.txt", {"1", "1", "Vantle", "Loading designs", "DSP 1 2 3 4 READY"}},
        {"layout2.txt", {"2", "1", "Boot", "Step 3 of 8", "Please wait"}},
        {"layout3.txt", {"3", "7", "Line 1", "Line 2", "Line 3", "Line 4", "Line 5", "Line 6", "Line 7", "Line 8"}},
        {"layout4.txt", {"4", "0", "Factory", "Reset", "In", "Progress"}},
        {"layout5.txt", {"5", "0", "Starting up", "v2.0.2.0"}},
        {"welcome.txt", {"6"}},
    };
    for (auto const& c : cases) {
        CaughtPanel fresh;
        SetUpAsBefore(fresh);
        EXPECT_EQ(0, Run(c.args));
        ASSERT_EQ(1u, fresh.frames.size()) << c.golden;
        gfxtest::ExpectGoldenIn(kGolden, c.golden, fresh.frames[0]);
    }
}

TEST_F(Pixelherald, NumbersWrapAndUnplacedOrMissingThingsAreIgnored)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> sameAs;
    } cases[] = {
        {{"261", "0", "Starting up", "v2.0.2.0"}, {"5", "0", "Starting up", "v2.0.2.0"}},   // 261 % 256
        {{"200"}, {"6"}},
        {{"-250"}, {"6"}},
        {{"5", "256", "a", "b", "c", "d"}, {"5", "0", "a", "b"}},
        {{"3", "99", "x"}, {"3", "0", "x"}},   // layout 3 has no picture
        {{"0", "64", "x"}, {"0", "2", "x"}},   // no picture past the set, none in an empty slot
    };
    for (auto const& c : cases) {
        CaughtPanel a;
        SetUpAsBefore(a);
        Run(c.args);
        CaughtPanel b;
        SetUpAsBefore(b);
        Run(c.sameAs);
        ASSERT_EQ(1u, a.frames.size());
        ASSERT_EQ(1u, b.frames.size());
        EXPECT_EQ(b.panel.save(), a.panel.save()) << c.args[0];
    }
    EXPECT_EQ(64u, pixelherald::BitMapsFont.count);
    EXPECT_EQ(51u, pixelherald::BitMapsFont.glyphs[1].width);
    EXPECT_EQ(30u, pixelherald::BitMapsFont.glyphs[1].height);
    EXPECT_EQ(128u, pixelherald::BitMapsFont.glyphs[0].width);
}

TEST_F(Pixelherald, MoreThanEightLinesDrawNothing)
{
    EXPECT_EQ(0, Run({"2", "1", "a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    EXPECT_TRUE(caught.frames.empty());
    EXPECT_EQ(0u, caught.panel.dataCount());
}

TEST_F(Pixelherald, AHelpOptionPrintsTheUsageAndLeavesThePanel)
{
    for (const char* option : {"-help", "--help"}) {
        EXPECT_EQ(0, Run({option}));
        EXPECT_EQ(0u, err.find("usage is pixelherald [layout [bitmap [line1 ... line8]]]\n")) << err;
        EXPECT_NE(std::string::npos, err.find(" layout 6-255: welcome screen\n")) << err;
        EXPECT_TRUE(caught.trace.empty());
        EXPECT_TRUE(caught.frames.empty());
    }
}

TEST_F(Pixelherald, APictureOnAPanelNeverSetUpSaysWhatIsMissing)
{
    CaughtPanel fresh;
    EXPECT_EQ(1, Run({"5", "0", "x"}));
    EXPECT_EQ("pixelherald: the LCD is not set up: run pixelherald without a layout first (it sets the panel up "
              "and clears it); nothing is drawn.\n",
              err);
    EXPECT_TRUE(fresh.frames.empty());
    EXPECT_EQ(0u, fresh.panel.dataCount());
}

TEST_F(Pixelherald, BusThatCannotBeOpened)
{
    platform::lcd::disconnect();
    EXPECT_EQ(0, Run({"5", "0", "x"}));
    EXPECT_EQ("SPI open failed, spi_fd = -1 errno = 19\n", err);
}

// The program itself, twice in a row on one platform root: the first run sets the
// panel up, the second draws, and the panel's picture is left under the root.
TEST(PixelheraldProgram, BootScreenUnderThePlatformRoot)
{
    testsupport::TempRoot root;
    auto setUp = displaytest::RunProgram(PIXELHERALD_PATH, {"-root", root.dir()});
    EXPECT_EQ(0, setUp.status);
    EXPECT_EQ("Setting LCD Contrast to 1f\n", setUp.out);
    auto draw = displaytest::RunProgram(PIXELHERALD_PATH, {"-root", root.dir(), "5", "0", "Starting up", "v2.0.2.0"});
    EXPECT_EQ(0, draw.status);
    EXPECT_EQ("", draw.err);
    EXPECT_EQ(gfxtest::ReadFile(kGolden + "/layout5.txt"), displaytest::PbmText(root.read(platform::lcd::kPbmPath)));
    EXPECT_EQ(std::string("\x89PNG", 4), root.read(platform::lcd::kPngPath).substr(0, 4));

    auto tooMany = displaytest::RunProgram(PIXELHERALD_PATH, {"-root", root.dir(), "2", "1", "a", "b", "c", "d", "e",
                                                              "f", "g", "h", "i"});
    EXPECT_EQ(0, tooMany.status);
    EXPECT_EQ(gfxtest::ReadFile(kGolden + "/layout5.txt"), displaytest::PbmText(root.read(platform::lcd::kPbmPath)));
}

// A root whose devices another process holds (a running `model`): said, status 1, and the
// picture under the root left as it was. The picture call of a fresh root says what is missing.
TEST(PixelheraldProgram, RefusesARootHeldByAnotherProgramOrNotSetUp)
{
    testsupport::TempRoot root;
    auto fresh = displaytest::RunProgram(PIXELHERALD_PATH, {"-root", root.dir(), "5", "0", "x"});
    EXPECT_EQ(1, fresh.status);
    EXPECT_NE(std::string::npos, fresh.err.find("the LCD is not set up")) << fresh.err;

    displaytest::HeldRoot held(root.dir());
    for (std::vector<std::string> args : {std::vector<std::string> {}, {"5", "0", "x"}}) {
        args.insert(args.begin(), {"-root", root.dir()});
        auto refused = displaytest::RunProgram(PIXELHERALD_PATH, args);
        EXPECT_EQ(1, refused.status);
        EXPECT_EQ("pixelherald: another program (a running model, say) holds the LCD of the root " + root.dir() +
                      ": nothing is drawn. Give pixelherald a root of its own, or stop that program first.\n",
                  refused.err);
        EXPECT_EQ("", refused.out);
    }
    EXPECT_EQ("", root.read(platform::lcd::kPbmPath));
}

}
