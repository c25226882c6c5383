// Scene and static-route documents: values resolved against a live tree, read whole into
// a temporary and swapped in only when the whole document was read.
#include "framework/core/VornException.h"
#include "framework/xml/Ticpp.h"

#include "tests/framework/objects/Fixture.h"
#include "tests/framework/xml/SceneParserCall.h"
#include "tests/framework/xml/XmlFixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using Vorn::test::Tree;

namespace {

// The fixture tree (VD 1 "Main" > object 5 "Strip" {Gain 1, Mute 2, Meter 3} > object 7
// "EQ" {Freq 1}), plus VD 2 "Aux" with a state variable of its own, "Level" 4.
struct SceneDocumentTest : ::testing::Test {
    SceneDocumentTest()
    {
        Vorn::test::TestStructure auxClass;
        auxClass.svs = { { 4, "Level", FLOAT32, SVBase::IN_PRESET, 31 } };
        aux = new VD(2, 101, "Aux", auxClass);
        tree.node->addVD(aux);
        aux->init(ZynObjectSettings());
    }
    Scene& scene(unsigned short number) { return tree.device->getScenes().at(number); }
    ZynString text(unsigned short number, unsigned char vd, unsigned int object, unsigned short sv)
    {
        return scene(number).at(LocalSVAddress(vd, object, sv)).get<ZynString>();
    }
    void keepOldScene() { tree.device->getScenes()[99].name = "Old"; }

    Tree tree;
    VD* aux = nullptr;
};

TEST_F(SceneDocumentTest, ScenesReplaceTheDevicesScenes)
{
    keepOldScene();
    xmltest::parseScenes(R"(<Scenes Version="1">
  <Scene ID="3" Name="Show">
    <VirtualDeviceInstance ID="1">
      <ProcessingObjectInstance ID="5">
        <SvValue ID="1" Value="-6">ignored</SvValue>
        <SvValue Name="Mute">1</SvValue>
        <SvValue Name="Gain" Value="-3"/>
        <Other/>
      </ProcessingObjectInstance>
      <ProcessingObjectInstance ID="7"><SvValue Name="Freq"/></ProcessingObjectInstance>
      <ProcessingObjectInstance Name="Strip"><SvValue ID="3" Value="m"/></ProcessingObjectInstance>
    </VirtualDeviceInstance>
    <VirtualDeviceInstance Name="Aux"><SvValue Name="Level" Value="0.5"/></VirtualDeviceInstance>
  </Scene>
  <Comment/>
  <Scene ID="3" Name="Second of the same number"><VirtualDeviceInstance ID="2"><SvValue ID="4"/></VirtualDeviceInstance></Scene>
  <Scene ID="4" Name="Other"><VirtualDeviceInstance ID="2"><SvValue ID="4">7</SvValue></VirtualDeviceInstance></Scene>
</Scenes>)",
                        *tree.device);

    ASSERT_EQ(2u, tree.device->getScenes().size()); // the old scene is gone
    EXPECT_EQ(ZynString("Show"), scene(3).name);    // the first scene of a number stays
    EXPECT_EQ(3, scene(3).number);
    EXPECT_EQ(5u, scene(3).size());
    EXPECT_EQ(ZynString("m"), text(3, 1, 5, 3)); // object by name
    EXPECT_EQ(ZynString("-3"), text(3, 1, 5, 1)); // later value for the same SV; "Value" before text
    EXPECT_EQ(ZynString("1"), text(3, 1, 5, 2));
    EXPECT_EQ(ZynString(""), text(3, 1, 7, 1));   // neither "Value" nor text
    EXPECT_EQ(ZynString("0.5"), text(3, 2, 0, 4)); // a VD's own state variable: object id 0
    EXPECT_EQ(ZynString("7"), text(4, 2, 0, 4));
}

TEST_F(SceneDocumentTest, AFailingDocumentLeavesTheScenesAsTheyWere)
{
    const std::string good = R"(<Scene ID="1" Name="A"><VirtualDeviceInstance ID="2"><SvValue ID="4"/></VirtualDeviceInstance></Scene>)";
    struct Case {
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        { "", "" },                                                                   // no child element at all
        { good + R"(<Scene ID="2" Name="B"><VirtualDeviceInstance ID="9"><SvValue ID="4"/></VirtualDeviceInstance></Scene>)",
          "" },                                                                       // no VD 9
        { good + R"(<Scene ID="2" Name="B"><VirtualDeviceInstance ID="1"><ProcessingObjectInstance Name="Nope"><SvValue ID="1"/></ProcessingObjectInstance></VirtualDeviceInstance></Scene>)",
          "" },                                                                       // no such object
        { good + R"(<Scene ID="2" Name="B"><VirtualDeviceInstance ID="1"><ProcessingObjectInstance ID="5"><SvValue Name="gain"/></ProcessingObjectInstance></VirtualDeviceInstance></Scene>)",
          "" },                                                                       // names match exactly
        { good + R"(<Scene Name="B"><VirtualDeviceInstance ID="1"><SvValue ID="1"/></VirtualDeviceInstance></Scene>)", "ID" },
        { good + R"(<Scene ID="2" Name="B"><VirtualDeviceInstance ID="2"/></Scene>)", "" }, // a VD without children
    };
    for (const auto& c : cases) {
        keepOldScene();
        const std::string text = "<Scenes Version=\"1\">" + c.body + "</Scenes>";
        std::string message = "nothing thrown";
        try {
            xmltest::parseScenes(text, *tree.device);
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(std::string::npos, message.find(c.expected)) << message;
        ASSERT_EQ(1u, tree.device->getScenes().size()) << c.body;
        EXPECT_EQ(ZynString("Old"), scene(99).name);
    }
    EXPECT_EQ("XML parser error in : Scene xml version mismatch, provided: 2 expected: 1\n",
              xmltest::thrownText<VornException>(
                  [&] { xmltest::parseScenes("<Scenes Version=\"2\">" + good + "</Scenes>", *tree.device); }));
    EXPECT_EQ(1u, tree.device->getScenes().size());
}

TEST_F(SceneDocumentTest, StaticRoutesReplaceTheListOnlyWhenReadWhole)
{
    std::vector<ZynString> routes{ "10.0.0.1" };
    xmltest::parseStaticRoutes(R"(<StaticRoutes Version="1"><Route IP="192.168.1.0 255.255.255.0"/><Other IP="x"/><Route IP="10.1.2.3"/></StaticRoutes>)",
                              routes);
    EXPECT_EQ((std::vector<ZynString>{ "192.168.1.0 255.255.255.0", "10.1.2.3" }), routes);

    xmltest::parseStaticRoutes(R"(<StaticRoutes Version="1"><Other/></StaticRoutes>)", routes);
    EXPECT_TRUE(routes.empty());

    routes = { "10.0.0.1" };
    EXPECT_THROW(xmltest::parseStaticRoutes(R"(<StaticRoutes Version="1"><Route IP="1.2.3.4"/><Route/></StaticRoutes>)", routes),
                 ticpp::Exception);
    EXPECT_THROW(xmltest::parseStaticRoutes(R"(<StaticRoutes Version="1"/>)", routes), ticpp::Exception);
    EXPECT_EQ("XML parser error in : StaticRoutes xml version mismatch, provided: 0 expected: 1\n",
              xmltest::thrownText<VornException>(
                  [&] { xmltest::parseStaticRoutes(R"(<StaticRoutes Version="0"><Route IP="x"/></StaticRoutes>)", routes); }));
    EXPECT_EQ((std::vector<ZynString>{ "10.0.0.1" }), routes);
}

}
