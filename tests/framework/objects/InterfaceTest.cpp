#include "framework/objects/AttributeBase.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/ZynInterface.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

class CountingAssertion : public ZynInterfaceDebugAssertion {
public:
    void doCheck() override { ++checks; }
    int checks = 0;
};

struct Facade : Tree {
    Facade()
        : facade(*device, &assertion)
    {
        // User 5 sees Main and Strip and may read, not set, the state variables of Strip.
        main->getSecurity().setUserPermissions(5, 0x1);
        strip->getSecurity().setUserPermissions(5, 0x1 | 0x10000);
        node->getNodeManagerVD()->getSecurity().setUserPermissions(5, 0x1 | 0x2);
    }
    CountingAssertion assertion;
    ZynInterface facade;
};

}

TEST(Facade, HookRunsOncePerOperationAndTwiceForSome)
{
    Facade f;
    f.facade.getPOName(LocalObjectAddress(1, 5), Admin);
    EXPECT_EQ(f.assertion.checks, 1);
    f.facade.getNodeAddress();
    f.facade.poExists(LocalObjectAddress(1, 0), "Strip", Admin);
    f.facade.svExists(LocalObjectAddress(1, 5), "Gain", Admin);
    f.facade.attributeExists(LocalAttributeAddress(1, 5, 1), Admin);
    EXPECT_EQ(f.assertion.checks, 9);
    ZynInterface plain(*f.device, nullptr);
    EXPECT_EQ(plain.getNodeAddress(), 0x1234);
}

TEST(Facade, ObjectsAndAddresses)
{
    Facade f;
    ZynInterface& z = f.facade;
    EXPECT_EQ(z.getObjectClassId((1u << 24) | 5), 200);
    EXPECT_EQ(z.getObjectClassId(1u << 24), 100);
    EXPECT_EQ(z.getVDClassId(0), 25);
    EXPECT_EQ(z.getVDId("Main", user(5)), 1);
    EXPECT_FALSE(z.vdExists("main", user(5)));

    // EQ is hidden from user 5: its class is still answered, its name is not.
    EXPECT_EQ(z.getPOObjectClassId(LocalObjectAddress(1, 7), user(5)), 201);
    EXPECT_THROW(z.getPOName(LocalObjectAddress(1, 7), user(5)), BadObjectException);
    EXPECT_FALSE(z.poExists(LocalObjectAddress(1, 7), user(5)));
    EXPECT_TRUE(z.poExists(LocalObjectAddress(1, 0), "Strip", user(5)));
    EXPECT_FALSE(z.poExists(LocalObjectAddress(1, 5), "EQ", user(5)));

    LocalObjectAddress child = z.getPOChildObjectAddress(LocalObjectAddress(1, 5), "EQ", Admin);
    EXPECT_EQ(child, LocalObjectAddress(1, 7));
    std::vector<unsigned int> ids { 99 };
    z.getPOObjectIds(LocalObjectAddress(1, 0), ids, user(5));
    EXPECT_EQ(ids, (std::vector<unsigned int> { 0, 5 }));

    EXPECT_FALSE(z.svExists(LocalObjectAddress(1, 42), "Gain", Admin));
    EXPECT_THROW(z.getSVAddress(LocalObjectAddress(1, 42), "Gain", Admin), BadObjectException);
    EXPECT_EQ(z.getSVAddress(LocalObjectAddress(1, 5), "Mute", user(5)), LocalSVAddress(1, 5, 2));
    std::vector<unsigned short> svIds { 9 };
    z.getPOSensorSVIds(LocalObjectAddress(1, 5), svIds, user(5));
    EXPECT_EQ(svIds, std::vector<unsigned short> { 3 });
}

TEST(Facade, StateVariableReadsAndSetsUnderPermissions)
{
    Facade f;
    ZynInterface& z = f.facade;
    LocalSVAddress gain(1, 5, 1);
    EXPECT_EQ(z.getSVName(gain, user(5)), "Gain");
    EXPECT_THROW(z.getSVValueAsZynValue(LocalSVAddress(1, 7, 1), user(5)), BadObjectException);
    f.eq->getSecurity().setUserPermissions(5, 0x1);
    EXPECT_THROW(z.getSVValueAsZynValue(LocalSVAddress(1, 7, 1), user(5)), BadSVException);

    size_t reports = f.device->svChanges.size();
    EXPECT_THROW(z.setSVValueFromUnits(gain, 4, user(5)), SecurityException);
    EXPECT_EQ(f.sv(f.strip, 1).value.toDouble(), 0);
    EXPECT_EQ(f.device->svChanges.size(), reports);
    z.setSVValueFromUnits(gain, 4, Admin);
    EXPECT_EQ(z.getSVValueAsUnits(gain, user(5)), 4);
    z.bumpSVFromSteps(gain, 2, Admin);
    EXPECT_EQ(z.getSVValueAsZynValue(gain, user(5)), ZynValue(6.0f));

    // Enabling and attribute writes need the set permission.
    EXPECT_THROW(z.setSVEnabled(gain, false, user(5)), SecurityException);
    EXPECT_TRUE(z.isSVEnabled(gain, user(5)));
    ZynValue max(50.0f);
    EXPECT_THROW(z.setSVAttributeFromZynValue(gain, "Max", max, user(5)), SecurityException);
    f.strip->getSecurity().setSVUserPermissions(5, 1, 0x20000);
    z.setSVEnabled(gain, false, user(5));
    EXPECT_FALSE(z.isSVEnabled(gain, user(5)));
    z.setSVAttributeFromZynValue(gain, "Max", max, user(5));
    EXPECT_EQ(z.getSVAttributeAsZynValue(gain, 3, user(5)), max);
    EXPECT_THROW(z.getSVAttributeAsZynValue(gain, "max", user(5)), BadAttributeException);

    // A disabled state variable with validation on ignores the set.
    z.enableValidation(true);
    z.setSVValueFromZynValue(gain, ZynValue(1.0f), Admin);
    EXPECT_EQ(f.sv(f.strip, 1).value, ZynValue(6.0f));
    z.enableValidation(false);
    z.setSVValueFromZynValue(gain, ZynValue(1.0f), Admin);
    EXPECT_EQ(f.sv(f.strip, 1).value, ZynValue(1.0f));
}

TEST(Facade, Locks)
{
    Facade f;
    ZynInterface& z = f.facade;
    LocalSVAddress mute(1, 5, 2);
    EXPECT_FALSE(z.canSVBeLocked(mute, user(5)));
    EXPECT_TRUE(z.canSVBeLocked(mute, Admin));
    Recorder locker(1, 2);
    locker.locks = true;
    z.addPOCallback(LocalObjectAddress(1, 5), &locker, Admin);
    EXPECT_TRUE(z.isSVLocked(mute, Admin));
    EXPECT_FALSE(z.canSVBeLocked(mute, Admin));
    z.removePOCallback(LocalObjectAddress(1, 5), &locker, Admin);
    EXPECT_FALSE(z.isSVLocked(mute, Admin));
}

TEST(Facade, AttributesAndTheNodeManagerSecrets)
{
    Facade f;
    ZynInterface& z = f.facade;
    LocalAttributeAddress password(0, 0, 12);
    LocalAttributeAddress userName(0, 0, 8);
    EXPECT_TRUE(z.attributeExists(LocalObjectAddress(0, 0), "User_Password_A", user(5)));
    EXPECT_EQ(z.getAttributeAddress(LocalObjectAddress(0, 0), "Administrator_Password", user(5)),
              LocalAttributeAddress(0, 0, 17));

    ZynBlock secret = ZynBlock::fromString("hunter2");
    EXPECT_THROW(z.setAttributeValueFromZynValue(password, ZynValue(secret), user(5)), SecurityException);
    z.setAttributeValueFromZynValue(password, ZynValue(secret), Admin);
    EXPECT_EQ(f.node->getNodeManagerVD()->findAttribute(static_cast<unsigned short>(12))->getValueAsZynValue(),
              ZynValue(secret)); // stored as given
    EXPECT_EQ(z.getAttributeValueAsZynValue(password, Admin), ZynValue(ZynBlock()));
    EXPECT_EQ(z.getAttributeValueAsString(password, user(5)), "");
    EXPECT_EQ(z.getAttributeName(password, user(5)), "User_Password_A");

    z.setAttributeValueFromString(userName, "Alice", user(5));
    EXPECT_EQ(z.getAttributeValueAsString(userName, user(5)), "Alice");
    f.node->getNodeManagerVD()->getSecurity().setUserPermissions(5, 0x1);
    EXPECT_THROW(z.setAttributeValueFromString(userName, "Eve", user(5)), SecurityException);
}

TEST(Facade, VenueTableAndDeviceAbstractions)
{
    Facade f;
    ZynInterface& z = f.facade;
    z.storeVenueTableLocalAction(1, "evening", 1, LocalAction::PRESET);
    EXPECT_EQ(z.getVenueTable().getRecallDataType(), STRING);
    z.storeVenueTableLocalAction(2, 7, 1, LocalAction::SCENE);
    EXPECT_EQ(z.getVenueTable().getRecallDataType(), UWORD);
    EXPECT_EQ(z.getVenueTable().getLocalActions(1), nullptr);
    z.storeVenueTableLocalAction(2, 8, 1, LocalAction::SCENE);
    z.storeVenueTableLocalAction(2, 8, 1, LocalAction::SCENE);
    EXPECT_EQ(z.getVenueTable().getLocalActions(2)->size(), 2u);

    auto* da = f.device->getDeviceAbstractionFactory()->CreateDeviceAbstraction(65001, 3, "Out", nullptr,
                                                                                  nullptr, {});
    da->setParentPO(f.strip);
    f.strip->addDeviceAbstractionReference(3, "Out", da, true);
    LocalDeviceAbstractionAddress address = z.getDAAddress(LocalObjectAddress(1, 5), "Out", user(5));
    EXPECT_EQ(address.daId, 3u);
    EXPECT_EQ(z.getDAName(address, user(5)), "Out");
    std::vector<unsigned int> ids { 1 };
    z.getDAParameterIds(address, ids, user(5));
    EXPECT_EQ(ids, (std::vector<unsigned int> { 1, 0xFDE90001, 0xFDE90002, PARAMETER_LOCK_DEPTH }));
    EXPECT_EQ(z.getDAParameterName(address, 0xFDE90002, user(5)), "p_from");
    EXPECT_EQ(z.getDAParameterDimensions(address, 0xFDE90002, user(5)), DAParameterIndex(1, 1));
    EXPECT_EQ(z.getDAParameterValueAsZynValue(address, PARAMETER_LOCK_DEPTH, {}, user(5)), ZynValue(0u));
    std::vector<unsigned int> daIds;
    z.getPODeviceAbstractionIds(LocalObjectAddress(1, 5), daIds);
    EXPECT_EQ(daIds, std::vector<unsigned int> { 3 });
    EXPECT_THROW(z.getDAName(LocalDeviceAbstractionAddress(1, 5, 9), Admin), BadDeviceAbstractionException);
}
