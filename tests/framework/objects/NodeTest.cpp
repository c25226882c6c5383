#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/Scene.h"
#include "framework/objects/ZynObjectFactory.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorn;
using namespace Vorn::test;

namespace {

std::vector<unsigned char> bytesOf(const Node& node)
{
    ZynMemoryStream stream;
    node.serialize(stream);
    return stream.getData();
}

class Block : public DeviceAbstractionInterface {
public:
    Block()
        : DeviceAbstractionInterface(22, "Block")
    {
        addParameterDefinition(new TestDAParameterDefinition(FLOAT32, 0x160001, "gain", DAParameterBase::IN_PORT, 1,
                                                             1, ZynValue(-100.0f), ZynValue(100.0f), ZynValue(0.0f)));
    }
};

}

TEST(Node, NodeManagerDefaults)
{
    installDoubles();
    RecordingDevice device;
    Node& node = *device.getNode();
    EXPECT_FALSE(node.hasVD(0, Admin));
    EXPECT_THROW(node.getNodeManagerVD(), BadVDException);
    std::vector<unsigned char> ids { 9 };
    node.getVDIds(ids, Admin);
    EXPECT_TRUE(ids.empty());

    ZynObjectSettings settings;
    settings.addAttributeValue(4, ZynValue(ZynString("2.0.2.0")));
    node.init(settings);
    VD* manager = node.getNodeManagerVD();
    EXPECT_EQ(manager->getName(), "Node");
    EXPECT_EQ(manager->getClassId(), 25);
    EXPECT_EQ(manager->findAttribute(ZynString("Software_Version")), 4);
    EXPECT_EQ(manager->findAttribute(static_cast<unsigned short>(4))->getValueAsString(), "2.0.2.0");
    EXPECT_EQ(manager->findAttribute(static_cast<unsigned short>(6))->getValueAsDouble(), 8);
    EXPECT_EQ(manager->findAttribute(static_cast<unsigned short>(3))->getValueAsZynValue(),
              ZynValue(ZynBlock::fromString("UNKNOWN_SERIAL_NUMBER")));
    EXPECT_EQ(manager->findAttribute(ZynString("User_Function_Permissions C")), 20);
    EXPECT_EQ(manager->findAttribute(static_cast<unsigned short>(23))->getValueAsDouble(), 0);
    // A second init finds VD 0 and its attributes already there.
    EXPECT_THROW(node.init(ZynObjectSettings()), DuplicateAttributeException);
}

TEST(Node, VirtualDeviceRegistry)
{
    Tree t;
    EXPECT_EQ(t.node->findVD("MAIN", Admin, false), t.main);
    EXPECT_THROW(t.node->findVD("MAIN", Admin, true), BadVDException);
    try {
        t.node->findVD("MAIN", Admin, true);
    } catch (const BadVDException& e) {
        EXPECT_STREQ(e.what(), "VD not found. VD name = MAIN");
    }
    TestStructure empty;
    VD* clash = new VD(1, 1, "Other", empty);
    EXPECT_THROW(t.node->addVD(clash), BadVDException);
    delete clash;
    EXPECT_EQ(t.node->findVD(1, Admin), t.main);

    // Hidden from a user without the read bit.
    t.main->getSecurity().setUserPermissions(5, 0);
    t.node->getNodeManagerVD()->getSecurity().setUserPermissions(5, 1);
    EXPECT_FALSE(t.node->hasVD(1, user(5)));
    EXPECT_THROW(t.node->findVD(1, user(5)), BadVDException);
    std::vector<unsigned char> ids;
    t.node->getVDIds(ids, user(5));
    EXPECT_EQ(ids, std::vector<unsigned char> { 0 });
    EXPECT_FALSE(t.node->poExists(LocalObjectAddress(1, 5), user(5)));
    EXPECT_THROW(t.node->findObject(LocalObjectAddress(1, 0), user(5)), BadVDException);

    EXPECT_TRUE(t.node->svExists(LocalSVAddress(1, 7, 1), Admin));
    EXPECT_FALSE(t.node->svExists(LocalSVAddress(1, 7, 2), Admin));
    EXPECT_TRUE(t.node->attributeExists(LocalAttributeAddress(1, 5, 1)));
    EXPECT_EQ(t.node->findSV(LocalSVAddress(1, 5, 2), Admin)->getName(), "Mute");
}

TEST(Node, RemovingAndRenamingVirtualDevicesKeepsTheNameMapInStep)
{
    Tree t;
    TestStructure empty;
    // A second VD named like the first takes the name entry; removing the first must not
    // drop the second's entry.
    VD* twin = new VD(2, 1, "Main", empty);
    t.node->addVD(twin);
    t.node->removeVD(1);
    EXPECT_EQ(t.node->findVD("Main", Admin, true), twin);
    EXPECT_FALSE(t.node->hasVD(1, Admin));
    EXPECT_THROW(t.node->removeVD(1), BadVDException);

    t.node->renameVD(2, "Second");
    EXPECT_EQ(t.node->findVD("Second", Admin, true), twin);
    EXPECT_FALSE(t.node->hasVD("Main", Admin, true));
    EXPECT_EQ(twin->getName(), "Second");
    t.node->removeVD(2);
    EXPECT_FALSE(t.node->hasVD("Second", Admin, false));
}

TEST(Node, ScenesStoreAndRecall)
{
    Tree t;
    t.sv(t.strip, 1).setValueFromUnits(3, Admin, false);
    Scene scene;
    scene[LocalSVAddress(1, 5, 1)] = ZynValue(0.0f);
    scene[LocalSVAddress(1, 7, 1)] = ZynValue(0.0f);
    t.node->storeScene(scene);
    EXPECT_EQ(scene[LocalSVAddress(1, 5, 1)], ZynValue(3.0f));

    Scene bad;
    bad[LocalSVAddress(1, 5, 1)] = ZynValue(8.0f);
    bad[LocalSVAddress(1, 5, 2)] = ZynValue((unsigned char)1);
    bad[LocalSVAddress(1, 5, 99)] = ZynValue(1.0f);
    t.node->enableValidation(false);
    EXPECT_THROW(t.node->recallScene(bad, Admin), BadSVException);
    EXPECT_EQ(t.sv(t.strip, 1).value, ZynValue(8.0f));
    EXPECT_EQ(t.sv(t.strip, 2).value, ZynValue((unsigned char)1));
    EXPECT_TRUE(t.strip->isValidationEnabled());

    Scene presets("All", 1);
    t.node->addToScene(presets);
    EXPECT_EQ(presets.size(), 3u); // Gain, Mute and Freq; the meter is not in presets
}

TEST(Node, TickEnableAndRelays)
{
    Tree t;
    struct Ticking : ZynObject {
        using ZynObject::ZynObject;
        void timerTick(unsigned int elapsed) override { ticks += elapsed; }
        unsigned int ticks = 0;
    };
    TestStructure empty;
    auto* ticking = new Ticking(40, 1, "Ticking", empty);
    t.eq->addChildPO(ticking);
    t.device->timerTick(50);
    EXPECT_EQ(ticking->ticks, 50u);

    t.node->enableSVs(false, true);
    EXPECT_FALSE(t.sv(t.eq, 1).isEnabled());
    t.node->enableSVs(true, false);
    EXPECT_FALSE(t.sv(t.eq, 1).isEnabled());
    EXPECT_TRUE(t.main->isValidationEnabled() == false);
}

TEST(ObjectTreeStream, BuiltAddressedWalkedStreamedAndReadBackEqual)
{
    Tree t;
    Block block;
    auto* da = new DeviceAbstraction(4, "Amp", block, nullptr);
    da->setParentPO(t.strip);
    t.strip->addDeviceAbstractionReference(4, "Amp", da, true);
    t.strip->bind(1, 4, 0x160001, "", false, false, DAParameterIndex(0, 0));
    t.strip->addInput(ZynObjectPort("In", 1, nullptr));
    t.strip->addOutput(ZynObjectPort("Out", 3, nullptr));
    t.main->addWire(Wire("Strip", ZynString("Out"), true, "Strip", ZynString("In"), false));
    t.strip->setInstanceProperty("colour", ZynValue(ZynString("red")));
    t.strip->getSecurity().setUserPermissions(5, 0x10001);
    TestSV* alias = static_cast<TestSV*>(t.strip->findSV(2, Admin));
    t.strip->addSVAlias(alias, "Silence");
    t.sv(t.strip, 1).setValueFromUnits(-6, Admin, true);
    t.sv(t.eq, 1).setValueFromUnits(440, Admin, false);
    t.node->getVenueTable().addLocalAction(3, *std::make_unique<LocalAction>(7, "", 1, LocalAction::PRESET));

    // Addressed and walked.
    EXPECT_EQ(t.device->getNode()->findSV(LocalSVAddress(1, 7, 1), Admin)->getValueAsUnits(Admin, false), 440);
    EXPECT_EQ(da->getParameterAsDouble(0x160001, DAParameterIndex(0, 0)), -6);
    WireMap wires;
    t.main->getInternalWiring(wires);
    EXPECT_EQ(wires.size(), 1u);

    std::vector<unsigned char> before = bytesOf(*t.node);

    // Read back into another device's node.
    RecordingDevice other;
    ZynMemoryStream stream;
    stream.write(before.data(), static_cast<unsigned int>(before.size()));
    other.getNode()->deserialize(stream);
    EXPECT_EQ(stream.getReadPosition(), stream.getSize());
    EXPECT_EQ(bytesOf(*other.getNode()), before);

    Node& node = *other.getNode();
    ZynObject* strip = node.findObject(LocalObjectAddress(1, 5), Admin);
    EXPECT_EQ(strip->getName(), "Strip");
    EXPECT_EQ(node.findObject(LocalObjectAddress(1, 7), Admin)->getPath(), "\\\\Main\\Strip\\EQ");
    EXPECT_EQ(node.findSV(LocalSVAddress(1, 7, 1), Admin)->getValueAsUnits(Admin, false), 440);
    EXPECT_EQ(strip->findSV("Silence", Admin, true), 2);
    EXPECT_EQ(strip->getProperty("colour", ZynValue()), ZynValue(ZynString("red")));
    EXPECT_TRUE(strip->checkSVPermissions(user(5), 1, 0x10000));
    EXPECT_EQ(node.getVenueTable().getLocalActions(3)->size(), 1u);
    EXPECT_EQ(node.getNodeManagerVD()->findAttribute(ZynString("Hop_Count")), 6);
    EXPECT_TRUE(strip->isInitialised());

    // The binding came back and still carries changes to the parameter.
    DeviceAbstraction* readDA = strip->findDeviceAbstraction(4);
    EXPECT_EQ(readDA->getParameterAsDouble(0x160001, DAParameterIndex(0, 0)), -6);
    node.findSV(LocalSVAddress(1, 5, 1), Admin)->setValueFromUnits(2, Admin, true);
    EXPECT_EQ(readDA->getParameterAsDouble(0x160001, DAParameterIndex(0, 0)), 2);
}

TEST(ObjectTreeStream, RefusesAVirtualDeviceWithAChildOfItsOwnId)
{
    // The stored virtual device "Main" says it is object 5, the id of its child "Strip".
    Tree t;
    ZynMemoryStream vdStream;
    t.main->serialize(vdStream);
    std::vector<unsigned char> vd = vdStream.getData();
    std::vector<unsigned char> node = bytesOf(*t.node);
    auto at = std::search(node.begin(), node.end(), vd.begin(), vd.end());
    ASSERT_NE(at, node.end());
    const size_t objectIdAt = 1 + 2; // VD id, class id
    ASSERT_EQ(at[objectIdAt + 3], 0);
    at[objectIdAt + 3] = 5;

    RecordingDevice other;
    ZynMemoryStream stream;
    stream.write(node.data(), static_cast<unsigned int>(node.size()));
    EXPECT_THROW(other.getNode()->deserialize(stream), BadObjectException);
}

TEST(ObjectTreeStream, OlderVersionsSkipLaterFields)
{
    Tree t;
    TestStructure empty;
    ZynObject* plain = new ZynObject(30, 1, "Plain", empty);
    t.main->addChildPO(plain);
    plain->setInstanceProperty("colour", ZynValue(1u));
    plain->addWire(Wire("", 0u, false, "", 0u, true));
    ZynMemoryStream written;
    plain->serialize(written);
    std::vector<unsigned char> bytes = written.getData();

    struct VersionedStream : ZynMemoryStream {
        unsigned int version = 12;
        unsigned int getProperty(unsigned int id) override
        {
            return id == PROPERTY_VERSION_ID ? version : ZynMemoryStream::getProperty(id);
        }
    };
    struct Case {
        unsigned int version;
        size_t properties;
        size_t wires;
    };
    for (const Case& c : std::vector<Case> { { 3, 0, 0 }, { 5, 1, 0 }, { 7, 1, 1 } }) {
        VersionedStream old;
        old.version = c.version;
        old.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
        std::unique_ptr<ZynObject> copy(new ZynObject(1));
        copy->setParentPO(t.main);
        copy->deserialize(old, *t.device);
        EXPECT_EQ(copy->getInstanceProperties().size(), c.properties) << c.version;
        EXPECT_EQ(copy->getWires().size(), c.wires) << c.version;
        EXPECT_LT(old.getReadPosition(), old.getSize()) << c.version;
        EXPECT_TRUE(copy->isInitialised());
    }
}

TEST(VenueTable, AddDeleteStreamAndValidate)
{
    VenueTable table;
    ZynMemoryStream empty;
    table.serialize(empty);
    EXPECT_EQ(empty.getData(), (std::vector<unsigned char> { 0, 0, 3 }));

    LocalAction a(7, "", 1, LocalAction::SCENE);
    LocalAction b(8, "", 1, LocalAction::SCENE);
    EXPECT_TRUE(table.addLocalAction(1, a));
    EXPECT_TRUE(table.addLocalAction(1, a));
    EXPECT_TRUE(table.addLocalAction(1, b));
    EXPECT_EQ(table.getLocalActions(1)->size(), 2u);
    EXPECT_EQ(table.getLocalActions(2), nullptr);
    LocalAction differs(7, "", 2, LocalAction::SCENE);
    EXPECT_FALSE(table.deleteLocalAction(1, differs));
    EXPECT_TRUE(table.deleteLocalAction(1, a));
    EXPECT_TRUE(table.deleteLocalAction(1, b));
    EXPECT_EQ(table.getLocalActions(1), nullptr);

    LocalAction odd(1, "", 0, static_cast<LocalAction::LOCAL_ACTION_TYPE>(9));
    table.addLocalAction(4, odd);
    EXPECT_FALSE(table.validate());
    ZynMemoryStream stream;
    table.serialize(stream);
    VenueTable back;
    back.deserialize(stream);
    EXPECT_EQ(back.getVenueRecallMap(), table.getVenueRecallMap());

    table.setRecallDataType(static_cast<ZynDataType>(5));
    EXPECT_THROW(table.validate(), VenueTableContentException);
    ZynMemoryStream refused;
    EXPECT_THROW(table.serialize(refused), VenueTableContentException);
    table.removeAll();
    EXPECT_TRUE(table.validate());
}

TEST(VenueTable, RefusesCountsBeyondSixteenBits)
{
    VenueTable table;
    LocalAction action(0, "", 0, LocalAction::SVS_ONLY);
    for (unsigned int id = 0; id < VenueTable::MAX_ENTRIES; ++id)
        table.addLocalAction(static_cast<unsigned short>(id), action);
    EXPECT_THROW(table.addLocalAction(0xFFFF, action), VornException);
    EXPECT_EQ(table.getVenueRecallMap().size(), VenueTable::MAX_ENTRIES);
    EXPECT_TRUE(table.addLocalAction(5, action)); // an existing id with an identical action is fine
}

TEST(Node, ReinitRebuildsMembersAndKeepsValuesChildrenAndNodeAttributes)
{
    Tree t;
    struct Capture : ObjectOutputHandler {
        void handleText(ObjectOutputType, unsigned int number, const std::string& text) override
        {
            lines.push_back(std::to_string(number) + ":" + text);
        }
        std::vector<std::string> lines;
    } capture;
    ObjectOutputHandler* previous = ObjectOutput::_handler;
    ObjectOutput::_handler = &capture;

    DeviceAbstractionFactory& factory = *t.device->getDeviceAbstractionFactory();
    DeviceAbstraction* da = factory.CreateDeviceAbstraction(65000, 2, "Src", nullptr, nullptr, {});
    da->setParentPO(t.strip);
    t.strip->addDeviceAbstractionReference(2, "Src", da, true);
    t.sv(t.strip, 1).setValueFromUnits(9, Admin, false);
    t.node->getNodeManagerVD()->setAttributeValueFromString(4, "2.0.2.0", Admin);
    t.node->reinit();
    ObjectOutput::_handler = previous;

    EXPECT_EQ(std::count(capture.lines.begin(), capture.lines.end(), "5:Deleting attribute\n"), 3);
    EXPECT_EQ(std::count(capture.lines.begin(), capture.lines.end(), "5:Deleting da\n"), 1);
    EXPECT_EQ(t.sv(t.strip, 1).value, ZynValue(9.0f));
    EXPECT_EQ(t.main->findChildObject(7, Admin), t.eq);
    EXPECT_TRUE(t.strip->hasDeviceAbstraction(ZynString("Src")));
    EXPECT_FALSE(t.strip->hasDeviceAbstraction(2u));
    EXPECT_EQ(t.node->getNodeManagerVD()->findAttribute(static_cast<unsigned short>(4))->getValueAsString(),
              "2.0.2.0");
}

TEST(Node, RenamingAVirtualDeviceItselfKeepsTheNameMapInStep)
{
    Tree t;
    t.main->setObjectName("Renamed");
    EXPECT_EQ(t.main->getName(), "Renamed");
    EXPECT_EQ(t.node->findVD("Renamed", Admin, true), t.main);
    EXPECT_FALSE(t.node->hasVD("Main", Admin, true));
    EXPECT_EQ(t.eq->getPath(), "\\\\Renamed\\Strip\\EQ");
}

TEST(Node, PasswordsAreNeitherReadBackNorSetByOrdinaryUsers)
{
    Tree t;
    VD* manager = t.node->getNodeManagerVD();
    manager->getSecurity().setUserPermissions(5, 0x3);
    ZynBlock secret = ZynBlock::fromString("hunter2");
    EXPECT_THROW(manager->setAttributeValueFromZynValue(17, ZynValue(secret), user(5)), SecurityException);
    manager->setAttributeValueFromZynValue(17, ZynValue(secret), Admin);
    EXPECT_EQ(manager->getVariable("Administrator_Password"), ZynValue(ZynBlock()));
    manager->setAttributeValueFromString(8, "Alice", user(5)); // an ordinary attribute
    EXPECT_EQ(manager->getVariable("User_Name_A"), ZynValue(ZynString("Alice")));
    // The stored form keeps the value.
    ZynObjectSettings stored;
    manager->getObjectSettings(stored);
    ZynValue kept;
    EXPECT_TRUE(stored.findAttributeValue(17, kept));
    EXPECT_EQ(kept, ZynValue(secret));
}
