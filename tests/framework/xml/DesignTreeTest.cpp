// The test flash image read as at start-up with the real class-tree builder: class files,
// then the eight design files into configurations that activate into a live node; and the
// same design carried through the binary design form.
#include "framework/config/Configuration.h"
#include "framework/config/RecallTable.h"
#include "framework/definitions/TypedDefinitions.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/structure/ZynObjectStructure.h"
#include "framework/xml/DAParser.h"
#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/SVParser.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "framework/xml/XmlDeserialiser.h"
#include "tests/framework/xml/FlashImage.h"
#include "tests/framework/xml/LiveUnit.h"
#include "tests/framework/xml/XmlFixture.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

using namespace Vorn;

namespace {

struct DesignTreeTest : ::testing::Test {
    DesignTreeTest() { xmltest::copyFlashImage(); }
    ~DesignTreeTest() override
    {
        for (unsigned short id : { 300, 400, 500 })
            ZynObjectFactory::removeStructure(id);
        VDFactory::removeStructure(100);
    }

    // Start-up: device-abstraction class files into the factory, class files into the
    // class factories, then the eight design files into the list of configurations.
    void load(DeviceAbstractionFactory& factory)
    {
        for (const std::string& path : listClassFiles("/mnt/nandfs/usr/xml/DA"))
            factory.addInterface(DAParser().pParseDefinitionFile(path));
        CPOParser poParser;
        CPOClassInfo info;
        for (const std::string& path : listClassFiles("/mnt/nandfs/usr/xml/PO"))
            poParser.vParseDefinitionFile(info, path);
        CDesignParser designParser(poParser);
        for (const std::string& path : xmltest::designFiles())
            designParser.vParseFile(path, configurations);
    }

    xmltest::BuiltInLaws laws;
    testsupport::TempRoot root;
    std::list<Configuration> configurations;
};

std::vector<unsigned char> bytes(const ZynObjectStructureBase& structure)
{
    ZynMemoryStream stream;
    structure.serializeStructure(stream);
    return stream.getData();
}

// The stream form of a structure once read back as a loader reads it, which numbers its
// definitions (the numbers are part of the form).
std::vector<unsigned char> numberedBytes(const ZynObjectStructureBase& structure)
{
    ZynMemoryStream stream;
    structure.serializeStructure(stream);
    ZynObjectStructure numbered;
    numbered.deserializeStructure(stream, nullptr);
    return bytes(numbered);
}

}

TEST_F(DesignTreeTest, EightDesignFilesLoadIntoConfigurationsThatActivate)
{
    xmltest::LiveUnit unit;
    load(unit.interfaces());

    std::vector<std::string> names;
    for (const Configuration& configuration : configurations)
        names.push_back(std::string(configuration.deviceName) + "@" + std::to_string(configuration.nodeAddress));
    EXPECT_EQ((std::vector<std::string> { "Vantle@5", "Config 1@1", "Config 2@2", "Config 3@3", "Config 4@4",
                  "Config 5@5", "Config 6@6", "Factory@0" }),
        names);
    // The class defined inline in the last file was registered on the way.
    EXPECT_EQ(500, ZynObjectFactory::getClassID("Inline"));

    Configuration& main = configurations.front();
    ASSERT_EQ(1u, main.vds.size());
    const ConfigVDInstance& vd = main.vds.front();
    EXPECT_EQ(100, vd.classId);
    ASSERT_EQ(2u, vd.children.size());
    EXPECT_EQ(400, vd.children.front().classId);
    EXPECT_EQ(ZynString("@ LINE : 6"), vd.children.front().description);
    ASSERT_EQ(1u, vd.children.front().children.size());
    EXPECT_EQ(300, vd.children.front().children.front().classId);
    EXPECT_EQ((std::vector<Wire> { Wire("Strip 1", "Out", true, "Strip 2", "Chan_1_In", false),
                  Wire("Strip 2", "Out", true, "", "Main Out", true) }),
        vd.wires);

    main.activate(unit.node());
    VD* live = unit.node().findVD(1, Admin);
    ASSERT_NE(nullptr, live);
    EXPECT_EQ(ZynString("Main"), live->getName());
    EXPECT_EQ(2u, live->getWires().size());
    ZynObject* strip1 = live->findChildObject(20, Admin);
    ZynObject* strip2 = live->findChildObject(40, Admin);
    ASSERT_NE(nullptr, strip1);
    ASSERT_NE(nullptr, strip2);
    // The instance's block properties over the class's, over the interface's.
    EXPECT_EQ(ZynValue(8), strip1->findDeviceAbstraction("Chan_1_Level")->getProperty("bands", ZynValue()));
    EXPECT_EQ(ZynValue(4), strip1->findDeviceAbstraction("Chan_2_Level")->getProperty("bands", ZynValue()));
    EXPECT_EQ(ZynValue(4), strip2->findDeviceAbstraction("Chan_1_Level")->getProperty("bands", ZynValue()));
    // Start values by name and by id, and an attribute's start value.
    EXPECT_EQ(ZynValue(-6.0f), strip1->findSV(11, Admin)->getValueAsZynValue(Admin, false));
    EXPECT_EQ(ZynValue(static_cast<unsigned char>(1)), strip1->findSV(2, Admin)->getValueAsZynValue(Admin, false));
    EXPECT_EQ(ZynValue(3), strip1->findAttribute(40)->getValueAsZynValue());
    EXPECT_EQ(ZynValue(0.0f), strip2->findSV(11, Admin)->getValueAsZynValue(Admin, false));
    // Both strips share the virtual device's block.
    DeviceAbstraction* master = live->findDeviceAbstraction("Master");
    ASSERT_NE(nullptr, master);
    EXPECT_EQ(master, strip1->findDeviceAbstraction(8));
    EXPECT_EQ(master, strip2->findDeviceAbstraction(8));
    // The class's own child object, which takes the next free id, and the design's extra one.
    EXPECT_EQ(ZynString("Sub"), strip1->findChildObject(21, Admin)->getName());
    EXPECT_EQ(300, strip1->findChildObject(30, Admin)->getClassId());
    EXPECT_EQ(2u, strip1->getChildren().size());

    // The configuration with the inline class activates on another unit.
    xmltest::LiveUnit factoryUnit;
    factoryUnit.interfaces().addInterface(DAParser().pParseDefinitionFile("/mnt/nandfs/usr/xml/DA/block.xml"));
    configurations.back().activate(factoryUnit.node());
    ZynObject* trim = factoryUnit.node().findVD(1, Admin)->findChildObject(40, Admin);
    EXPECT_EQ(2u, trim->findDeviceAbstractionId("Trim"));
    EXPECT_EQ(0, trim->getOutputIndex("Trim Out"));
}

TEST_F(DesignTreeTest, DesignCarriedThroughTheBinaryDesignForm)
{
    xmltest::LiveUnit unit;
    DeviceAbstractionFactory interfaces;
    load(interfaces);

    // Image: interfaces, virtual-device classes, processing-object classes, configurations.
    ZynMemoryStream image;
    image << 1u;
    interfaces.getInterface("Block")->serialize(image);
    image << 1u << static_cast<unsigned short>(100) << ZynString("MainVD");
    VDFactory::getStructuresMap().at(100)->serializeStructure(image);
    image << 3u;
    std::map<unsigned short, std::vector<unsigned char>> written;
    for (unsigned short id : { 300, 400, 500 }) {
        const ZynObjectStructureBase& structure = *ZynObjectFactory::getStructuresMap().at(id);
        written[id] = numberedBytes(structure);
        const char* name = id == 300 ? "Child" : id == 400 ? "Strip" : "Inline";
        image << id << ZynString(name);
        structure.serializeStructure(image);
    }
    image << static_cast<unsigned int>(configurations.size());
    for (const Configuration& configuration : configurations)
        configuration.serialize(image);
    const std::vector<unsigned char> data = image.getData();

    for (unsigned short id : { 300, 400, 500 })
        ZynObjectFactory::removeStructure(id);
    VDFactory::removeStructure(100);

    std::list<Configuration> loaded;
    ASSERT_TRUE(XmlDeserialiser::loadXmlFromMemory(
        data.data(), static_cast<unsigned int>(data.size()), unit.interfaces(), loaded));
    EXPECT_EQ(configurations, loaded);
    for (unsigned short id : { 300, 400, 500 }) {
        ASSERT_NE(nullptr, dynamic_cast<ZynObjectStructure*>(ZynObjectFactory::getStructuresMap().at(id)));
        EXPECT_EQ(written[id], bytes(*ZynObjectFactory::getStructuresMap().at(id))) << id;
    }
    EXPECT_EQ(400, ZynObjectFactory::getClassID("Strip"));

    // What came through the image builds the same live node.
    loaded.front().activate(unit.node());
    ZynObject* strip1 = unit.node().findVD(1, Admin)->findChildObject(20, Admin);
    EXPECT_EQ(19u, strip1->findDeviceAbstractionId("Chan_2_Level"));
    EXPECT_EQ(ZynValue(8), strip1->findDeviceAbstraction("Chan_1_Level")->getProperty("bands", ZynValue()));
    EXPECT_EQ(ZynValue(-6.0f), strip1->findSV(11, Admin)->getValueAsZynValue(Admin, false));

    // An image cut inside its last configuration registers nothing and appends nothing.
    for (unsigned short id : { 300, 400, 500 })
        ZynObjectFactory::removeStructure(id);
    std::list<Configuration> none;
    EXPECT_THROW(XmlDeserialiser::loadXmlFromMemory(
                     data.data(), static_cast<unsigned int>(data.size() - 3), unit.interfaces(), none),
        ZynStreamReadException);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(0u, ZynObjectFactory::getStructuresMap().count(400));
}

// State-variable definitions written in a design instance go into the instance's own
// class structure; an unknown law falls back to "PERCENT" (0 to 100), and the element's
// text becomes the start value under the definition's name.
TEST(InstanceDefinitionTest, DefinitionsOfAnInstanceGoIntoItsOwnStructure)
{
    xmltest::BuiltInLaws laws;
    xmltest::LiveUnit unit;
    xmltest::Doc doc(R"(<ProcessingObjectInstance>
  <SvValue Name="Before" Value="1"/>
  <Float32StateVariable ClassName="FLOAT32" ID="1" Name="Gain" Min="0" Max="10" Default="1">1.5</Float32StateVariable>
  <StateVariable ClassName="NoSuchLaw" ID="2" Name="Pan" Min="3" Max="4" Default="9"/>
  <StateVariable ClassID="4242" ID="3" Name="Other" Default="9"> x </StateVariable>
</ProcessingObjectInstance>)");
    ZynObjectSettings settings;
    CSVParser::vParseStateVariableValues(doc.root(), settings);

    const auto& members = dynamic_cast<ZynObjectStructure&>(settings.getStructure()).getChildrenMap();
    ASSERT_EQ(3u, members.size());
    auto* gain = dynamic_cast<SVDefinition<float>*>(members[0]);
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(10.0f, gain->getMax());
    for (std::size_t i : { 1u, 2u }) {
        auto* fallback = dynamic_cast<SVDefinition<ZynPercent>*>(members[i]);
        ASSERT_NE(nullptr, fallback) << i;
        EXPECT_EQ(1514, fallback->getClassId());
        EXPECT_EQ(0.0, fallback->getMin().value);
        EXPECT_EQ(100.0, fallback->getMax().value);
    }
    const auto& values = settings.getSVValues();
    EXPECT_EQ(ZynValue(ZynString("1.5")), values.at(ZynValueKey(ZynString("Gain"))));
    EXPECT_EQ(ZynValue(ZynString("x")), values.at(ZynValueKey(ZynString("Other"))));
    EXPECT_EQ(0u, values.count(ZynValueKey(ZynString("Pan"))));
    EXPECT_EQ(3u, values.size());

    // A law without a value parser still fails, with the element's line.
    xmltest::Doc units("<I>\n<StateVariable ClassName=\"UNITS\" ID=\"4\" Name=\"U\" Default=\"0\"/></I>");
    EXPECT_EQ("Unsupported SV data type\n@ LINE : 2", xmltest::thrownText<VornException>([&] {
        CSVParser::vParseStateVariableValues(units.root(), settings);
    }));
}
