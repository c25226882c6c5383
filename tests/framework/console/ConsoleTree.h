#pragma once
// A small live unit for the console tests, read from class files with the real class-tree
// builder: device "Node" (id 1) with virtual device "Main" holding "Strip" (object 20: state
// variables of several control laws, a sensor, attributes and a block "Level" with parameters
// of four shapes) and inside it "EQ" (object 21); and a second device "Remote" (id 2) with
// virtual device "Far".
#include "framework/config/Security.h"
#include "framework/objects/Device.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynInterface.h"
#include "framework/objects/ZynObject.h"
#include "tests/framework/xml/LiveUnit.h"
#include "tests/support/TempRoot.h"

namespace consoletest {

struct ConsoleTree {
    ConsoleTree();
    ~ConsoleTree();

    Vorn::ZynInterface& iface() { return *unit.device.getZynInterface(); }
    // Adds the user "op" (password "secret"), who may see "Main" and "Strip" and read the
    // state variables of "Strip"; returns its id.
    unsigned short addReader(Vorn::SecurityManager& security);
    Vorn::ZynInterface& remoteIface() { return *remote.getZynInterface(); }

    xmltest::BuiltInLaws laws;
    testsupport::TempRoot root;
    xmltest::LiveUnit unit;
    Vorn::Device remote { 2, 0x2222, 26, "Remote" };
    Vorn::VD* main = nullptr;
    Vorn::ZynObject* strip = nullptr;
    Vorn::ZynObject* eq = nullptr;
};

}
