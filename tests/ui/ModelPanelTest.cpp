// The front panel in a running `model`: what its LCD picture (lcd/panel.pbm under the
// root) shows while it boots, once it runs, and a factory reset started with the Reset
// button held at power-up and confirmed with the System button on the simulated panel.
#include "tests/programs/displaytools/DisplayPrograms.h"
#include "tests/support/ModelProcess.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Controller.h"
#include "ui/States.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>

using testsupport::ModelProcess;

namespace {

const char* const kPicture = "/lcd/panel.pbm";

// The picture's rows first to last (the glass shows the frame buffer in reverse video).
std::vector<std::string> Rows(std::string const& picture, int first, int last)
{
    std::vector<std::string> rows;
    std::istringstream in(picture);
    std::string row;
    for (int y = 0; std::getline(in, row); ++y)
        if (y >= first && y <= last)
            rows.push_back(row);
    return rows;
}

// What the glass shows for the panel's frame buffer here: set pixels are dark.
std::string Glass()
{
    std::string text = uitest::Lcd();
    for (char& c : text)
        c = c == '#' ? '.' : c == '.' ? '#' : c;
    return text;
}

std::string ModelPicture(ModelProcess const& unit)
{
    return displaytest::PbmText(unit.read(kPicture));
}

}

TEST(PanelInModel, NormalScreenOnceTheUnitRuns)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"}, true);
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    const std::string picture = ModelPicture(unit);
    unit.signal(SIGTERM);
    unit.waitForExit();

    // The same screen drawn here: the network line and the event list's title.
    uitest::FakeManager manager;
    Controller controller(&manager);
    controller.initiate();
    controller.Process(Controller::BootStartEvent());
    controller.Process(Controller::BootCompleteEvent());
    ASSERT_FALSE(picture.empty()) << unit.output();
    EXPECT_EQ(Rows(picture, 0, 17), Rows(Glass(), 0, 17));
    // The boot's own event line is listed below.
    EXPECT_NE(Rows(picture, 18, 24), Rows(Glass(), 18, 24));
}

TEST(PanelInModel, BootingScreenStaysWhenTheBootFails)
{
    ModelProcess unit;
    unit.remove("/mnt/nandfs/usr/xml/DA");
    unit.start({"-eth", "lo"}, true);
    EXPECT_NE(0, unit.waitForExit()) << unit.output();
    const std::string picture = ModelPicture(unit);

    uitest::FakeManager manager;
    Controller controller(&manager);
    controller.initiate();
    controller.Process(Controller::BootStartEvent());
    ASSERT_FALSE(picture.empty()) << unit.output();
    // "Booting..." over the lines of the boot up to its failure, the newest first.
    EXPECT_EQ(Rows(picture, 0, 7), Rows(Glass(), 0, 7));
    EXPECT_NE(Rows(picture, 8, 12), Rows(Glass(), 8, 12));
}

TEST(PanelInModel, ResetHeldAtStartThenSystemHeldFiveSecondsResetsTheUnit)
{
    ModelProcess unit;
    for (const char* store : {"config.db", "eventLog.db", "settings.db", "presets/Scene1.xml"})
        unit.write(std::string("/mnt/nandfs/usr/") + store, "store");
    unit.holdButton("reset");
    unit.start({"-eth", "lo"}, true);
    ASSERT_TRUE(unit.waitFor("Reset button held: factory reset")) << unit.output();
    unit.holdButton("system");
    ASSERT_TRUE(unit.waitForAll({"Performing FactoryReset", "Unit reboot requested"})) << unit.output();
    EXPECT_EQ(0, unit.waitForExit()) << unit.output();
    for (const char* store : {"config.db", "eventLog.db", "settings.db", "presets"})
        EXPECT_FALSE(std::filesystem::exists(unit.hostPath(std::string("/mnt/nandfs/usr/") + store))) << store;
    EXPECT_TRUE(std::filesystem::exists(unit.hostPath("/mnt/nandfs/usr/xml/DA")));

    // The hold screen stays on the LCD through the reset.
    uitest::FakeManager manager;
    Controller controller(&manager);
    controller.initiate();
    controller.Process(Controller::EnterFactoryResetEvent());
    controller.Process(Controller::ButtonEvent(0));
    EXPECT_EQ(ModelPicture(unit), Glass());
}
