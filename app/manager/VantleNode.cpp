#include "app/manager/VantleNode.h"

#include "framework/core/PeriodicTrace.h"
#include "framework/core/VornException.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/SVBase.h"
#include "framework/storage/SqliteDatabase.h"
#include "platform/core/Paths.h"
#include "platform/process/Commands.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

using Vorn::Admin;
namespace fs = std::filesystem;

const char* const VantleNode::CLASS_NAME = "Quillfarth";
const char* const VantleNode::kDeviceBusy = "DeviceBusy";
const char* const VantleNode::kBackupFolder = "/mnt/nandfs/vantftp";
const char* const VantleNode::kStoreFolder = "/mnt/nandfs/usr";

namespace {

unsigned int nodeConfiguration = 7;

// The lines a peer's sets of the configuration and backup state variables can repeat without
// end (the active configuration again, a refused one, a backup that fails at once): each kind
// once a minute, with the count of those held back.
Vorn::PeriodicTrace& nodeLines()
{
    static Vorn::PeriodicTrace* lines = new Vorn::PeriodicTrace(std::chrono::minutes(1));
    return *lines;
}

void say(const char* kind, const std::string& line)
{
    nodeLines().trace(kind, line);
}

std::string text(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Sets "DeviceBusy" (and the configuration guard, when asked) back to 0 on every way out.
class BusyGuard {
public:
    BusyGuard(std::function<void(unsigned short, int)> set, bool configurationGuard)
        : set(std::move(set))
        , configurationGuard(configurationGuard)
    {
    }
    ~BusyGuard()
    {
        try {
            if (configurationGuard)
                set(VantleNode::kConfigurationGuard, 0);
            set(0, 0);
        } catch (const std::exception& e) {
            std::cout << "Exception: " << e.what() << std::endl;
        }
    }

private:
    std::function<void(unsigned short, int)> set;
    bool configurationGuard;
};

// Copies one live database with SQLite's online backup.
bool copyDatabase(const std::string& source, const std::string& destination)
{
    std::error_code ec;
    fs::remove(destination, ec);
    VornStorage::SqliteConnection from;
    VornStorage::SqliteConnection to;
    std::string message;
    if (from.open(source, message) != SQLITE_OK || to.open(destination, message) != SQLITE_OK) {
        say("backup cannot open", "Backup: cannot open " + source + ": " + message);
        return false;
    }
    int result = VornStorage::backupDatabase(to.handle(), from.handle());
    if (result != SQLITE_OK) {
        say("backup copy failed", "Backup: copy of " + source + " failed: " + VornStorage::resultText(result));
        return false;
    }
    return true;
}

bool step(const char* what, const platform::Command& command)
{
    int status = platform::runCommand(command);
    if (status != 0) {
        say("backup step failed", std::string("Backup: ") + what + " failed with status " + std::to_string(status));
        return false;
    }
    return true;
}

}

VantleNode::VantleNode(unsigned char vdId, unsigned short classId, const Vorn::ZynString& name,
                       const Vorn::ZynObjectStructureBase& structure)
    : Vorn::VD(vdId, classId, name, structure)
{
    std::cout << "Creating VD VantleNode" << std::endl;
}

VantleNode::VantleNode(unsigned short classId)
    : Vorn::VD(classId)
{
    std::cout << "Creating VD VantleNode..." << std::endl;
}

VantleNode::~VantleNode()
{
    std::cout << "Deleting VD VantleNode" << std::endl;
}

unsigned int VantleNode::currentConfiguration()
{
    return nodeConfiguration;
}

void VantleNode::resetCurrentConfiguration()
{
    nodeLines().forget();
    nodeConfiguration = 7;
}

void VantleNode::setSV(unsigned short id, const Vorn::ZynValue& value)
{
    findSV(id, Admin)->setValueFromZynValue(value, Admin, true);
}

void VantleNode::setBusy(int value)
{
    unsigned short id = findSV(kDeviceBusy, Admin, true);
    setSV(id, Vorn::ZynValue(value));
}

void VantleNode::onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    const unsigned short id = sv.getId();
    // A configuration set is passed on (to the subscribers among others) only once its
    // switch is made, or when it names the configuration that is active: one that cannot be
    // made, or is left to the next set, is put back as though it never came. While the
    // switch runs, the pushes of the node's values (the new configuration's, and the
    // restore's after a switch that fails) pass on no configuration: the state variable
    // holds the number asked for, which is not active yet and may never be.
    // Only the switch itself holds sets back: ConfigurationChanging, which it sets to 1 while it
    // runs, is a state variable a peer may write too, so it lets no set past its switch.
    if (id == kConfiguration && switching)
        return;
    if (id == kConfiguration && manager) {
        manager->configurationAskedBy(origin);
        onConfigurationChange(sv, changed, origin);
        return;
    }
    Vorn::ZynObject::onSVChange(sv, changed, origin);
    if (id != kLocate && id != kBackup && id != kShutdown)
        return;
    const double value = sv.getValueAsUnits(Admin, false);
    switch (id) {
    case kLocate:
        onLocateChange(value);
        break;
    case kBackup:
        onBackupChange(value);
        break;
    case kShutdown:
        if (value == 1.0) {
            std::cout << "Shutting Down" << std::endl;
            platform::shutdownUnit();
        }
        break;
    }
}

void VantleNode::onLocateChange(double value)
{
    if (manager)
        manager->OnLocate(value != 0.0);
    unsigned int state = getAttributeValue<unsigned int>(23);
    if (value > 0.0)
        state |= 0x8u;
    else
        state &= ~0x8u;
    setAttributeValue<unsigned int>(23, state);
}

bool VantleNode::isProduct(double value)
{
    return value >= 1.0 && value <= 6.0 && value == static_cast<double>(static_cast<unsigned int>(value));
}

unsigned int VantleNode::activeConfiguration()
{
    return nodeConfiguration == 7 ? 0 : nodeConfiguration;
}

void VantleNode::putBack(Vorn::SVBase& sv)
{
    // Without notification: nothing was told of the value that goes.
    sv.setValueFromZynValue(Vorn::ZynValue(activeConfiguration()), Admin, false);
}

void VantleNode::onConfigurationChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin)
{
    const double value = sv.getValueAsUnits(Admin, false);
    const unsigned int active = activeConfiguration();
    const std::string changing = "*****************Configuration Changing to: " + text(value);
    // Anything but a product configuration is refused (0 only stays while none was chosen):
    // the state variable keeps the configuration that stays active, so that it never reads a
    // number that is not active. Such sets a peer can repeat without end: their lines are said
    // once a minute.
    if (!isProduct(value)) {
        const bool stays = value == 0.0 && active == 0;
        if (!stays)
            putBack(sv);
        else
            Vorn::ZynObject::onSVChange(sv, changed, origin);
        say(stays ? "configuration unchanged" : "configuration refused",
            changing + "\n*****************Configuration " +
                (stays ? "Completed Changing to: " + text(value)
                       : "Change to " + text(value) + " Refused, Staying at: " + std::to_string(active)));
        return;
    }
    const unsigned int n = static_cast<unsigned int>(value);
    if (n == active) {
        Vorn::ZynObject::onSVChange(sv, changed, origin);
        manager->setActiveConfig(n);
        say("configuration unchanged", changing + "\nConfig " + std::to_string(n) + " now active\n" +
                                           "*****************Configuration Completed Changing to: " + text(value));
        return;
    }
    // The switch runs here, inside the change, so that every message and command after the
    // set is handled against the configuration it made (or the one that stays). A switch
    // holds the main thread for long, and a peer may set the configuration faster than
    // switches run: one that the very next work of the main thread replaces by a set that
    // will be made is left to that set, so that the last one asked for is made and sets
    // waiting one behind the other cost one switch. A set that will be refused replaces none.
    if (overtaken && overtaken()) {
        putBack(sv);
        say("configuration overtaken", "*****************Configuration Change to " + text(value) +
                                           " overtaken by the next set");
        return;
    }
    switchConfiguration(sv, n, changed, origin);
}

void VantleNode::switchConfiguration(Vorn::SVBase& sv, unsigned int n, bool changed, const Vorn::GlobalAddress& origin)
{
    // A peer can switch back and forth without end: a switch's lines print a burst of each a
    // minute. Said apart from the lines of the switch's work, so that the total of those
    // never holds back the news that a switch is made.
    say("configuration switching", "*****************Configuration Changing to: " + std::to_string(n));
    setSV(kConfigurationGuard, Vorn::ZynValue(1));
    setBusy(1);
    BusyGuard guard(
        [this](unsigned short svId, int v) {
            if (svId == 0)
                setBusy(v);
            else
                setSV(svId, Vorn::ZynValue(v));
        },
        true);
    bool made = false;
    switching = true;
    try {
        made = manager->setActiveConfig(n);
    } catch (...) {
        switching = false;
        putBack(sv);
        throw;
    }
    switching = false;
    std::string outcome;
    if (made) {
        nodeConfiguration = n;
        // Told now, once, while ConfigurationChanging and DeviceBusy still read 1: the
        // subscribers learn of the configuration once it is active.
        Vorn::ZynObject::onSVChange(sv, changed, origin);
        outcome = "Config " + std::to_string(n) + " now active\n*****************Configuration Completed Changing to: " +
                  std::to_string(n);
    } else {
        putBack(sv);
        outcome = "Config " + std::to_string(n) + " not activated\n*****************Configuration Change to " +
                  std::to_string(n) + " Refused, Staying at: " + std::to_string(activeConfiguration());
    }
    say("configuration switched", outcome);
}

void VantleNode::onBackupChange(double value)
{
    if (value != 1.0) {
        // 0 is the state variable's rest (at the start, and after each backup): a kind of its
        // own, so that it holds back no other value's line.
        say(value == 0.0 ? "backup rest" : "backup value", "Backing up System: " + text(value));
        return;
    }
    say("backup", "Backing up System: " + text(value));
    setBusy(1);
    BusyGuard guard(
        [this](unsigned short svId, int v) {
            if (svId == 0)
                setBusy(v);
        },
        false);
    say("backup start", "Backing up System");
    backupSystem();
    setSV(kBackup, Vorn::ZynValue(0));
}

bool VantleNode::backupSystem()
{
    const std::string folder = platform::hostPath(kBackupFolder);
    const std::string rootDir = platform::hostPath("/");
    const std::string archive = folder + "/backup.tar";
    const std::string checksum = folder + "/backup.cksum";
    const std::string zip = folder + "/backup.tar.zip";

    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(platform::hostPath(kStoreFolder), ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (ec || names.empty()) {
        say("backup no database", std::string("Backup: no database in ") + kStoreFolder);
        return false;
    }
    if (!fs::is_directory(folder)) {
        say("backup no folder", std::string("Backup: no folder ") + kBackupFolder);
        return false;
    }

    // Archive members are named by their unit paths, as on the unit.
    std::vector<std::string> members;
    for (const std::string& name : names)
        members.push_back(std::string(kBackupFolder + 1) + "/" + name);
    auto relative = [](const std::string& unitPath) { return unitPath.substr(1); };

    bool made = true;
    for (const std::string& name : names)
        made = made && copyDatabase(platform::hostPath(std::string(kStoreFolder) + "/" + name), folder + "/" + name);
    if (made) {
        std::vector<std::string> tar { "tar", "-czf", archive, "-C", rootDir };
        tar.insert(tar.end(), members.begin(), members.end());
        made = step("tar", { tar, "" }) &&
               step("cksum", { platform::systemVChecksumCommand(archive), checksum }) &&
               step("tar", { { "tar", "-cf", zip, "-C", rootDir, relative(std::string(kBackupFolder) + "/backup.tar"),
                               relative(std::string(kBackupFolder) + "/backup.cksum") },
                             "" });
    }
    for (const std::string& name : names)
        fs::remove(folder + "/" + name, ec);
    fs::remove(archive, ec);
    fs::remove(checksum, ec);
    if (made)
        std::cout << "Backup written: " << kBackupFolder << "/backup.tar.zip" << std::endl;
    return made;
}

void VantleNode::onAttributeChange(unsigned short id, Vorn::AttributeBase& attribute,
                                   const Vorn::GlobalAddress& origin)
{
    Vorn::ZynObject::onAttributeChange(id, attribute, origin);
    if (manager && attribute.getName() == Vorn::ZynString("Instance_Name"))
        manager->setNodeName(attribute.getValueAsZynValue().toString());
}
