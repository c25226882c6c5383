// A program that links the framework's layers and calls Vorn::startup() and nothing else:
// every layer's service is there.
#include "framework/config/Security.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/core/ZynDataType.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/objects/ZynObjectStructureBase.h"
#include "framework/scripting/ScriptManager.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

using namespace Vorn;

namespace {

struct Started {
    Started()
    {
        testing::internal::CaptureStdout();
        Vorn::startup();
        testing::internal::GetCapturedStdout();
    }
    testsupport::TempRoot root;
};

}

TEST(FrameworkStartup, TheNodeBuildsItsManagerFromTheDefaultStructure)
{
    Started started;
    Device device(1, 7, 25, "Node");
    device.getNode()->init(ZynObjectSettings());
    VD* manager = device.getNode()->getNodeManagerVD();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getClassId(), 25);
    std::unique_ptr<ZynObjectStructureBase> structure(ZynObjectFactory::createStructure(300));
    EXPECT_NE(structure, nullptr);
}

TEST(FrameworkStartup, ControlLawsAndScriptsAreReady)
{
    Started started;
    EXPECT_TRUE(ControlLawFactory::hasControlLaw(1507));
    EXPECT_EQ(ScriptManager::getScriptManager()->evaluate("band(6, 3)", 0.0), 2.0);
}

TEST(FrameworkStartup, DevicesWithoutAManagerShareTheDefaultOne)
{
    Started started;
    Device first(1, 7, 25, "Node");
    Device second(2, 8, 25, "Other");
    ASSERT_NE(first.getSecurityManager(), nullptr);
    EXPECT_EQ(first.getSecurityManager(), second.getSecurityManager());
    EXPECT_EQ(first.getSecurityManager(), &SecurityManager::getDefault());

    SecurityManager own;
    first.setSecurityManager(&own);
    EXPECT_EQ(first.getSecurityManager(), &own);
    EXPECT_EQ(second.getSecurityManager(), &SecurityManager::getDefault());
}

TEST(FrameworkStartup, AGrantByUserNameReachesTheDevicesOwnManager)
{
    Started started;
    Device device(1, 7, 25, "Node");
    SecurityManager own;
    device.setSecurityManager(&own);
    User guest;
    guest.name = "guest";
    unsigned short guestId = own.addUser(guest);
    device.getNode()->init(ZynObjectSettings());
    VD* manager = device.getNode()->getNodeManagerVD();

    std::map<ZynString, ObjectSecurityUserInstance> table;
    table["guest"].objectMask = 0x5;
    table["nobody"].objectMask = 0xFFFFFFFF;
    manager->addInstancePermissions(table);
    EXPECT_EQ(manager->getSecurity().getUserPermissions(guestId, 0xFFFFFFFF), 0x5u);
    EXPECT_EQ(manager->getSecurity().getUserMasks().size(), static_cast<std::size_t>(guestId) + 1)
        << "the unknown name grants nothing";
}
