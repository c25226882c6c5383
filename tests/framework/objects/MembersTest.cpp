#include "framework/objects/AttributeBase.h"
#include "framework/objects/TypedStream.h"
#include "framework/objects/ZynObjectFactory.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

std::string message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

}

TEST(QuickStringCompare, OrdersByLengthThenBytes)
{
    EXPECT_TRUE(quickStringCompare("Zzzz", "aaaaa"));
    EXPECT_FALSE(quickStringCompare("aaaaa", "Zzzz"));
    EXPECT_TRUE(quickStringCompare("Gain", "gain"));
    EXPECT_FALSE(quickStringCompare("Gain", "Gain"));
}

TEST(ObjectMembers, DuplicateStateVariablesAttributesAndAliases)
{
    Tree t;
    TestSV* sameIdAndName = new TestSV(t.strip, 1, FLOAT32);
    EXPECT_EQ(message([&] { t.strip->addSV(sameIdAndName, "Gain"); }), "SV already exists. SV id = 1");
    TestSV* sameName = new TestSV(t.strip, 9, FLOAT32);
    EXPECT_EQ(message([&] { t.strip->addSV(sameName, "Gain"); }), "SV already exists. SV name = Gain");
    EXPECT_EQ(message([&] { t.strip->addSVAlias(sameName, "Mute"); }), "SV already exists. SV name = Mute");
    t.strip->addSVAlias(sameName, "Level");
    EXPECT_EQ(t.strip->findSV("Level", Admin, true), 9);
    delete sameIdAndName;
    delete sameName;

    AttributeBase* attribute = makeAttribute(UWORD, 40, "Flags", ZynValue((unsigned short)0),
                                             ZynValue((unsigned short)9), ZynValue((unsigned short)1));
    EXPECT_EQ(message([&] { t.strip->addAttribute(attribute); }), "Duplicate attribute found. Attrib id = 40");
    delete attribute;
}

TEST(ObjectMembers, InitAddsStandardAttributesOnce)
{
    Tree t;
    ZynObjectFactory::getNameMap()["StripClass"] = 200;
    EXPECT_EQ(t.strip->findAttribute(t.strip->findAttribute("Instance_Name"))->getValueAsString(), "Strip");
    EXPECT_EQ(t.strip->findAttribute(static_cast<unsigned short>(2))->getZynDataType(), UWORD);
    t.strip->init(ZynObjectSettings()); // already initialised: nothing is added twice
    std::vector<unsigned short> ids;
    t.strip->getAttributeIds(ids, Admin);
    EXPECT_EQ(ids, (std::vector<unsigned short> { 0, 1, 2 }));
    ZynObjectFactory::getNameMap().erase("StripClass");

    TestStructure empty;
    ZynObject* fresh = new ZynObject(9, 4242, "Fresh", empty);
    t.main->addChildPO(fresh);
    ZynObjectSettings settings;
    settings.addAttributeValue("Instance_Name", ZynValue(ZynString("Renamed")));
    settings.addProperty("colour", ZynValue(3u));
    fresh->setInstanceProperty("colour", ZynValue(7u));
    fresh->init(settings);
    EXPECT_EQ(fresh->getTypeName(), "Unknown");
    EXPECT_EQ(fresh->findAttribute(static_cast<unsigned short>(1))->getValueAsString(), "Renamed");
    EXPECT_EQ(fresh->getProperty("colour", ZynValue(0u)), ZynValue(7u));
}

TEST(ObjectLookups, StateVariablesById)
{
    Tree t;
    t.strip->getSecurity().setUserPermissions(5, 0x1);
    EXPECT_EQ(message([&] { t.strip->findSV(1, user(5)); }), "SV not found. SV id = 1");
    EXPECT_EQ(message([&] { t.strip->findSV(99, user(5)); }), "SV not found. SV id = 99");
    EXPECT_FALSE(t.strip->hasSV(1, user(5)));
    t.strip->getSecurity().setSVUserPermissions(5, 1, 0x10000);
    EXPECT_TRUE(t.strip->hasSV(1, user(5)));
    EXPECT_FALSE(t.strip->hasSV(2, user(5)));
    std::vector<unsigned short> ids { 77 };
    t.strip->getSVIds(ids, user(5));
    EXPECT_EQ(ids, std::vector<unsigned short> { 1 });
    t.strip->getSensorSVIds(ids, Admin);
    EXPECT_EQ(ids, std::vector<unsigned short> { 3 });
}

TEST(ObjectLookups, NamesExactAndFolded)
{
    Tree t;
    TestSV* lower = new TestSV(t.strip, 20, FLOAT32);
    t.strip->addSV(lower, "gain");
    EXPECT_EQ(t.strip->findSV("GAIN", Admin, false), 1); // "Gain" sorts before "gain"
    EXPECT_EQ(t.strip->findSV("gain", Admin, true), 20);
    EXPECT_EQ(message([&] { t.strip->findSV("GAIN", Admin, true); }), "SV not found. SV name = GAIN");
    EXPECT_FALSE(t.strip->hasSV("GAIN", Admin, true));

    // A name the caller may not read is skipped; the next candidate counts.
    t.strip->getSecurity().setUserPermissions(5, 0x1);
    t.strip->getSecurity().setSVUserPermissions(5, 20, 0x10000);
    EXPECT_EQ(t.strip->findSV("GAIN", user(5), false), 20);

    EXPECT_EQ(t.main->findChildObject("strip", Admin, false), t.strip);
    EXPECT_EQ(message([&] { t.main->findAttribute(ZynString("Nope")); }), "Attribute not found. Attrib id = 0");
}

TEST(ObjectLookups, VirtualDeviceOwnNameAndIds)
{
    Tree t;
    VD* manager = t.node->getNodeManagerVD();
    EXPECT_FALSE(manager->hasProcessingObject("Node", Admin, true));
    EXPECT_TRUE(manager->hasProcessingObject("node", Admin, false));
    EXPECT_EQ(manager->findChildObject("Node", Admin, true), manager);
    std::vector<unsigned int> ids;
    t.main->getObjectIds(ids, Admin);
    EXPECT_EQ(ids, (std::vector<unsigned int> { 0, 5 }));
    EXPECT_EQ(t.main->findChildObject(7, Admin), t.eq); // any depth through the VD's table
}

TEST(ObjectLookups, NameLookupChecksTheChildsOwnPermission)
{
    Tree t;
    t.main->getSecurity().setUserPermissions(5, 0x1);
    t.strip->getSecurity().setUserPermissions(5, 0);
    EXPECT_FALSE(t.main->hasProcessingObject(5, user(5)));
    EXPECT_FALSE(t.main->hasProcessingObject("Strip", user(5), true));
    EXPECT_FALSE(t.main->hasProcessingObject("strip", user(5), false));
    EXPECT_THROW(t.main->findChildObject("Strip", user(5), true), BadObjectException);
    t.strip->getSecurity().setUserPermissions(5, 0x1);
    EXPECT_EQ(t.main->findChildObject("Strip", user(5), true), t.strip);
}

TEST(ObjectPermissions, AdministratorUsersAndOwnAddress)
{
    Tree t;
    ZynObject& o = *t.strip;
    o.getSecurity().setUserPermissions(1, 0);
    EXPECT_TRUE(o.checkPermissions(Admin, 0xFFFFFFFF));
    EXPECT_EQ(o.getSVPermissions(Admin, 1), 0xFFFFFFFFu);

    o.getSecurity().setUserPermissions(5, 0x10000 | 0xFF000000);
    EXPECT_TRUE(o.checkSVPermissions(user(5), 1, 0x10000));
    EXPECT_FALSE(o.checkSVPermissions(user(5), 1, 0x20000));
    EXPECT_EQ(o.getSVPermissions(user(5), 1), 0x10000u);
    o.getSecurity().setSVUserPermissions(5, 7, 0x20000);
    EXPECT_TRUE(o.checkSVPermissions(user(5), 7, 0x20000));

    EXPECT_FALSE(o.checkPermissions(user(300), 1));
    o.getSecurity().setSVUserPermissions(300, 2, 0x10000);
    EXPECT_TRUE(o.checkSVPermissions(user(300), 2, 0x10000));

    // The object's own address passes; an equal address that came from a peer does not.
    EXPECT_TRUE(o.checkPermissions(o.getMyAddress(), 0xFFFFFFFF));
    NetObjectAddress fromPeer = o.getMyAddress();
    fromPeer.session.userId = 0;
    EXPECT_TRUE(fromPeer.equals(o.getMyAddress()));
    EXPECT_FALSE(o.checkPermissions(fromPeer, 1));
}

TEST(ObjectTree, AddressesAndPaths)
{
    Tree t;
    EXPECT_EQ(t.eq->getMyAddress(), NetObjectAddress(0x1234, 1, 7));
    EXPECT_EQ(t.eq->getPath(), "\\\\Main\\Strip\\EQ");
    EXPECT_EQ(t.strip->getSVPath(1), "\\\\Main\\Strip\\SV\\Gain");
    EXPECT_EQ(t.strip->getAttributePath(1), "\\\\Main\\Strip\\AT\\Instance_Name");
    t.node->setNodeAddress(0x55);
    EXPECT_EQ(t.eq->getMyAddress().device, 0x55);
    TestStructure empty;
    ZynObject loose(3, 1, "Loose", empty);
    EXPECT_THROW(loose.getPath(), ParentPoNotSetException);
    EXPECT_THROW(loose.setObjectName("X"), ParentPoNotSetException);
    EXPECT_THROW(loose.setObjectId(4), ParentPoNotSetException);
}

TEST(ObjectTree, AddChildRefusesAChildWithAParentBeforeAnyTable)
{
    Tree t;
    EXPECT_THROW(t.main->addChildPO(t.eq), ParentPoAlreadySetException);
    EXPECT_EQ(t.main->getChildren().count(7), 0u);
    EXPECT_EQ(t.eq->getParentObject(), t.strip);

    TestStructure empty;
    ZynObject* clash = new ZynObject(5, 1, "Other", empty);
    EXPECT_EQ(message([&] { t.main->addChildPO(clash); }), "Object not found. Object id = 5");
    EXPECT_FALSE(clash->hasParent());
    delete clash;
}

TEST(ObjectTree, ReKeyingAndRenamingChildren)
{
    Tree t;
    TestStructure empty;
    ZynObject* other = new ZynObject(9, 1, "Other", empty);
    t.strip->addChildPO(other);
    EXPECT_EQ(message([&] { t.strip->changeObjectId(7, 9); }), "Object not found. Object id = 9");
    EXPECT_EQ(t.main->findChildObject(7, Admin), t.eq);

    t.eq->setObjectId(11);
    EXPECT_EQ(t.main->findChildObject(11, Admin), t.eq);
    EXPECT_THROW(t.main->findChildObject(7, Admin), BadObjectException);
    EXPECT_EQ(t.eq->getMyAddress().object, 11u); // the address follows the new id

    EXPECT_EQ(message([&] { t.strip->changeObjectName("EQ", "Other"); }), "Object not found. Object id = Other");
    t.eq->setObjectName("Tone");
    EXPECT_EQ(t.strip->findChildObject("Tone", Admin, true), t.eq);
    EXPECT_FALSE(t.strip->hasProcessingObject("EQ", Admin, true));
}

TEST(ObjectTree, RemovingAChildClearsItsWholeSubtreeFromTheVirtualDevice)
{
    Tree t;
    EXPECT_EQ(message([&] { t.main->removeChildPO(7); }), "Object not found. Object id = 7"); // a grandchild
    EXPECT_EQ(t.main->findChildObject(7, Admin), t.eq);
    t.main->removeChildPO(5);
    EXPECT_FALSE(t.main->hasProcessingObject(5, Admin));
    EXPECT_FALSE(t.main->hasProcessingObject(7, Admin));
    EXPECT_EQ(t.main->getObjectTable().size(), 1u);
    EXPECT_THROW(t.main->removeChildPO(0), BadObjectException);
}

TEST(ObjectTree, VariablesForScripts)
{
    Tree t;
    t.sv(t.strip, 1).setValueFromUnits(4.5, Admin, false);
    EXPECT_EQ(t.strip->getVariable("Gain").toDouble(), 4.5);
    EXPECT_EQ(t.strip->getVariable("Instance_Name").toString(), "Strip");
    EXPECT_EQ(t.strip->getVariable("Nothing").toString(), "Variable Not Found!");
    EXPECT_TRUE(t.strip->hasVariable("Gain"));
    EXPECT_FALSE(t.strip->hasVariable("gain"));
    EXPECT_EQ(t.eq->getParentContext(), t.strip);
    EXPECT_EQ(t.main->getParentContext(), nullptr);
}

TEST(ObjectPorts, PortsByNameAndTheirStateVariables)
{
    ZynObjectPort in("In", 1, nullptr);
    EXPECT_EQ(in.getDisplayName(), "In");
    in.addSV(1, 11);
    EXPECT_EQ(message([&] { in.addSV(2, 11); }), "SV already exists. SV id = 2");
    EXPECT_EQ(in.findSV(11), 1);
    EXPECT_EQ(message([&] { in.findSV(12); }), "SV not found. SV id = 12");

    Tree t;
    t.strip->addInput(in);
    t.strip->addInput(ZynObjectPort("In", 2, nullptr));
    EXPECT_EQ(t.strip->getInputIndex("In"), 0);
    EXPECT_EQ(message([&] { t.strip->getInputIndex("Side"); }), "Input port not found Side");
    EXPECT_EQ(message([&] { t.strip->getOutputIndex("Out"); }), "Output port not found Out");
}

TEST(ObjectProperties, InstanceBeatsClassInGetPropertyButNotInGetProperties)
{
    TestStructure s;
    s.properties["level"] = ZynValue(1u);
    ZynObject o(1, 1, "O", s);
    o.setInstanceProperty("level", ZynValue(2u));
    o.setInstanceProperty("extra", ZynValue(3u));
    EXPECT_EQ(o.getProperty("level", ZynValue(0u)), ZynValue(2u));
    std::map<ZynString, ZynValue> all;
    o.getProperties(all);
    EXPECT_EQ(all["level"], ZynValue(1u));
    EXPECT_EQ(all["extra"], ZynValue(3u));
}
