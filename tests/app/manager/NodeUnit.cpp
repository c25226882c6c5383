#include "tests/app/manager/NodeUnit.h"

#include "app/manager/ProductClasses.h"
#include "framework/core/ZynDataType.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "platform/core/Paths.h"

#include <filesystem>
#include <stdexcept>

using Vorn::Admin;

namespace managertest {

bool RecordingManager::setActiveConfig(unsigned int n)
{
    switches.push_back(n);
    if (node) {
        busyDuringSwitch.push_back(static_cast<int>(node->findSV(node->findSV("DeviceBusy", Admin, true), Admin)
                                                        ->getValueAsUnits(Admin, false)));
        busyDuringSwitch.push_back(static_cast<int>(node->findSV(3, Admin)->getValueAsUnits(Admin, false)));
    }
    if (pushValues && node)
        node->pushSVs(false);
    if (failSwitch)
        throw std::runtime_error("switch failed");
    if (refuseSwitch && pushValues && node)
        node->pushSVs(false);
    return !refuseSwitch;
}

NodeUnit::NodeUnit()
{
    std::filesystem::copy(VANTLE_DATA_DIR, root.dir(), std::filesystem::copy_options::recursive);
    static bool started = [] {
        Vorn::installStructureTreeBuilder();
        Vorn::startup();
        static Vorn::VDCreator<VantleNode> creator(VantleNode::CLASS_ID, VantleNode::CLASS_NAME);
        return true;
    }();
    (void)started;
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
    configurations.front().activate(*device.getNode());
}

NodeUnit::~NodeUnit()
{
    // The class registrations of the class files are process-wide.
    for (const auto& entry : poClassIds)
        Vorn::ZynObjectFactory::removeStructure(static_cast<unsigned short>(entry.first));
    for (const auto& entry : vdClassIds)
        Vorn::VDFactory::removeStructure(static_cast<unsigned short>(entry.first));
}

VantleNode& NodeUnit::node()
{
    auto* node = dynamic_cast<VantleNode*>(device.getNode()->findVD(0, Admin));
    if (!node)
        throw std::logic_error("virtual device 0 is no VantleNode");
    return *node;
}

Vorn::ZynObject& NodeUnit::presets()
{
    return *node().findChildObject("Presets", Admin, true);
}

double NodeUnit::sv(const char* name)
{
    VantleNode& n = node();
    return n.findSV(n.findSV(name, Admin, true), Admin)->getValueAsUnits(Admin, false);
}

void NodeUnit::set(const char* name, double units)
{
    VantleNode& n = node();
    n.findSV(n.findSV(name, Admin, true), Admin)->setValueFromUnits(units, Admin, true);
}

}
