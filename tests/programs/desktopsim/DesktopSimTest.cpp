// tethermux run as the README shows, on the shipped flash image, with the simulated
// desktop tool program at the far end of its USB link.
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using testsupport::ModelProcess;

namespace {

TEST(DesktopSim, ToolBrowsesAndReadsTheUnitThroughTethermux)
{
    ModelProcess bridge(VANTLE_DATA_DIR, TETHERMUX_PATH);
    bridge.start({});
    ASSERT_TRUE(bridge.waitFor("-- USB Device CDC Serial Project --")) << bridge.output();

    ModelProcess tool("", DESKTOPSIM_PATH);
    tool.shareRootOf(bridge);
    tool.start({ "whoami", "ls", "/mnt/nandfs/usr", "cat", "/mnt/nandfs/usr/tunings/Quillfarth_M12.xml" });
    EXPECT_EQ(0, tool.waitForExit()) << tool.output();
    EXPECT_TRUE(tool.waitForAll({ "unit Quillfarth, vendor 93, product 3, version 1", "tunings/", "AdminLogin.default" }))
        << tool.output();
    std::ifstream tuning(std::string(VANTLE_DATA_DIR) + "/mnt/nandfs/usr/tunings/Quillfarth_M12.xml");
    std::string firstLine;
    std::getline(tuning, firstLine);
    EXPECT_TRUE(tool.saw(firstLine)) << tool.output();
    EXPECT_TRUE(bridge.waitForAll({ "USB Inserted", "USB Removed" })) << bridge.output();

    // A path the unit does not have: the tool says why and fails.
    ModelProcess missing("", DESKTOPSIM_PATH);
    missing.shareRootOf(bridge);
    missing.start({ "ls", "/nowhere" });
    EXPECT_EQ(1, missing.waitForExit());
    EXPECT_TRUE(missing.saw("desktopsim: ls /nowhere: The folder does not exist.")) << missing.output();

    bridge.signal(SIGTERM);
    bridge.waitForExit();
}

}
