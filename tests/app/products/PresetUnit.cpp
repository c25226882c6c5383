#include "tests/app/products/PresetUnit.h"

#include "app/products/PresetBlocks.h"
#include "app/products/PresetClasses.h"
#include "app/products/ProductObjects.h"
#include "app/manager/ProductClasses.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/StructureTreeBuilder.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

using Vorn::Admin;

namespace presettest {

PresetUnit::PresetUnit(bool configure)
{
    std::filesystem::copy(VANTLE_DATA_DIR, root.dir(), std::filesystem::copy_options::recursive);
    static bool started = [] {
        Vorn::installStructureTreeBuilder();
        Vorn::startup();
        static Vorn::VDCreator<VantleNode> creator(VantleNode::CLASS_ID, VantleNode::CLASS_NAME);
        BootHooks hooks;
        addPresetClasses(hooks);
        for (auto& entry : hooks.productClasses)
            entry.second();
        return true;
    }();
    (void)started;
    products::setBassManagerSwitch([this](Vorn::ZynObject&, bool on) { bassManager.push_back(on); });
    products::setPause([](std::chrono::milliseconds) {});
    VantleNode::resetCurrentConfiguration();
    for (const std::string& path : Vorn::listClassFiles("/mnt/nandfs/usr/xml/DA"))
        device.getDeviceAbstractionFactory()->addInterface(Vorn::DAParser().pParseDefinitionFile(path));
    Vorn::CPOParser parser;
    Vorn::CPOClassInfo info;
    for (const std::string& path : Vorn::listClassFiles("/mnt/nandfs/usr/xml/PO"))
        parser.vParseDefinitionFile(info, path);
    poClassIds = info.poClassIds;
    vdClassIds = info.vdClassIds;
    Vorn::CDesignParser designs(parser);
    designs.vParseFile("/mnt/nandfs/usr/xml/Config/vantle_main.xml", configurations);
    for (int n = 1; n <= 6; ++n)
        designs.vParseFile("/mnt/nandfs/usr/xml/Config/vantle_config" + std::to_string(n) + ".xml", configurations);
    configurations.front().activate(*device.getNode());
    node().SetManager(this);
    configStore = std::make_unique<VornStorage::SQLiteDataBlockProvider>("/mnt/nandfs/usr/config.db");
    if (configure) {
        importExport().setStorageProvider(configStore.get());
        store().configure(configStore.get());
    }
}

PresetUnit::~PresetUnit()
{
    products::setBassManagerSwitch(nullptr);
    products::setPause(nullptr);
    node().SetManager(nullptr);
    // Objects and callbacks go before the store they use.
    device.getNode()->destroy();
    // The class registrations of the class files are process-wide.
    for (const auto& entry : poClassIds)
        Vorn::ZynObjectFactory::removeStructure(static_cast<unsigned short>(entry.first));
    for (const auto& entry : vdClassIds)
        Vorn::VDFactory::removeStructure(static_cast<unsigned short>(entry.first));
}

bool PresetUnit::setActiveConfig(unsigned int n)
{
    if (n == active)
        return true;
    store().disconnectConfiguration();
    if (active >= 1 && active <= 6)
        device.getNode()->removeVD(static_cast<unsigned char>(active));
    auto it = configurations.begin();
    std::advance(it, n);
    it->activate(*device.getNode());
    active = n;
    store().setCurrentConfiguration(n);
    return true;
}

VantleNode& PresetUnit::node()
{
    auto* node = dynamic_cast<VantleNode*>(device.getNode()->findVD(0, Admin));
    if (!node)
        throw std::logic_error("virtual device 0 is no VantleNode");
    return *node;
}

PresetStorage& PresetUnit::store()
{
    auto* store = dynamic_cast<PresetStorage*>(node().findChildObject("Presets", Admin, true));
    if (!store)
        throw std::logic_error("Presets is no PresetStorage");
    return *store;
}

PresetImportExport& PresetUnit::importExport()
{
    auto* object = dynamic_cast<PresetImportExport*>(node().findChildObject("PresetImportExport", Admin, true));
    if (!object)
        throw std::logic_error("PresetImportExport is no PresetImportExport");
    return *object;
}

Vorn::VD& PresetUnit::config()
{
    return *device.getNode()->findVD("Config", Admin, true);
}

Vorn::ZynObject& PresetUnit::object(const std::string& name)
{
    return *config().findChildObject(name, Admin, true);
}

Vorn::SVBase& PresetUnit::sv(Vorn::ZynObject& object, const std::string& name)
{
    return *object.findSV(object.findSV(name, Admin, true), Admin);
}

double PresetUnit::get(Vorn::ZynObject& object, const std::string& name)
{
    return sv(object, name).getValueAsUnits(Admin, false);
}

void PresetUnit::set(Vorn::ZynObject& object, const std::string& name, double units)
{
    sv(object, name).setValueFromUnits(units, Admin, true);
}

void PresetUnit::setText(Vorn::ZynObject& object, const std::string& name, const std::string& text)
{
    sv(object, name).setValueFromString(text, Admin, true);
}

void PresetUnit::selectConfiguration(unsigned int n)
{
    set(node(), "Configuration", n);
}

std::vector<unsigned char> PresetUnit::block(const std::string& name)
{
    std::vector<unsigned char> bytes;
    if (!presets::readBlock(*configStore, name, bytes))
        throw std::runtime_error("no block " + name);
    return bytes;
}

bool PresetUnit::hasBlock(const std::string& name)
{
    return configStore->hasDataBlock(name);
}

void PresetUnit::putBlock(const std::string& name, const std::vector<unsigned char>& bytes)
{
    if (!presets::writeBlock(*configStore, name, bytes))
        throw std::runtime_error("cannot write " + name);
}

size_t PresetUnit::blockCount()
{
    std::list<std::string> names;
    configStore->listBlocks(names);
    return names.size();
}

std::string sceneName(unsigned int config, unsigned short session, unsigned short n)
{
    return presets::sceneBlockName(config, session, n);
}

std::string sessionName(unsigned int config, unsigned short n)
{
    return presets::sessionBlockName(config, n);
}

}
