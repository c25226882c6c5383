#pragma once
// A live device with its node, for classes and designs read with the real class-tree
// builder: the builder is installed, and plain ZynObjectStructure is the factories'
// default class structure. Scripts are answered by the structure tests' script double
// ("off" 0, "on" 1, "fifty" 50, "quarter" 0.25, "owner" the text "Desk", number literals as
// themselves).
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "tests/framework/structure/StructureDoubles.h"

namespace xmltest {

// The built-in control laws, registered for the owner's lifetime.
struct BuiltInLaws {
    BuiltInLaws() { Vorn::ControlLawFactory::startup(); }
    ~BuiltInLaws() { Vorn::ControlLawFactory::shutdown(); }
};

struct LiveUnit {
    LiveUnit()
    {
        Vorn::installStructureTreeBuilder();
        scripts.results["off"] = 0.0;
        scripts.results["on"] = 1.0;
        scripts.results["fifty"] = 50.0;
        scripts.results["quarter"] = 0.25;
        scripts.texts["owner"] = "Desk";
        device.getNode()->init(Vorn::ZynObjectSettings());
    }
    Vorn::Node& node() { return *device.getNode(); }
    Vorn::DeviceAbstractionFactory& interfaces() { return *device.getDeviceAbstractionFactory(); }

    Vorn::test::ScriptDouble scripts;
    Vorn::Device device { 1, 0x1234, 25, "Node" };
};

}
