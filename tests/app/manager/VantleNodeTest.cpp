// The node virtual device's controls: configuration, locate, backup, shutdown and its name.
#include "framework/objects/AttributeBase.h"
#include "framework/objects/ObjectCallback.h"
#include "framework/objects/SVBase.h"
#include "framework/storage/VornStorage.h"
#include "platform/core/Paths.h"
#include "platform/process/Commands.h"
#include "tests/app/manager/NodeUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

using managertest::NodeUnit;
using managertest::RecordingManager;
using Vorn::Admin;

namespace {

struct VantleNodeTest : ::testing::Test {
    VantleNodeTest()
    {
        manager.node = &unit.node();
        unit.node().SetManager(&manager);
    }
    ~VantleNodeTest() override { platform::setCommandRecorder(nullptr); }

    NodeUnit unit;
    RecordingManager manager;
};

}

TEST_F(VantleNodeTest, ConfigurationChangesSwitchOnlyToProductConfigurationsWhileBusy)
{
    // Right after boot, 0 switches nothing and writes nothing back.
    unit.set("Configuration", 0);
    EXPECT_TRUE(manager.switches.empty());
    EXPECT_EQ(0, unit.sv("Configuration"));

    unit.set("Configuration", 4);
    EXPECT_EQ((std::vector<unsigned int> { 4 }), manager.switches);
    EXPECT_EQ((std::vector<int> { 1, 1 }), manager.busyDuringSwitch);
    EXPECT_EQ(4u, VantleNode::currentConfiguration());
    EXPECT_EQ(0, unit.sv("DeviceBusy"));
    EXPECT_EQ(0, unit.sv("ConfigurationChanging"));

    // 0 after a product configuration: set back to it, no switch.
    unit.set("Configuration", 0);
    EXPECT_EQ(4, unit.sv("Configuration"));
    EXPECT_EQ(1u, manager.switches.size());

    // The active one again: the manager is asked (and answers "No Change to Config").
    unit.set("Configuration", 4);
    EXPECT_EQ((std::vector<unsigned int> { 4, 4 }), manager.switches);
}

// The manager is told who set the configuration before the set switches: a control-network
// peer's set (protocol 0), the unit's own (2).
TEST_F(VantleNodeTest, AConfigurationSetTellsTheManagerWhoAskedForIt)
{
    Vorn::NetObjectAddress peer(7, 0, 0);
    peer.session.userId = 1;
    VantleNode& node = unit.node();
    node.findSV(VantleNode::kConfiguration, Admin)->setValueFromUnits(3, peer, true);
    EXPECT_EQ((std::vector<int> { 0 }), manager.askers);
    unit.set("Configuration", 4);
    EXPECT_EQ((std::vector<int> { 0, 2 }), manager.askers);
    EXPECT_EQ((std::vector<unsigned int> { 3, 4 }), manager.switches);
}

TEST_F(VantleNodeTest, OutOfRangeTriggersReachTheHandlerAndDoNothing)
{
    // The class file must not clamp them onto a value that acts.
    std::vector<std::vector<std::string>> calls;
    platform::setCommandRecorder([&](const platform::Command& command) {
        calls.push_back(command.argv);
        return 0;
    });
    std::filesystem::create_directories(platform::hostPath("/mnt/nandfs/vantftp"));
    unit.set("Configuration", 3);
    testing::internal::CaptureStdout();
    unit.set("Configuration", 9);
    unit.set("Configuration", 7);
    unit.set("Backup", 2);
    unit.set("Shutdown", 2);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ((std::vector<unsigned int> { 3 }), manager.switches);
    EXPECT_EQ(3u, VantleNode::currentConfiguration());
    EXPECT_EQ((std::vector<int> { 1, 1 }), manager.busyDuringSwitch) << "one switch only";
    EXPECT_NE(std::string::npos, printed.find("*****************Configuration Changing to: 9\n"
                                              "*****************Configuration Change to 9 Refused, Staying at: 3\n"))
        << printed;
    EXPECT_EQ(3, unit.sv("Configuration")) << "reads the active configuration again";
    EXPECT_NE(std::string::npos, printed.find("Backing up System: 2\n")) << printed;
    EXPECT_EQ(std::string::npos, printed.find("Backing up System\n")) << printed;
    EXPECT_EQ(std::string::npos, printed.find("Shutting Down")) << printed;
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(std::filesystem::exists(platform::hostPath("/mnt/nandfs/vantftp/backup.tar.zip")));
    EXPECT_EQ(0, unit.sv("DeviceBusy"));
    EXPECT_EQ(0, unit.sv("ConfigurationChanging"));
}

TEST_F(VantleNodeTest, AFailedSwitchStillClearsBusyAndTheGuard)
{
    manager.failSwitch = true;
    EXPECT_THROW(unit.set("Configuration", 2), std::runtime_error);
    EXPECT_EQ(0, unit.sv("DeviceBusy"));
    EXPECT_EQ(0, unit.sv("ConfigurationChanging"));

    manager.failSwitch = false;
    unit.set("Configuration", 3);
    EXPECT_EQ((std::vector<unsigned int> { 2, 3 }), manager.switches);
}

TEST_F(VantleNodeTest, ARefusedSwitchKeepsTheActiveConfiguration)
{
    manager.refuseSwitch = true;
    unit.set("Configuration", 2);
    EXPECT_EQ(7u, VantleNode::currentConfiguration());
    EXPECT_EQ(0, unit.sv("Configuration")) << "none active yet";

    manager.refuseSwitch = false;
    unit.set("Configuration", 3);
    manager.refuseSwitch = true;
    unit.set("Configuration", 5);
    EXPECT_EQ(3u, VantleNode::currentConfiguration());
    EXPECT_EQ(3, unit.sv("Configuration"));
    EXPECT_EQ(0, unit.sv("DeviceBusy"));
    EXPECT_EQ(0, unit.sv("ConfigurationChanging"));
    EXPECT_EQ((std::vector<unsigned int> { 2, 3, 5 }), manager.switches);
}

namespace {

// What the node's watchers (a peer's subscriptions among them) are told: changed values, as
// "name=value".
struct Told : Vorn::ObjectCallback {
    void onSvChange(Vorn::ZynObject&, Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress&) override
    {
        if (changed)
            values.push_back(std::string(sv.getName()) + "=" +
                             std::to_string(static_cast<int>(sv.getValueAsUnits(Admin, false))));
    }
    std::vector<std::string> values;
};

}

// Watchers are told a configuration once its switch is made, with ConfigurationChanging and
// DeviceBusy around it, and nothing of a set that switches nothing: refused, left to the next
// set, or failed in the manager.
TEST_F(VantleNodeTest, WatchersAreToldOnlyOfSwitchesThatRan)
{
    Told told;
    unit.node().addCallback(&told);
    unit.set("Configuration", 4);
    EXPECT_EQ((std::vector<std::string> { "ConfigurationChanging=1", "DeviceBusy=1", "Configuration=4",
                                          "ConfigurationChanging=0", "DeviceBusy=0" }),
              told.values);

    told.values.clear();
    for (double refused : { 9.0, 7.0, 0.0, -1.0 })
        unit.set("Configuration", refused);
    unit.set("Configuration", 4);
    bool nextSets = true;
    unit.node().SetOvertaken([&] { return nextSets; });
    unit.set("Configuration", 6);
    EXPECT_EQ(std::vector<std::string>(), told.values);
    EXPECT_EQ(4, unit.sv("Configuration"));
    EXPECT_EQ((std::vector<unsigned int> { 4, 4 }), manager.switches) << "6 was left to the next set";

    // A switch that ran and failed: the configuration that stays is not told again.
    nextSets = false;
    manager.refuseSwitch = true;
    unit.set("Configuration", 5);
    manager.refuseSwitch = false;
    EXPECT_EQ((std::vector<std::string> { "ConfigurationChanging=1", "DeviceBusy=1", "ConfigurationChanging=0",
                                          "DeviceBusy=0" }),
              told.values);
    EXPECT_EQ(4, unit.sv("Configuration"));

    told.values.clear();
    unit.set("Configuration", 6);
    EXPECT_EQ(6, unit.sv("Configuration"));
    EXPECT_EQ((std::vector<std::string> { "ConfigurationChanging=1", "DeviceBusy=1", "Configuration=6",
                                          "ConfigurationChanging=0", "DeviceBusy=0" }),
              told.values);
    unit.node().removeCallback(&told);
}

// A switch pushes the node's values while it runs, the configuration state variable holding
// the number asked for: a watcher hears that number once, when the switch is made, and
// nothing of it when the switch fails after its push (the restore pushes again).
TEST_F(VantleNodeTest, AWatcherHearsTheConfigurationOnlyOnceItsSwitchIsMade)
{
    manager.pushValues = true;
    Told told;
    unit.node().addCallback(&told);
    auto configurations = [&] {
        std::vector<std::string> out;
        for (const std::string& value : told.values)
            if (value.rfind("Configuration=", 0) == 0)
                out.push_back(value);
        return out;
    };
    unit.set("Configuration", 4);
    EXPECT_EQ(std::vector<std::string> { "Configuration=4" }, configurations()) << testing::PrintToString(told.values);
    ASSERT_FALSE(told.values.empty());
    EXPECT_EQ("ConfigurationChanging=1", told.values.front());
    EXPECT_EQ("Configuration=4", *(told.values.end() - 3)) << "told before ConfigurationChanging goes back to 0";

    told.values.clear();
    manager.refuseSwitch = true;
    unit.set("Configuration", 5);
    const std::vector<std::string> afterFailure = configurations();
    EXPECT_TRUE(afterFailure.empty() || afterFailure.back() == "Configuration=4")
        << testing::PrintToString(told.values);
    EXPECT_EQ(0, std::count(afterFailure.begin(), afterFailure.end(), "Configuration=5"))
        << testing::PrintToString(told.values);
    EXPECT_EQ(4, unit.sv("Configuration"));
    EXPECT_EQ("DeviceBusy=0", told.values.back());
    unit.node().removeCallback(&told);
}

// ConfigurationChanging is a state variable a peer may write. Set to 1 from outside, it must
// not let a configuration set through without its switch: the variable would read a number
// that is not active, and its watchers be told it.
TEST_F(VantleNodeTest, AConfigurationChangingSetFromOutsideLetsNoSetPastItsSwitch)
{
    unit.set("Configuration", 4);
    Told told;
    unit.node().addCallback(&told);
    unit.set("ConfigurationChanging", 1);
    unit.set("Configuration", 5);
    EXPECT_EQ((std::vector<unsigned int> { 4, 5 }), manager.switches);
    EXPECT_EQ(5, unit.sv("Configuration"));
    EXPECT_EQ(5u, VantleNode::currentConfiguration());

    unit.set("ConfigurationChanging", 1);
    unit.set("Configuration", 9);
    EXPECT_EQ(5, unit.sv("Configuration")) << "a set that cannot be made reads back the one that stays";
    EXPECT_EQ(0, std::count(told.values.begin(), told.values.end(), "Configuration=9"))
        << testing::PrintToString(told.values);
    unit.node().removeCallback(&told);
}

TEST_F(VantleNodeTest, WithoutAManagerConfigurationChangesAreIgnored)
{
    unit.node().SetManager(nullptr);
    unit.set("Configuration", 5);
    EXPECT_TRUE(manager.switches.empty());
    EXPECT_EQ(7u, VantleNode::currentConfiguration());
}

TEST_F(VantleNodeTest, LocateTellsTheManagerAndMirrorsIntoNodeState)
{
    unit.set("Locate", 1);
    EXPECT_EQ(0x8u, unit.node().getAttributeValue<unsigned int>(23) & 0x8u);
    unit.set("Locate", 0);
    EXPECT_EQ(0u, unit.node().getAttributeValue<unsigned int>(23) & 0x8u);
    EXPECT_EQ((std::vector<bool> { true, false }), manager.locates);
}

TEST_F(VantleNodeTest, ANewInstanceNameGoesToTheManager)
{
    unit.node().setAttributeValue<Vorn::ZynString>(1, Vorn::ZynString("Desk"));
    unit.node().setAttributeValue<unsigned int>(23, 0);
    EXPECT_EQ((std::vector<std::string> { "Desk" }), manager.names);
}

TEST_F(VantleNodeTest, ShutdownAsksThePlatformOnlyForOne)
{
    std::vector<std::vector<std::string>> calls;
    platform::setCommandRecorder([&](const platform::Command& command) {
        calls.push_back(command.argv);
        return 0;
    });
    unit.set("Shutdown", 0);
    EXPECT_TRUE(calls.empty());
    unit.set("Shutdown", 1);
    EXPECT_EQ((std::vector<std::vector<std::string>> { { "shutdown" } }), calls);
}

TEST_F(VantleNodeTest, BackupArchivesLiveCopiesOfTheStores)
{
    {
        VornStorage::SQLiteDataBlockProvider settings("/mnt/nandfs/usr/settings.db");
        settings.setBlockFromString("NodeName", "Desk");
        std::filesystem::create_directories(platform::hostPath("/mnt/nandfs/vantftp"));
        // The store stays open while the backup copies it.
        unit.set("Backup", 1);
    }
    EXPECT_EQ(0, unit.sv("Backup"));
    EXPECT_EQ(0, unit.sv("DeviceBusy"));
    const std::string folder = platform::hostPath("/mnt/nandfs/vantftp");
    ASSERT_TRUE(std::filesystem::exists(folder + "/backup.tar.zip"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/backup.tar"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/backup.cksum"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/settings.db"));

    // Unpacked, the copy reads back.
    const std::string out = platform::hostPath("/restore");
    std::filesystem::create_directories(out);
    ASSERT_EQ(0, platform::runCommand({ "tar", "-xf", folder + "/backup.tar.zip", "-C", out }));
    EXPECT_FALSE(std::filesystem::is_empty(out + "/mnt/nandfs/vantftp/backup.cksum"));
    ASSERT_EQ(0, platform::runCommand({ "tar", "-xzf", out + "/mnt/nandfs/vantftp/backup.tar", "-C", out }));
    VornStorage::SQLiteDataBlockProvider copy("/restore/mnt/nandfs/vantftp/settings.db");
    std::string name;
    EXPECT_TRUE(copy.getBlockAsString("NodeName", name));
    EXPECT_EQ("Desk", name);
}

TEST_F(VantleNodeTest, AFailingBackupStepStopsTheBackupAndCleansUp)
{
    VornStorage::SQLiteDataBlockProvider settings("/mnt/nandfs/usr/settings.db");
    std::filesystem::create_directories(platform::hostPath("/mnt/nandfs/vantftp"));
    std::vector<std::string> programs;
    platform::setCommandRecorder([&](const platform::Command& command) {
        programs.push_back(command.argv.front());
        return command.argv.front() == "sum" ? 1 : 0;
    });
    testing::internal::CaptureStdout();
    unit.set("Backup", 1);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("Backup: cksum failed with status 1")) << printed;
    EXPECT_EQ((std::vector<std::string> { "tar", "sum" }), programs);
    const std::string folder = platform::hostPath("/mnt/nandfs/vantftp");
    EXPECT_FALSE(std::filesystem::exists(folder + "/backup.tar.zip"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/settings.db"));
    EXPECT_EQ(0, unit.sv("Backup"));
    EXPECT_EQ(0, unit.sv("DeviceBusy"));

    // Only 1 starts a backup.
    programs.clear();
    unit.set("Backup", 0);
    EXPECT_TRUE(programs.empty());
}
