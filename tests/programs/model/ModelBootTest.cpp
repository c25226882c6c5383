// `model` booted end to end in a temporary root on its simulators: the start-up lines,
// the stores and the event log it writes, its options, its three ways of starting and the
// failures of its stores and class files.
#include "framework/storage/VornStorage.h"
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sched.h>
#include <sys/wait.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <vector>

using testsupport::ModelProcess;

namespace {

std::string block(const char* store, const char* name)
{
    VornStorage::SQLiteDataBlockProvider provider(store);
    std::string text;
    if (!provider.getBlockAsString(name, text))
        return "<missing>";
    return text;
}

// The stored event-log entries, in slot order.
std::vector<std::string> events()
{
    VornStorage::SQLiteDataBlockProvider provider("/mnt/nandfs/usr/eventLog.db");
    std::vector<std::string> entries;
    for (int slot = 0; slot < 1000; ++slot) {
        std::string text;
        if (provider.getBlockAsString("Event." + std::to_string(slot), text) && !text.empty())
            entries.push_back(text);
    }
    return entries;
}

bool hasEvent(const std::vector<std::string>& entries, unsigned id, const std::string& info = "")
{
    for (const std::string& entry : entries)
        if (entry.find("ID=\"" + std::to_string(id) + "\"") != std::string::npos &&
            entry.find("Info=\"" + info) != std::string::npos)
            return true;
    return false;
}

std::set<int> allowedProcessors(pid_t thread)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::set<int> processors;
    if (::sched_getaffinity(thread, sizeof set, &set) != 0)
        return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            processors.insert(cpu);
    return processors;
}

// Boots to "Running Model" and ends the program with SIGTERM.
void bootAndStop(ModelProcess& unit, const std::vector<std::string>& args = { "-eth", "lo" })
{
    unit.start(args, true);
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit()) << unit.output();
}

// The number that follows `text` on the first line holding it; -1 when no line has it.
long numberAfter(const ModelProcess& unit, const std::string& text)
{
    for (const std::string& line : unit.lines()) {
        const auto at = line.find(text);
        if (at != std::string::npos)
            return std::strtol(line.c_str() + at + text.size(), nullptr, 10);
    }
    return -1;
}

}

TEST(ModelBootTest, BootsOnTheSimulatorsWritesItsStoresAndEndsOnSigterm)
{
    ModelProcess unit;
    unit.start({ "-eth", "lo" }, true);
    EXPECT_TRUE(unit.waitForAll({ "Model Version: 2.0.2.0", "Args received: 3", "-eth", "DSPs Loaded.",
                                  "Trevane MAC ADDR D4000000", "Starting Vorn...", "Node Address calculated as: 0",
                                  "Adding Control Laws...done", "Initializing Device and Node",
                                  "Initialising SQLite databases", "Reading identity",
                                  "Node address 0 replaced by the random address ", "Creating device node",
                                  "Expanding device node", "Reading DA configuration files",
                                  "Reading PO configuration files", "Finished loading DA and PO XMl",
                                  "setActiveConfig: 0 Current config = 65535", "Activating config: 0",
                                  "Creating VD VantleNode", "Pushed SVs", "Creating consoles", "Creating Console 0",
                                  "Creating Telnet Console 0", "Creating WebConsole 0", "Created WebConsole 0x",
                                  "Running Model" }))
        << unit.output();
    // The simulated serial links are published while it runs and go with it.
    for (const char* link : { "/dev/ser3", "/dev/ser5" })
        EXPECT_TRUE(std::filesystem::is_symlink(unit.hostPath(link))) << link;
    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit());
    EXPECT_TRUE(unit.waitFor("Rec signal 15")) << unit.output();
    for (const char* link : { "/dev/ser3", "/dev/ser5" })
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(unit.hostPath(link)))) << link;

    EXPECT_EQ("AutoIP", block("/mnt/nandfs/usr/settings.db", "IPType"));
    EXPECT_EQ("Corvelan24", block("/mnt/nandfs/usr/settings.db", "NodeName"));
    // No hardware address on the loopback: a random odd node address, stored.
    const int stored = std::stoi(block("/mnt/nandfs/usr/settings.db", "NodeAddress"));
    EXPECT_EQ(1, stored % 2);
    EXPECT_TRUE(unit.saw("Node address 0 replaced by the random address " + std::to_string(stored))) << unit.output();
    std::vector<std::string> entries = events();
    ASSERT_EQ(3u, entries.size());
    EXPECT_TRUE(hasEvent(entries, 0xB012, "Switch to Config 0"));
    EXPECT_TRUE(hasEvent(entries, 0xB013, "Cfg Switch Done"));
    EXPECT_NE(std::string::npos, entries.back().find("ID=\"32795\" Category=\"6\" Priority=\"2\" Sequence=\"3\""));
    EXPECT_NE(std::string::npos, entries.back().find("Info=\"System Boot\""));
    EXPECT_EQ("MAC:00:00:00:00:00:00\n", unit.read("/mnt/nandfs/macAddress.txt"));
    EXPECT_EQ("Firmware Version: 2.0.2.0\n", unit.read("/mnt/nandfs/version.txt"));
    EXPECT_FALSE(unit.read("/lcd/panel.png").empty());
}

// Two units started at once, within one second, draw different node addresses (none is
// stored, and the loopback has no hardware address) and different host session numbers:
// the draws do not hang on the time in seconds.
TEST(ModelBootTest, TwoUnitsStartedAtOnceDrawDifferentNumbers)
{
    // Started just after a second begins, both draw within the same second.
    const auto now = std::chrono::system_clock::now();
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(20));
    ModelProcess first;
    ModelProcess second;
    first.start({ "-eth", "lo" }, true);
    second.start({ "-eth", "lo" }, true);
    const std::string address = "Node address 0 replaced by the random address ";
    const std::string session = "host session number is ";
    for (ModelProcess* unit : { &first, &second })
        ASSERT_TRUE(unit->waitToSee(address) && unit->waitToSee(session)) << unit->output();
    EXPECT_NE(numberAfter(first, address), numberAfter(second, address));
    EXPECT_NE(numberAfter(first, session), numberAfter(second, session));
    EXPECT_EQ(1, numberAfter(first, address) % 2);
    EXPECT_EQ(1, numberAfter(second, address) % 2);
    for (ModelProcess* unit : { &first, &second }) {
        unit->signal(SIGTERM);
        unit->waitForExit();
    }
}

TEST(ModelBootTest, NodeAddressFromTheCommandLineIsStoredOnceAndThenTheStoreWins)
{
    ModelProcess unit;
    unit.start({ "-eth", "lo", "-node", "70000", "-nodspload", "-extra" }, true);
    EXPECT_TRUE(unit.waitForAll({ "Args received: 7", "-eth", "-node", "-nodspload", "-extra",
                                  "Unknown option -extra ignored" }))
        << unit.output();
    EXPECT_FALSE(unit.saw("\n70000\n"));
    // A value that is no address is read as the C library reads it, and said.
    EXPECT_TRUE(unit.waitFor("-node 70000 is not a node address from 0 to 65535: taken as 4464")) << unit.output();
    EXPECT_TRUE(unit.waitFor("Running Model")) << unit.output();
    // Without the images loaded the DSPs are only started.
    EXPECT_FALSE(unit.saw("Loading File"));
    unit.signal(SIGTERM);
    unit.waitForExit();
    EXPECT_EQ("4464", block("/mnt/nandfs/usr/settings.db", "NodeAddress"));

    ModelProcess second(unit.root(), ModelProcess::modelPath());
    bootAndStop(second, { "-eth", "lo", "-node", "12", "-nodsp" });
    EXPECT_TRUE(second.saw("Setting Node Address from configDB 4464")) << second.output();
    // With no DSP the DSPs are neither booted nor used, and their servers not started.
    EXPECT_TRUE(second.saw("Started with no DSP: DSPs and DSP command servers not started")) << second.output();
    EXPECT_FALSE(second.saw("DSPDriver::Start")) << second.output();
    EXPECT_FALSE(second.saw("Compiling Audio")) << second.output();
    EXPECT_EQ("4464", block("/mnt/nandfs/usr/settings.db", "NodeAddress"));
}

TEST(ModelBootTest, AStoredNodeAddressThatIsNoNumberIsRefusedAndTheDefaultKept)
{
    // 65535 is a number, but not an address the control network starts on.
    for (const char* stored : { "twelve", "65535" }) {
        ModelProcess unit;
        {
            VornStorage::SQLiteDataBlockProvider settings("/mnt/nandfs/usr/settings.db");
            settings.setBlockFromString("NodeAddress", stored);
        }
        bootAndStop(unit, { "-eth", "lo", "-node", "33" });
        EXPECT_TRUE(unit.saw("Stored NodeAddress \"" + std::string(stored) +
                             "\" is not a node address (1 to 65534): keeping 33"))
            << unit.output();
    }
}

// Command lines that end before the drivers start: "-help" and "--help" print the usage
// alone wherever they stand, with a root or without; a root that is missing or names no
// folder, and an option without its value, are failures named with the usage.
TEST(ModelBootTest, OptionErrorsAndHelpEndBeforeTheDrivers)
{
    const std::string usage = "Usage: \t-help\t\tShow this help message\n\t-node\tNode address\n"
                              "\t-eth\tEthernet adapter name to use\n\t-nodsp\tStart the model with no dsp\n"
                              "\t-nodspload\tPause to manually load DSP <DSP Developers only>\n"
                              "\t-root\tFolder that stands for the unit's file system (required on the PC)\n\n";
    const std::string noRoot =
        "model: no -root DIR given: the folder that stands for the unit's file system is required\n" + usage;
    ModelProcess unit;
    const std::string root = "-root " + unit.root();
    struct Case {
        std::string args;
        int status;
        // The whole output, or (after a started boot) how it ends.
        std::string output;
        bool afterVersion = false;
    };
    const Case cases[] = {
        { "-help", 0, usage },
        { "--help", 0, usage },
        { root + " -help", 0, usage },
        { root + " --help", 0, usage },
        { "--help " + root, 0, usage },
        { root + " -eth lo -nodsp -help", 0, usage },
        { "-nodsp --help -eth", 0, usage },
        { "-root /no/such/folder --help", 0, usage },
        { "-root", 1, "model: -root needs a folder\n" + usage },
        { "-root /no/such/folder", 1, "model: -root: no such folder: /no/such/folder\n" + usage },
        { "", 1, noRoot },
        { "-bogus", 1, noRoot },
        { "-eth lo -nodsp", 1, noRoot },
        { root + " -node", 1, "-node option requires argument.\n" + usage, true },
        { root + " -nodsp -eth", 1, "-eth option requires argument.\n" + usage, true },
    };
    for (const Case& c : cases) {
        FILE* alone = ::popen((ModelProcess::modelPath() + " " + c.args + " 2>&1").c_str(), "r");
        ASSERT_NE(alone, nullptr);
        std::string output;
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, alone))
            output.append(buffer, n);
        const int status = ::pclose(alone);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.args << ": " << status << "\n" << output;
        if (c.afterVersion) {
            EXPECT_EQ(0u, output.find("Model Version: 2.0.2.0\n")) << c.args << output;
            EXPECT_EQ(output.size() - c.output.size(), output.rfind(c.output)) << c.args << output;
            EXPECT_EQ(std::string::npos, output.find("DSPDriver::Start")) << c.args << output;
        } else {
            EXPECT_EQ(c.output, output) << c.args;
        }
    }
}

TEST(ModelBootTest, ResetHeldStartsTheFactoryResetWithoutStores)
{
    ModelProcess unit;
    unit.holdButton("reset");
    unit.holdButton("system");
    bootAndStop(unit);
    EXPECT_TRUE(unit.saw("Reset button held: factory reset")) << unit.output();
    EXPECT_FALSE(unit.saw("Initializing Device and Node"));
    EXPECT_TRUE(unit.read("/mnt/nandfs/usr/eventLog.db").empty());
    EXPECT_TRUE(unit.read("/mnt/nandfs/usr/settings.db").empty());
}

TEST(ModelBootTest, SystemHeldStartsTheManufacturingTest)
{
    ModelProcess unit;
    unit.holdButton("system");
    // The test mode lasts until the unit is switched off: the normal boot never runs.
    unit.start({ "-eth", "lo" }, true);
    EXPECT_TRUE(unit.waitForAll({ "System button held: manufacturing test", "Entering Tech Test Mode: ",
                                  "Starting Mfg Test Server" }))
        << unit.output();
    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit()) << unit.output();
    EXPECT_FALSE(unit.saw("Initializing Device and Node"));
    EXPECT_FALSE(unit.saw("Running Model"));
    EXPECT_TRUE(unit.read("/mnt/nandfs/usr/settings.db").empty());
}

TEST(ModelBootTest, ACorruptStoreEndsTheBootWithItsReport)
{
    ModelProcess unit;
    unit.write("/mnt/nandfs/usr/config.db", std::string(4096, 'x'));
    unit.start({ "-eth", "lo" }, true);
    EXPECT_TRUE(unit.waitForAll({ "***********EXCEPTION THROWN Error binding to SQLite database: "
                                  "/mnt/nandfs/usr/config.db",
                                  "Exception: Device initialisation failed: Error binding to SQLite database" }))
        << unit.output();
    EXPECT_NE(0, unit.waitForExit());
    EXPECT_FALSE(unit.saw("Running Model"));
    std::vector<std::string> entries = events();
    EXPECT_TRUE(hasEvent(entries, 0x8002, "Error binding to SQLite database: "));
    EXPECT_TRUE(hasEvent(entries, 0x801F, "Device initialisation failed: "));
}

TEST(ModelBootTest, AMissingStoreIsCreated)
{
    ModelProcess unit;
    unit.remove("/mnt/nandfs/usr/config.db");
    bootAndStop(unit);
    EXPECT_FALSE(unit.read("/mnt/nandfs/usr/config.db").empty());
}

TEST(ModelBootTest, AMissingDeviceAbstractionFolderEndsTheBoot)
{
    ModelProcess unit;
    unit.remove("/mnt/nandfs/usr/xml/DA");
    unit.start({ "-eth", "lo" }, true);
    EXPECT_TRUE(unit.waitFor("Device initialisation failed: Error loading DA.xml files: No class folder "
                             "/mnt/nandfs/usr/xml/DA"))
        << unit.output();
    // The failed boot releases what it had built, in order.
    EXPECT_TRUE(unit.waitForAll({ "delete _theDevice", "delete _daFactory", "delete _configRepository",
                                  "delete _settingsRepository" }))
        << unit.output();
    EXPECT_NE(0, unit.waitForExit());
    std::vector<std::string> entries = events();
    EXPECT_TRUE(hasEvent(entries, 0x800D, "Error loading DA.xml files: "));
    EXPECT_TRUE(hasEvent(entries, 0x801F));
    EXPECT_FALSE(hasEvent(entries, 0x801B));
}

TEST(ModelBootTest, AMalformedClassFileStopsTheClassLoadAndIsReported)
{
    ModelProcess unit;
    // Listed before the node's class: the node's class is then missing, and so is the
    // main design's virtual device.
    unit.write("/mnt/nandfs/usr/xml/PO/Broken.xml", "<ProcessingObject");
    unit.start({ "-eth", "lo" }, true);
    EXPECT_TRUE(unit.waitForAll({ "Error loading PO.xml files", "Finished loading DA and PO XMl" }))
        << unit.output();
    EXPECT_NE(0, unit.waitForExit());
    EXPECT_TRUE(unit.saw("Device initialisation failed")) << unit.output();
}

TEST(ModelBootTest, StatusFilesThatCannotBeWrittenAreReportedAndTheBootGoesOn)
{
    ModelProcess unit;
    std::filesystem::create_directories(unit.hostPath("/mnt/nandfs/macAddress.txt"));
    std::filesystem::create_directories(unit.hostPath("/mnt/nandfs/version.txt"));
    unit.start({ "-eth", "lo" }, true);
    EXPECT_TRUE(unit.waitForAll({ "Couldn't open /mnt/nandfs/macAddress.txt file for write",
                                  "Couldn't open /mnt/nandfs/version.txt file for write", "Running Model" }))
        << unit.output();
    // Ctrl-C: the stop the user asked for ends with success.
    unit.signal(SIGINT);
    EXPECT_EQ(0, unit.waitForExit());
    EXPECT_TRUE(unit.saw("Rec signal 2")) << unit.output();
}

// The threads of a unit booted with the host's grant of real-time priorities or without it
// (as a user's `make run`): placed the same either way.
void checkThreadPlacement(bool withoutRights)
{
    ModelProcess unit;
    if (withoutRights)
        unit.withoutRealTimeRights();
    unit.start({ "-eth", "lo" }, true);
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    // The unit's threads take the first, third... of the processors the program may use,
    // the DSP interrupt thread the second, fourth...; the simulated hardware, started before
    // the main thread placed itself, any of them. On one processor nothing moves.
    const std::vector<int> ours = [] {
        const std::set<int> set = allowedProcessors(0);
        return std::vector<int>(set.begin(), set.end());
    }();
    std::set<int> unitHalf, interruptHalf;
    for (std::size_t i = 0; i < ours.size(); ++i)
        (ours.size() > 1 && i % 2 == 1 ? interruptHalf : unitHalf).insert(ours[i]);
    if (ours.size() == 1)
        interruptHalf = unitHalf;
    const std::set<int> everywhere(ours.begin(), ours.end());
    std::map<int, int> threadsAtPriority;
    int onInterruptHalf = 0;
    int interruptPriority = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(unit.processId()) + "/task")) {
        const pid_t thread = std::stoi(entry.path().filename().string());
        sched_param param {};
        const int policy = ::sched_getscheduler(thread);
        if (policy < 0 || ::sched_getparam(thread, &param) != 0)
            continue;   // a thread that has just ended
        const std::set<int> processors = allowedProcessors(thread);
        if (policy == SCHED_RR)
            ++threadsAtPriority[param.sched_priority];
        else
            EXPECT_EQ(SCHED_OTHER, policy) << "thread " << thread;
        if (thread == unit.processId()) {
            EXPECT_EQ(unitHalf, processors) << "the main thread";
        }
        if (ours.size() > 1 && processors == interruptHalf) {
            ++onInterruptHalf;
            interruptPriority = param.sched_priority;
        } else {
            EXPECT_TRUE(processors == unitHalf || processors == everywhere) << "thread " << thread;
        }
    }
    if (ours.size() > 1) {
        EXPECT_EQ(1, onInterruptHalf);
    }
    const bool granted = unit.saw("Entered PortA_BIntThread") && !unit.saw("Cannot set round-robin priority");
    if (granted && !withoutRights) {
        // The main thread and every thread it started at 11, the network activity scan at
        // 99 (once it has raised itself, which the boot does not wait for), the DSP
        // interrupt thread at 20.
        for (const auto& [priority, count] : threadsAtPriority)
            EXPECT_TRUE(priority == 11 || priority == 20 || priority == 99) << priority << " x" << count;
        EXPECT_EQ(1, threadsAtPriority[20]);
        EXPECT_LE(threadsAtPriority[99], 1);
        EXPECT_GE(threadsAtPriority[11], 2);
        if (ours.size() > 1) {
            EXPECT_EQ(20, interruptPriority);
        }
        EXPECT_EQ(SCHED_RR, ::sched_getscheduler(unit.processId()));
    } else {
        EXPECT_TRUE(threadsAtPriority.empty());
        EXPECT_TRUE(unit.saw("Cannot set round-robin priority 11: ")) << unit.output();
    }
    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit()) << unit.output();
}

TEST(ModelBootTest, TheUnitsThreadsTakeHalfTheProcessorsAndTheInterruptThreadTheOtherHalf)
{
    checkThreadPlacement(false);
}

TEST(ModelBootTest, WithoutRealTimePrioritiesTheThreadsArePlacedTheSame)
{
    checkThreadPlacement(true);
}
