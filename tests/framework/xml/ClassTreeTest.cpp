// Class files read with the real class-tree builder: the classes land in the factories as
// definition trees and expand into live objects inside a small device tree.
#include "framework/definitions/TypedDefinitions.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/scripting/ScriptedProcessingObjectFactory.h"
#include "framework/structure/ObjectMembers.h"
#include "framework/structure/ZynObjectStructure.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "tests/framework/xml/FlashImage.h"
#include "tests/framework/xml/LiveUnit.h"
#include "tests/framework/xml/XmlFixture.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

using namespace Vorn;
using xmltest::startsWith;
using xmltest::thrownText;

namespace {

const char* const childClass = R"(<?xml version="1.0"?>
<ProcessingObject Version="1" ClassID="300" ClassName="Child">
  <Input Name="Sub In" Type="Audio"/>
</ProcessingObject>)";

struct ClassTreeTest : ::testing::Test {
    ClassTreeTest()
    {
        main = new VD(1, 100, "Main", ZynObjectStructure());
        unit.node().addVD(main);
        main->init(ZynObjectSettings());
    }
    ~ClassTreeTest() override
    {
        for (unsigned short id : { 300, 400 })
            ZynObjectFactory::removeStructure(id);
        VDFactory::removeStructure(100);
    }

    // Reads the class files of the test flash image as the device manager does at start-up:
    // the device-abstraction class files first, then the class files, each folder in name
    // order.
    void loadClassFiles()
    {
        xmltest::copyFlashImage();
        for (const std::string& path : listClassFiles("/mnt/nandfs/usr/xml/DA"))
            unit.interfaces().addInterface(DAParser().pParseDefinitionFile(path));
        CPOParser parser;
        CPOClassInfo info;
        for (const std::string& path : listClassFiles("/mnt/nandfs/usr/xml/PO"))
            parser.vParseDefinitionFile(info, path);
    }

    xmltest::BuiltInLaws laws;
    testsupport::TempRoot root;
    xmltest::LiveUnit unit;
    VD* main = nullptr;
};

}

TEST_F(ClassTreeTest, ClassFilesBecomeRegisteredTreesThatExpandIntoLiveObjects)
{
    loadClassFiles();
    ASSERT_EQ(400, ZynObjectFactory::getClassID("Strip"));
    ASSERT_EQ(100, VDFactory::getClassID("MainVD"));
    auto* registered = dynamic_cast<ZynObjectStructure*>(ZynObjectFactory::getStructuresMap().at(400));
    ASSERT_NE(nullptr, registered);
    EXPECT_EQ(ZynString("IN FILE : /mnt/nandfs/usr/xml/PO/b_strip.xml"), registered->getDebugInfo());
    EXPECT_EQ(ZynString("Strip"), registered->getProperty("Label", ZynValue()).get<ZynString>());
    auto* vdClass = dynamic_cast<ZynObjectStructure*>(VDFactory::getStructuresMap().at(100));
    ASSERT_NE(nullptr, vdClass);
    ASSERT_EQ(3u, vdClass->getChildrenMap().size());
    EXPECT_EQ(MT_DA, vdClass->getChildrenMap()[0]->getMemberType());

    // A block the object shares with its virtual device.
    auto* master = new DeviceAbstraction(4, "Master", *unit.interfaces().getInterface("Block"), nullptr);
    main->addDeviceAbstractionReference(4, "Master", master, true);

    ZynObject* object = ZynObjectFactory::createProcessingObject(20, 400, "Strip2", true);
    main->addChildPO(object);
    object->init(ZynObjectSettings());

    EXPECT_EQ(ZynValue(ZynString("Strip")), object->getProperty("Label", ZynValue()));
    EXPECT_EQ(ZynValue(ZynString("Desk")), object->getProperty("Owner", ZynValue()));
    EXPECT_EQ(ZynString("Channels"), object->findAttribute(40)->getName());
    // State variables per channel, numbered and named by the group; the hidden one is absent.
    EXPECT_EQ(1, object->findSV(ZynString("Chan_1_Gain"), Admin, true));
    EXPECT_EQ(11, object->findSV(ZynString("Chan_2_Vol"), Admin, true));
    EXPECT_EQ(12, object->findSV(ZynString("Chan_2_Mode"), Admin, true));
    EXPECT_FALSE(object->hasSV(ZynString("Hidden"), Admin, true));
    auto& gain = dynamic_cast<SV<float>&>(*object->findSV(11, Admin));
    EXPECT_EQ(50.0f, gain.getMax()) << "set by the attribute value";
    EXPECT_EQ((std::vector<ZynString> { "Off", "On" }), object->findSV(12, Admin)->getEnums());
    // Each gain drives its own channel's block, in the group's column.
    gain.setValueFromUnits(5, Admin, true);
    EXPECT_EQ(
        ZynValue(5.0f), object->findDeviceAbstraction(19)->getParameterAsZynValue(0x160001, DAParameterIndex(1, 0)));
    // Parameter presets, fixed (clamped to the parameter's range) and scripted, in the
    // group's columns.
    for (unsigned int channel : { 0u, 1u }) {
        DeviceAbstraction* level = object->findDeviceAbstraction(3 + 16 * channel);
        EXPECT_EQ(ZynValue(10.0f), level->getParameterAsZynValue(0x160004, DAParameterIndex(channel, 0)));
        EXPECT_EQ(ZynValue(0.25f), level->getParameterAsZynValue(0x160004, DAParameterIndex(channel + 1, 0)));
    }
    // One block per channel, numbered by the group, with the definition's properties over
    // the interface's.
    EXPECT_EQ(3u, object->findDeviceAbstractionId("Chan_1_Level"));
    EXPECT_EQ(19u, object->findDeviceAbstractionId("Chan_2_Level"));
    EXPECT_EQ(ZynValue(4), object->findDeviceAbstraction(19)->getProperty("bands", ZynValue()));
    EXPECT_EQ(master, object->findDeviceAbstraction(8));
    // Ports in expansion order; the one under a false condition is absent.
    EXPECT_EQ(0, object->getInputIndex("Chan_1_In"));
    EXPECT_EQ(1, object->getInputIndex("Chan_2_In"));
    ASSERT_EQ(1u, object->getOutputs().size());
    EXPECT_EQ(PORT_ANY, object->getOutput("Out").getSupportedTypes());
    // The child object of the class named by its class name.
    ZynObject* child = object->findChildObject(21, Admin);
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(300, child->getClassId());
    EXPECT_EQ(0, child->getInputIndex("Sub In"));
    // The layout joins into wires.
    WireMap wires;
    EXPECT_NO_THROW(object->getInternalWiring(wires));
    EXPECT_FALSE(wires.empty());
}

// A product class structure kept in some other form than a definition tree.
struct NotATree : ZynObjectStructureBase {
    ZynObjectStructureBase* cloneStructure() const override { return new NotATree(); }
    void init(ZynObject*, DeviceAbstractionFactory*, const LocalObjectAddress&, const ZynObjectSettings&,
        std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>&) override
    {
    }
    unsigned short findSV(const ZynString&) const override { return 0; }
    bool hasSV(const ZynString&) const override { return false; }
    void generateSVName(unsigned short, ZynString&) const override { }
    ZynValue getProperty(const ZynString&, const ZynValue& defaultValue) const override { return defaultValue; }
    void getProperties(std::map<ZynString, ZynValue>& out) const override { out.clear(); }
    void serializeStructure(ZynStream&) const override { }
    void deserializeStructure(ZynStream&, ZynObject*) override { }
    void serializeSV(ZynStream&, SVBase&) const override { }
    SVBase* deserializeSV(ZynStream&) override { return nullptr; }
    void serializeAttribute(ZynStream&, const AttributeBase&) const override { }
    AttributeBase* deserializeAttribute(ZynStream&) override { return nullptr; }
    DefinitionBase* getDefinition(unsigned int) const override { return nullptr; }
    ZynObject* getParentObject() const override { return nullptr; }
};

TEST_F(ClassTreeTest, ClassStructureOfAProductClassRegisteredInCode)
{
    struct ProductStructure : ZynObjectStructure { };
    struct Creator : ZynObjectFactory {
        Creator()
            : ZynObjectFactory(false)
        {
        }
        ZynObject* create(unsigned int id, unsigned short classId, const ZynString& name,
            const ZynObjectStructureBase& structure) override
        {
            return new ZynObject(id, classId, name, structure);
        }
        ZynObject* create(unsigned short classId) override { return new ZynObject(classId); }
        ZynObjectStructureBase* createStructure() override
        {
            if (plain)
                return new NotATree();
            return new ProductStructure();
        }
        bool plain = false;
    } creator;
    ZynObjectFactory::getCreatorsMap()[300] = &creator;

    StructureTreeBuilder builder;
    std::unique_ptr<StructureMember> structure(builder.createClassStructure(300));
    EXPECT_NE(nullptr, dynamic_cast<ProductStructure*>(structure.get()));
    structure.reset(builder.createClassStructure(301));
    const StructureMember& made = *structure;
    EXPECT_EQ(typeid(ZynObjectStructure), typeid(made));

    // A class structure that cannot hold a definition tree fails the class file.
    creator.plain = true;
    CPOParser parser;
    CPOClassInfo info;
    const std::string text = thrownText<VornException>([&] { parser.vParseDefinitionData(info, childClass); });
    EXPECT_TRUE(startsWith(text, "The class structure of class 300 is not a definition tree")) << text;
    EXPECT_EQ(0u, ZynObjectFactory::getStructuresMap().count(300));
    ZynObjectFactory::getCreatorsMap().erase(300);
}

TEST_F(ClassTreeTest, ClassScriptsGoToTheScriptedObjectFactory)
{
    testing::internal::CaptureStdout();
    ScriptManager::getScriptManager()->startup();
    testing::internal::GetCapturedStdout();
    ScriptedProcessingObjectFactory* scripted = ScriptedProcessingObjectFactory::getDefaultFactory();

    CPOParser parser;
    CPOClassInfo info;
    parser.vParseDefinitionData(info,
        "<ProcessingObject Version=\"1\" ClassID=\"300\" ClassName=\"Scripted\">"
        "<OnSvChangeScript>function(object, sv) end</OnSvChangeScript>"
        "</ProcessingObject>");
    EXPECT_EQ(scripted, ZynObjectFactory::getCreatorsMap().at(300));
    EXPECT_NE(nullptr, scripted->getScript(300));
    scripted->removeScript(300);
    ZynObjectFactory::getCreatorsMap().erase(300);

    // A class without scripts leaves its creator alone.
    CPOClassInfo next;
    parser.vParseDefinitionData(next, childClass);
    EXPECT_EQ(0u, ZynObjectFactory::getCreatorsMap().count(300));
}

TEST_F(ClassTreeTest, MembersFromOutsideTheTreeAreRefused)
{
    struct Foreign : StructureMember {
        int getMemberType() const override { return MEMBER_NONE; }
        ZynValue getProperty(const ZynString&, const ZynValue& defaultValue) const override { return defaultValue; }
        void getProperties(std::map<ZynString, ZynValue>& out) const override { out.clear(); }
    };
    StructureTreeBuilder builder;
    ZynObjectStructure structure;
    Foreign foreign;
    std::unique_ptr<StructureMember> entry(builder.createEnum("x", false));
    // The refused child stays with the caller.
    EXPECT_THROW(builder.addMember(structure, &foreign), VornException);
    EXPECT_THROW(builder.addMember(foreign, entry.get()), VornException);
    EXPECT_TRUE(structure.getChildrenMap().empty());
    EXPECT_THROW(builder.setCondition(foreign, "1"), VornException);
    EXPECT_THROW(builder.setGroupSpace(structure, " "), VornException);
}
