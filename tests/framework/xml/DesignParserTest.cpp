// Design files: devices, virtual-device and object instances with their start values,
// permissions, device-abstraction properties and wires, the recall table, and the errors
// with their location lines.
#include "framework/xml/DesignParser.h"

#include "framework/config/Configuration.h"
#include "framework/config/RecallTable.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/xml/POParser.h"
#include "tests/framework/objects/Doubles.h"
#include "tests/framework/xml/RecordingBuilder.h"
#include "tests/framework/xml/XmlFixture.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

using namespace Vorn;

namespace {

struct DesignParserTest : ::testing::Test {
    DesignParserTest()
    {
        Vorn::test::installDoubles();
        VDFactory::addStructure(100, "MainVD", Vorn::test::TestStructure());
        ZynObjectFactory::addStructure(200, "Strip", Vorn::test::TestStructure());
    }
    ~DesignParserTest() override
    {
        VDFactory::removeStructure(100);
        ZynObjectFactory::removeStructure(200);
    }
    std::string error(const std::string& text)
    {
        std::string message = "nothing thrown";
        try {
            parser.vParseString(text, configurations);
        } catch (const std::exception& e) {
            message = e.what();
        }
        return message;
    }

    xmltest::RecordingBuilder builder;
    CPOParser poParser;
    CDesignParser parser{ poParser };
    std::list<Configuration> configurations;
};

const char* const mainDesign = R"(<?xml version="1.0"?>
<Design Version="1">
  <Device Name="Main" NodeAddress="5">
    <VirtualDeviceInstance ID="1" ClassName="MainVD" Name="Main">
      <SvValue Name="Level" Value="-3"/>
      <LongAttributeValue ID="4">9</LongAttributeValue>
      <Property Name="mode">fast</Property>
      <Param Name="Player"/>
      <User Name="guest">Rg<SV Name="Level">gs</SV><SV ID="2" Name="ByName">s</SV><SV ID="3">R</SV></User>
      <ProcessingObjectInstance ClassName="Strip" ID="5" Name="Strip">
        <SvValue ID="1">-6</SvValue>
        <DeviceAbstraction Name="EQ" ID="1" Type="103"><LongProperty Name="bands">4</LongProperty></DeviceAbstraction>
        <DeviceAbstraction Name="Gate"/>
        <Param Name="Gate">/dsp/gate</Param>
        <Wire SrcPort="ignored" DestPort="ignored"/>
        <User Name="guest"><SV ID="1">g</SV>RWgs</User>
        <ProcessingObjectInstance ClassID="201" ID="7" Name="EQ"/>
      </ProcessingObjectInstance>
      <ProcessingObjectInstance ClassID="201" ID="8" Name="Other"/>
      <Wire Src="Strip" SrcPort="Out" Dest="Other" DestPort="In"/>
      <Wire SrcPort="In 1" DestPort="Out 1"/>
    </VirtualDeviceInstance>
    <VirtualDeviceInstance ID="2" ClassID="999" ClassName="NotLookedUp" Name="Aux">
      <ProcessingObjectInstance ClassID="201" ID="5" Name="Same id, other VD"/>
    </VirtualDeviceInstance>
    <device Name="ignored"/>
  </Device>
  <RecallTable>
    <SceneRecalls><Recall ID="1"><Node ID="65537"/><Node ID="2"/></Recall><Recall ID="2"><Node ID="7"/></Recall></SceneRecalls>
  </RecallTable>
  <RecallTable>
    <MasterRecalls><Recall ID="3"><Node ID="4"/></Recall><Recall ID="3"><Node ID="5"/></Recall><Recall ID="4"/></MasterRecalls>
    <SnapshotRecalls><Recall ID="1"><Node ID="8"/><Other/></Recall></SnapshotRecalls>
    <PresetRecalls><Recall ID="9"><Node ID="9"/></Recall></PresetRecalls>
    <Unknown><Recall ID="1"><Node ID="1"/></Recall></Unknown>
  </RecallTable>
</Design>)";

TEST_F(DesignParserTest, TheEightDesignFilesLoadIntoConfigurationsInStartUpOrder)
{
    testsupport::TempRoot root;
    const std::string folder = "/mnt/nandfs/usr/xml/Config/";
    root.write(folder + "vantle_main.xml", mainDesign);
    for (int i = 0; i <= 6; ++i)
        root.write(folder + "vantle_config" + std::to_string(i) + ".xml",
                   "<Design Version=\"1\"><Device Name=\"Config" + std::to_string(i) + "\"/></Design>");

    std::vector<std::string> files{ folder + "vantle_main.xml" };
    for (int i = 1; i <= 6; ++i)
        files.push_back(folder + "vantle_config" + std::to_string(i) + ".xml");
    files.push_back(folder + "vantle_config0.xml");
    RecallTable recalls;
    parser.vParseFile(files[0], configurations, recalls);
    for (std::size_t i = 1; i < files.size(); ++i)
        parser.vParseFile(files[i], configurations);

    ASSERT_EQ(8u, configurations.size());
    std::vector<ZynString> names;
    for (const auto& c : configurations)
        names.push_back(c.deviceName);
    EXPECT_EQ((std::vector<ZynString>{ "Main", "Config1", "Config2", "Config3", "Config4", "Config5", "Config6",
                                       "Config0" }),
              names);
    EXPECT_EQ(0, configurations.back().nodeAddress);
    EXPECT_TRUE(configurations.back().vds.empty());

    const Configuration& main = configurations.front();
    EXPECT_EQ(5, main.nodeAddress);
    EXPECT_TRUE(main.createObjects);
    ASSERT_EQ(2u, main.vds.size());
    const ConfigVDInstance& vd = main.vds.front();
    EXPECT_EQ(1, vd.vdId);
    EXPECT_EQ(100, vd.classId);
    EXPECT_EQ(0u, vd.objectId);
    EXPECT_EQ(ZynString(), vd.description);
    EXPECT_EQ(ZynValue(ZynString("-3")), vd.settings.getSVValues().at(ZynValueKey(ZynString("Level"))));
    EXPECT_EQ(ZynValue(9), vd.settings.getAttributeValues().at(ZynValueKey(4u)));
    EXPECT_EQ(ZynValue(ZynString("fast")), vd.settings.getProperties().at("mode"));
    EXPECT_EQ(ZynValue(ZynString("")), vd.settings.getDAProperties("Player").at("path"));
    EXPECT_EQ(999, main.vds.back().classId); // "ClassID" wins; the name is not looked up

    // Permissions: letters anywhere in the leading text, per-SV masks by name, else id.
    const ObjectSecurityUserInstance& guest = vd.settings.getUserPermissions().at("guest");
    EXPECT_EQ(0x10001u, guest.objectMask);
    EXPECT_EQ(0x30000u, guest.svMasks.at(ZynValueKey(ZynString("Level"))));
    EXPECT_EQ(0x20000u, guest.svMasks.at(ZynValueKey(ZynString("ByName"))));
    EXPECT_EQ(0x1u, guest.svMasks.at(ZynValueKey(3u)));

    // Objects: nested records hang under their parent; ids repeat only across VDs.
    ASSERT_EQ(2u, vd.children.size());
    const ConfigObjectInstance& strip = vd.children.front();
    EXPECT_EQ(5u, strip.objectId);
    EXPECT_EQ(200, strip.classId);
    EXPECT_EQ(ZynString("@ LINE : 10"), strip.description);
    EXPECT_TRUE(strip.wires.empty());
    ASSERT_EQ(1u, strip.children.size());
    EXPECT_EQ(ZynString("EQ"), strip.children.front().name);
    EXPECT_EQ(ZynValue(ZynString("-6")), strip.settings.getSVValues().at(ZynValueKey(1u)));
    EXPECT_EQ(ZynValue(4), strip.settings.getDAProperties("EQ").at("bands"));
    EXPECT_EQ(ZynValue(ZynString("/dsp/gate")), strip.settings.getDAProperties("Gate").at("path")); // "Param" wins
    EXPECT_EQ(0u, strip.settings.getUserPermissions().at("guest").objectMask); // text after a child
    EXPECT_EQ(1u, main.vds.back().children.size());

    ASSERT_EQ(2u, vd.wires.size());
    const Wire& toChild = vd.wires[0];
    EXPECT_EQ(ZynString("Strip"), toChild.getStartObject());
    EXPECT_TRUE(toChild.isStartOutput());
    EXPECT_EQ(ZynString("Other"), toChild.getEndObject());
    EXPECT_FALSE(toChild.isEndOutput());
    const Wire& through = vd.wires[1];
    EXPECT_EQ(ZynString(), through.getStartObject());
    EXPECT_FALSE(through.isStartOutput());
    EXPECT_EQ(ZynString("Out 1"), through.getEndPort());
    EXPECT_TRUE(through.isEndOutput());

    // The second recall table cleared the first one.
    std::vector<unsigned short> nodes;
    recalls.getNodesForScene(1, nodes);
    EXPECT_TRUE(nodes.empty());
    recalls.getNodesForVenuePreset(3, nodes);
    EXPECT_EQ((std::vector<unsigned short>{ 5 }), nodes);
    EXPECT_EQ(0u, recalls.getVenuePresets().count(4));
    recalls.getNodesForSnapshot(1, nodes);
    EXPECT_EQ((std::vector<unsigned short>{ 8 }), nodes);
    recalls.getNodesForDevicePreset(9, nodes);
    EXPECT_EQ((std::vector<unsigned short>{ 9 }), nodes);

    RecallTable first;
    parser.vParseRecallTable(xmltest::Doc(R"(<RecallTable><SceneRecalls><Recall ID="1"><Node ID="65537"/><Node ID="2"/></Recall></SceneRecalls></RecallTable>)")
                                 .root(),
                             first);
    first.getNodesForScene(1, nodes);
    EXPECT_EQ((std::vector<unsigned short>{ 1, 2 }), nodes); // low 16 bits of the node id
}

TEST_F(DesignParserTest, ErrorsCarryTheirTextsAndLocationLines)
{
    EXPECT_EQ("XML parser error in : Design xml version mismatch, provided: 2 expected: 1\n",
              error(R"(<Design Version="2"><Device Name="D"/></Design>)"));
    EXPECT_TRUE(configurations.empty());

    testsupport::TempRoot root;
    root.write("/mnt/nandfs/usr/xml/Config/v.xml", R"(<Design Version="2"/>)");
    EXPECT_EQ("XML parser error in /mnt/nandfs/usr/xml/Config/v.xml: Design xml version mismatch, provided: 2 expected: 1\n",
              xmltest::thrownText<VornException>(
                  [&] { parser.vParseFile("/mnt/nandfs/usr/xml/Config/v.xml", configurations); }));

    struct Case {
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        // VD id 259 is VD 3 (low 8 bits).
        { "<VirtualDeviceInstance ID=\"3\" ClassID=\"1\" Name=\"A\"/>\n<VirtualDeviceInstance ID=\"259\" ClassID=\"1\" Name=\"B\"/>",
          "VD: 3 already in use\n" },
        { "<VirtualDeviceInstance ID=\"1\" ClassID=\"1\" Name=\"A\">\n<ProcessingObjectInstance ClassID=\"2\" ID=\"7\" Name=\"X\">"
          "<ProcessingObjectInstance ClassID=\"2\" ID=\"8\" Name=\"Y\"/></ProcessingObjectInstance>\n"
          "<ProcessingObjectInstance ClassID=\"2\" ID=\"8\" Name=\"Z\"/></VirtualDeviceInstance>",
          "PO VD: 1 ID: 8 already in use\n\n@ LINE : 3" },
        { "<VirtualDeviceInstance ID=\"1\" ClassID=\"1\" Name=\"A\">\n<ProcessingObjectInstance ClassID=\"2\" ID=\"7\" Name=\"X\">\n"
          "<ProcessingObjectInstance ClassID=\"2\" ID=\"7\" Name=\"Y\"/></ProcessingObjectInstance></VirtualDeviceInstance>",
          "PO VD: 1 ID: 7 already in use\n\n@ LINE : 3\n@ LINE : 2" },
        { "\n<VirtualDeviceInstance ID=\"1\" ClassID=\"1\"/>", "Name" },
        { "\n<VirtualDeviceInstance ID=\"1\" ClassID=\"1\" Name=\"A\"><Wire SrcPort=\"x\"/></VirtualDeviceInstance>",
          "DestPort" },
        { "\n<VirtualDeviceInstance ID=\"1\" ClassID=\"1\" Name=\"A\"><User Name=\"u\"><SV/></User></VirtualDeviceInstance>",
          "ID" },
        { "<VirtualDeviceInstance ID=\"1\" ClassID=\"1\" Name=\"A\">\n<ProcessingObjectInstance ClassID=\"2\" ID=\"1\" Name=\"X\">"
          "<WordSVV Name=\"G\">abc</WordSVV></ProcessingObjectInstance></VirtualDeviceInstance>",
          "abc" },
    };
    for (const auto& c : cases) {
        configurations.clear();
        const std::string message = error("<Design Version=\"1\"><Device Name=\"D\">" + c.body + "</Device></Design>");
        EXPECT_NE(std::string::npos, message.find(c.expected)) << c.body << "\n -> " << message;
        ASSERT_EQ(1u, configurations.size()); // the failing device stays, filled up to the failure
    }
    // The XML library's errors at the VD level carry its line.
    configurations.clear();
    EXPECT_NE(std::string::npos,
              error("<Design Version=\"1\"><Device Name=\"D\">\n<VirtualDeviceInstance ID=\"1\" ClassID=\"1\"/></Device></Design>")
                  .find("\n@ LINE : 2"));

    // An unknown class name passes with the factory's own exception.
    configurations.clear();
    EXPECT_THROW(parser.vParseString(R"(<Design Version="1"><Device Name="D"><VirtualDeviceInstance ID="1" ClassName="Nope" Name="A"/></Device></Design>)",
                                     configurations),
                 BadProcessingObjectTypeException);
}

TEST_F(DesignParserTest, ObjectStringAppendsOneInstance)
{
    ConfigObjectInstance parent;
    parser.vParseObjectString(R"(<ProcessingObjectInstance ClassID="201" ID="3" Name="Solo"><SvValue Name="Gain" Value="1"/></ProcessingObjectInstance>)",
                              parent);
    ASSERT_EQ(1u, parent.children.size());
    EXPECT_EQ(ZynString("Solo"), parent.children.front().name);
    EXPECT_THROW(parser.vParseObjectString("<Other/>", parent), ticpp::Exception);
    EXPECT_EQ(1u, parent.children.size());
}

}
