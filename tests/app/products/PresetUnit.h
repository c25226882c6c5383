#pragma once
// A node over the flash image of data/ with the real preset store: virtual device 0 of
// class "Quillfarth" holding "Presets" and "PresetImportExport", the six configuration
// designs, and the configuration store config.db in a temporary root. The unit switches
// configurations as the device manager does (unbind the store, remove the old virtual
// device, activate the new one, bind the store), so setting the node's "Configuration"
// works as on the unit. Time is the test's: the autosave is driven by calling onTimeout().
#include "app/manager/VantleNode.h"
#include "app/manager/VantleZynbusDevice.h"
#include "app/products/PresetImportExport.h"
#include "app/products/PresetStorage.h"
#include "framework/config/Configuration.h"
#include "framework/storage/VornStorage.h"
#include "tests/support/TempRoot.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace presettest {

struct PresetUnit : NodeManagerActions {
    // `configure`: hand the store its configuration store (recalling the node settings).
    explicit PresetUnit(bool configure = true);
    ~PresetUnit();

    bool setActiveConfig(unsigned int n) override;
    void OnLocate(bool) override {}
    void setNodeName(const std::string&) override {}

    VantleNode& node();
    PresetStorage& store();
    PresetImportExport& importExport();
    Vorn::VD& config();
    Vorn::ZynObject& object(const std::string& name);
    Vorn::SVBase& sv(Vorn::ZynObject& object, const std::string& name);
    double get(Vorn::ZynObject& object, const std::string& name);
    // Sets with notification, as a peer does.
    void set(Vorn::ZynObject& object, const std::string& name, double units);
    void setText(Vorn::ZynObject& object, const std::string& name, const std::string& text);
    // The node's "Configuration".
    void selectConfiguration(unsigned int n);

    std::vector<unsigned char> block(const std::string& name);
    bool hasBlock(const std::string& name);
    void putBlock(const std::string& name, const std::vector<unsigned char>& bytes);
    size_t blockCount();

    testsupport::TempRoot root;
    std::list<Vorn::Configuration> configurations;
    // The classes the flash image's class files registered.
    std::map<unsigned int, Vorn::ZynString> poClassIds;
    std::map<unsigned int, Vorn::ZynString> vdClassIds;
    VantleZynbusDevice device { 1, 5, 25, "Node" };
    std::unique_ptr<VornStorage::SQLiteDataBlockProvider> configStore;
    unsigned int active = 0;
    // What the bass manager was switched to, in order.
    std::vector<bool> bassManager;
};

// The scene and session block names of the active configuration.
std::string sceneName(unsigned int config, unsigned short session, unsigned short n);
std::string sessionName(unsigned int config, unsigned short n);

}
