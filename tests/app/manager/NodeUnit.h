#pragma once
// A device whose node holds the main design of data/: virtual device 0 of class
// "Quillfarth" as a VantleNode, with its objects "Presets" and "PresetImportExport". The
// flash image is copied into a temporary root, the class files are read with the real
// class-tree builder.
#include "app/manager/VantleNode.h"
#include "app/manager/VantleZynbusDevice.h"
#include "framework/core/Address.h"
#include "framework/config/Configuration.h"
#include "tests/support/TempRoot.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace managertest {

// Records what the node asks of the device manager.
struct RecordingManager : NodeManagerActions {
    bool setActiveConfig(unsigned int n) override;
    void configurationAskedBy(const Vorn::GlobalAddress& origin) override { askers.push_back(origin.getProtocol()); }
    void OnLocate(bool on) override { locates.push_back(on); }
    void setNodeName(const std::string& name) override { names.push_back(name); }

    std::vector<unsigned int> switches;
    // The protocol of each configuration set's origin, as the node told it.
    std::vector<int> askers;
    std::vector<bool> locates;
    std::vector<std::string> names;
    // What "DeviceBusy" and the guard read while a switch ran.
    std::vector<int> busyDuringSwitch;
    bool failSwitch = false;
    // The switch reports that it did not happen.
    bool refuseSwitch = false;
    // The switch pushes the node's values as it connects the new configuration, and, when
    // it reports that it did not happen, again as it restores the one before.
    bool pushValues = false;
    VantleNode* node = nullptr;
};

struct NodeUnit {
    NodeUnit();
    ~NodeUnit();

    VantleNode& node();
    Vorn::ZynObject& presets();
    double sv(const char* name);
    void set(const char* name, double units);

    testsupport::TempRoot root;
    std::list<Vorn::Configuration> configurations;
    // The classes the flash image's class files registered.
    std::map<unsigned int, Vorn::ZynString> poClassIds;
    std::map<unsigned int, Vorn::ZynString> vdClassIds;
    VantleZynbusDevice device { 1, 5, 25, "Node" };
};

}
