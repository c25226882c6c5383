#pragma once
// The node virtual device (virtual device 0, class "Quillfarth", 1320): the standard node
// attributes plus the unit-level controls every control surface reaches as state
// variables: locate (1), the product configuration (2, with its guard 3), a system backup
// (7), a shutdown (8) and the busy indicator "DeviceBusy".
#include "framework/objects/VD.h"

#include <functional>
#include <string>

namespace Vorn {
class AttributeBase;
class DispatcherBase;
class GlobalAddress;
class SVBase;
}

// What the node asks of the device manager.
class NodeManagerActions {
public:
    // True when configuration n is active afterwards.
    virtual bool setActiveConfig(unsigned int n) = 0;
    // Who set the configuration: the switch the set makes is theirs in the event log.
    virtual void configurationAskedBy(const Vorn::GlobalAddress&) {}
    virtual void OnLocate(bool on) = 0;
    virtual void setNodeName(const std::string& name) = 0;

protected:
    ~NodeManagerActions() = default;
};

class VantleNode : public Vorn::VD {
public:
    static constexpr unsigned short CLASS_ID = 1320;
    static const char* const CLASS_NAME; // "Quillfarth"

    static constexpr unsigned short kLocate = 1;
    static constexpr unsigned short kConfiguration = 2;
    static constexpr unsigned short kConfigurationGuard = 3;
    static constexpr unsigned short kBackup = 7;
    static constexpr unsigned short kShutdown = 8;
    static const char* const kDeviceBusy; // "DeviceBusy"
    static const char* const kBackupFolder; // "/mnt/nandfs/vantftp"
    static const char* const kStoreFolder;  // "/mnt/nandfs/usr"

    VantleNode(unsigned char vdId, unsigned short classId, const Vorn::ZynString& name,
               const Vorn::ZynObjectStructureBase& structure);
    explicit VantleNode(unsigned short classId);
    ~VantleNode() override;

    void SetManager(NodeManagerActions* manager) { this->manager = manager; }
    // Asked before a set of the configuration switches: true when the main thread's next
    // work sets the configuration again to a product configuration (isProduct), which then
    // replaces this set without a switch of its own. Without it, every set switches.
    void SetOvertaken(std::function<bool()> overtaken) { this->overtaken = std::move(overtaken); }
    // A product configuration (1 to 6): a set of it is made, a set of anything else refused.
    static bool isProduct(double value);

    void onSVChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin) override;
    void onAttributeChange(unsigned short id, Vorn::AttributeBase& attribute,
                           const Vorn::GlobalAddress& origin) override;

    // The product configuration the node switched to last (1 to 6), 7 before any.
    static unsigned int currentConfiguration();
    // Back to 7 (a fresh process).
    static void resetCurrentConfiguration();

    // Makes "/mnt/nandfs/vantftp/backup.tar.zip" from the stores of "/mnt/nandfs/usr":
    // each live database copied with SQLite's online backup, the copies packed and
    // checksummed. Every step's result is checked; the first failure stops the backup
    // with one line naming it, and the intermediate files are removed in any case.
    // True when the archive was made.
    static bool backupSystem();

private:
    void onLocateChange(double value);
    void onConfigurationChange(Vorn::SVBase& sv, bool changed, const Vorn::GlobalAddress& origin);
    void switchConfiguration(Vorn::SVBase& sv, unsigned int n, bool changed, const Vorn::GlobalAddress& origin);
    // The configuration active now (0: none chosen yet).
    static unsigned int activeConfiguration();
    // Sets the configuration state variable back to the active one, telling no one.
    static void putBack(Vorn::SVBase& sv);
    void onBackupChange(double value);
    void setBusy(int value);
    void setSV(unsigned short id, const Vorn::ZynValue& value);

    NodeManagerActions* manager = nullptr;
    std::function<bool()> overtaken;
    // A switch is running: its pushes of the configuration tell no one.
    bool switching = false;
};
