// Class files: the root, the body dispatch, ports, child objects, "SetVariable" entries,
// groups, conditional parts and layouts.
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/xml/POParser.h"
#include "tests/framework/xml/RecordingBuilder.h"
#include "tests/framework/xml/XmlFixture.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

using namespace Vorn;
using xmltest::Doc;
using xmltest::Node;
using xmltest::startsWith;
using xmltest::thrownText;

namespace {

class POParserTest : public ::testing::Test {
protected:
    void SetUp() override { ControlLawFactory::startup(); }
    void TearDown() override
    {
        ControlLawFactory::shutdown();
        ZynObjectFactory::getNameMap().clear();
    }

    void body(const std::string& xml)
    {
        Doc doc("<Class>" + xml + "</Class>");
        parser.vParseData(doc.root(), member);
    }
    std::string failure(const std::string& xml)
    {
        Doc doc("<Class>" + xml + "</Class>");
        return thrownText<VornException>([&] { parser.vParseData(doc.root(), member); });
    }
    // The text of whatever the body throws, framework or XML library exception; empty when
    // nothing is thrown.
    std::string anyFailure(const std::string& xml)
    {
        Doc doc("<Class>" + xml + "</Class>");
        try {
            parser.vParseData(doc.root(), member);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    std::string tree() const { return xmltest::dumpChildren(member); }
    std::string classFailure(const std::string& xml)
    {
        return thrownText<VornException>([&] { parser.vParseDefinitionData(info, xml); });
    }

    xmltest::RecordingBuilder builder;
    CPOParser parser;
    CPOClassInfo info;
    Node member{"Class"};
};

const char* const poClass = "<?xml version=\"1.0\"?>\n"
                            "<ProcessingObject Version=\"1\" ClassID=\"%ID%\" ClassName=\"%NAME%\">\n"
                            "%BODY%"
                            "</ProcessingObject>\n";

std::string classText(const std::string& id, const std::string& name, const std::string& body = "",
                      const char* pattern = poClass)
{
    std::string text(pattern);
    text.replace(text.find("%ID%"), 4, id);
    text.replace(text.find("%NAME%"), 6, name);
    text.replace(text.find("%BODY%"), 6, body);
    return text;
}

}

TEST_F(POParserTest, ClassFileBuildsRegistersAndHandsOverScripts)
{
    parser.vParseDefinitionData(info, classText("300", "Mixer",
                                                "  <OnSvChangeScript>  onChange(sv)  </OnSvChangeScript>\n"
                                                "  <Property Name=\"Label\">Mix</Property>\n"
                                                "  <SetVariable Variable=\"DAID\">100</SetVariable>\n"));
    ASSERT_EQ(1u, builder.registrations.size());
    EXPECT_FALSE(builder.registrations[0].virtualDevice);
    EXPECT_EQ(300, builder.registrations[0].classId);
    EXPECT_EQ("Mixer", builder.registrations[0].name);
    EXPECT_EQ("Structure(300) IN FILE :  {Label=String:Mix}\n  ExpandInfo(1,100)\n", builder.registrations[0].tree);
    EXPECT_EQ((std::vector<std::string>{"300::onChange(sv)"}), builder.scripts);
    EXPECT_EQ(300, info.classId);
    EXPECT_EQ("Mixer", std::string(info.className));
    EXPECT_EQ("Mix", std::string(info.properties.at("Label").get<ZynString>()));

    // A class without a script after one with a script hands over empty texts.
    parser.vParseDefinitionData(info, classText("301", "Plain"));
    EXPECT_EQ("301::", builder.scripts.back());
    EXPECT_TRUE(info.properties.empty());
}

TEST_F(POParserTest, ClassIdsPerKind)
{
    parser.vParseDefinitionData(info, classText("5", "A"));
    EXPECT_EQ("PO xml class ID already used: B also used by A\n@ LINE : 2", classFailure(classText("5", "B")));
    // A virtual-device class may share the id; the first top-level ProcessingObject wins.
    parser.vParseDefinitionData(info, "<VirtualDevice Version=\"1\" ClassID=\"5\" ClassName=\"V\"/>");
    EXPECT_EQ("VD xml class ID already used: W also used by V\n@ LINE : 1",
              classFailure("<VirtualDevice Version=\"1\" ClassID=\"5\" ClassName=\"W\"/>"));
    parser.vParseDefinitionData(info, "<VirtualDevice Version=\"1\" ClassID=\"6\" ClassName=\"X\"/>\n"
                                      "<ProcessingObject Version=\"1\" ClassID=\"6\" ClassName=\"Y\"/>");
    ASSERT_EQ(3u, builder.registrations.size());
    EXPECT_TRUE(builder.registrations[1].virtualDevice);
    EXPECT_FALSE(builder.registrations[2].virtualDevice);
    EXPECT_EQ("Y", builder.registrations[2].name);

    // A class whose body fails keeps its id taken and is not registered.
    const std::string text = classFailure(classText("7", "Broken", "<Input Name=\"in\" Type=\"audio\"/>\n"));
    EXPECT_EQ("Unknown port type: audio\n@ LINE : 3\n@ LINE : 2\n@ LINE : 2", text);
    EXPECT_EQ(3u, builder.registrations.size());
    EXPECT_EQ("PO xml class ID already used: Again also used by Broken\n@ LINE : 2",
              classFailure(classText("7", "Again")));
}

TEST_F(POParserTest, RootErrors)
{
    EXPECT_EQ("PO xml version mismatch, provided: 2 expected: 1\n\n@ LINE : 1",
              classFailure("<ProcessingObject Version=\"2\" ClassID=\"1\" ClassName=\"A\"/>"));
    EXPECT_EQ("PO xml version mismatch, provided: 0 expected: 1\n\n@ LINE : 1",
              classFailure("<VirtualDevice Version=\"0\" ClassID=\"1\" ClassName=\"A\"/>"));
    EXPECT_TRUE(startsWith(classFailure("<ProcessingObject ClassID=\"1\" ClassName=\"A\"/>"),
                           "Attribute 'Version' does not exist"));
    EXPECT_TRUE(startsWith(classFailure("<Other/>"), "Element 'VirtualDevice' does not exist"));
    EXPECT_THROW(parser.vParseDefinitionData(info, "<ProcessingObject"), VornException);
    // 65536 passes the 32-bit read, is recorded, then fails the 16-bit read.
    const std::string text = classFailure(classText("65536", "Big"));
    EXPECT_TRUE(startsWith(text, "Could not convert \"65536\" to target type")) << text;
    EXPECT_EQ(1u, info.poClassIds.count(65536));
    EXPECT_TRUE(builder.registrations.empty());
    EXPECT_TRUE(startsWith(classFailure(classText("1", "S", "<OnSvChangeScript/>")),
                           "Text does not exists in the current element"));

    Doc other("<Design/>");
    ticpp::Document document;
    EXPECT_EQ("Unknown object type: Design\n@ LINE : 1",
              thrownText<VornException>([&] { parser.vParsePODefinition(info, other.root(), document); }));
}

TEST_F(POParserTest, FileFormAddsThePath)
{
    testsupport::TempRoot root;
    const std::string path = "/mnt/nandfs/usr/xml/PO/Bad.xml";
    root.write(path, "<?xml version=\"1.0\"?>\n<ProcessingObject Version=\"2\" ClassID=\"1\" ClassName=\"A\"/>\n");
    EXPECT_EQ("PO xml version mismatch, provided: 2 expected: 1\n\n@ LINE : 2\nIN FILE : " + path,
              thrownText<VornException>([&] { parser.vParseDefinitionFile(info, path); }));

    const std::string good = "/mnt/nandfs/usr/xml/PO/Good.xml";
    root.write(good, classText("2", "Good"));
    parser.vParseDefinitionFile(info, good);
    ASSERT_EQ(1u, builder.registrations.size());
    EXPECT_EQ("Structure(2) IN FILE : " + good + "\n", builder.registrations[0].tree);

    // Load errors carry no path.
    const std::string missing = thrownText<VornException>(
        [&] { parser.vParseDefinitionFile(info, "/mnt/nandfs/usr/xml/PO/None.xml"); });
    EXPECT_EQ(std::string::npos, missing.find("IN FILE : ")) << missing;
}

TEST_F(POParserTest, BodyDispatchPortsAndChildren)
{
    ZynObjectFactory::getNameMap()[ZynString("Child")] = 77;
    body("\n<Inputs Name=\"x\" Type=\"bad\"/>\n"
         "<Input Name=\"in\" Type=\"Audio\" Condition=\"c\">\n"
         "  <Property Name=\"P\">p</Property>\n"
         "  <ByteStateVariable ClassName=\"BYTE\" ID=\"1\" Name=\"b\" Default=\"0\"/>\n"
         "</Input>\n"
         "<Output Name=\"out\" Type=\"Any\"/><Output Name=\"o2\" Type=\"\"/>\n"
         "<Input Name=\"l\" Type=\"Logic\"/><Input Name=\"s\" Type=\"Signal Name\"/><Input Name=\"r\" Type=\"Response\"/>\n"
         "<ProcessingObject ClassID=\"65537\" ClassName=\"nope\" Name=\"c1\" ID=\"9\"/>\n"
         "<ProcessingObject ClassName=\"Child\" Name=\"c2\" ID=\"0\"/>\n"
         "<SetVariable Variable=\"SVID\">1+2</SetVariable><SetVariable Variable=\"ParamIndexX\"/>"
         "<SetVariable Variable=\"ParamIndexY\">y</SetVariable><SetVariable Variable=\"other\">o</SetVariable>\n"
         "<OnSvChangeScript>s</OnSvChangeScript><BlockProperty Name=\"B\">1</BlockProperty>"
         "<UnitsStateVariable/><BigBlockParameterValue/>\n"
         "<Property Name=\"Top\">t</Property>\n");
    EXPECT_EQ("Input(in,1) if[c] @ LINE : 3 {P=String:p}\n"
              "  SV(1,1500,b,,0x50000,7,Byte:-128,Byte:127,Byte:0) if[] @ LINE : 5\n"
              "Output(out,4294967295) if[] @ LINE : 7\n"
              "Output(o2,0) if[] @ LINE : 7\n"
              "Input(l,2) if[] @ LINE : 8\n"
              "Input(s,4) if[] @ LINE : 8\n"
              "Input(r,8) if[] @ LINE : 8\n"
              "Object(1,c1) @ LINE : 9\n"
              "Object(77,c2) @ LINE : 10\n"
              "ExpandInfo(0,1+2)\n"
              "ExpandInfo(2,)\n"
              "ExpandInfo(3,y)\n"
              "ExpandInfo(0,o)\n",
              tree());
    EXPECT_EQ("Top", std::string(member.properties.begin()->first));
    EXPECT_EQ(1u, member.properties.size());
}

TEST_F(POParserTest, BodyFailures)
{
    struct Case {
        const char* xml;
        const char* text;
    };
    for (Case c : {Case{"<Input Name=\"in\" Type=\"audio\"/>", "Unknown port type: audio\n@ LINE : 2"},
                   Case{"<Output Type=\"Audio\"/>", "Attribute 'Name' does not exist"},
                   Case{"<ProcessingObject ClassID=\"1\" Name=\"c\"/>", "Attribute 'ID' does not exist"},
                   Case{"<ProcessingObject Name=\"c\" ID=\"1\"/>", "Attribute 'ClassName' does not exist"},
                   Case{"<ProcessingObject ClassName=\"Unknown\" Name=\"c\" ID=\"1\"/>", "Unknown processing object type = Unknown"},
                   Case{"<ProcessingObject ClassID=\"1\" Name=\"c\" ID=\"-1\"/>", "Could not convert \"-1\""},
                   Case{"<SetVariable>1</SetVariable>", "Attribute 'Variable' does not exist"}}) {
        member.children.clear();
        const std::string text = anyFailure(std::string("\n") + c.xml);
        EXPECT_TRUE(startsWith(text, c.text)) << c.xml << " -> " << text;
        EXPECT_EQ("\n@ LINE : 2", text.substr(text.size() - 11)) << text;
        EXPECT_TRUE(member.children.empty());
    }
    // The innermost location comes first; ports add theirs, groups do not.
    const std::string nested = failure("\n<PerChannel>\n<Input Name=\"i\" Type=\"Audio\">\n"
                                       "<WordStateVariable ClassName=\"WORD\" ID=\"1\" Name=\"\"/>\n"
                                       "</Input></PerChannel>");
    EXPECT_EQ("Attribute 'Default' does not exist", nested.substr(0, 34));
    EXPECT_EQ("\n@ LINE : 4\n@ LINE : 3", nested.substr(nested.size() - 22)) << nested;
}

TEST_F(POParserTest, DeviceAbstractionsAndParameterValues)
{
    body("\n<DeviceAbstraction Name=\"EQ\" ID=\"3\" Type=\"103\" TypeName=\"unread\" Condition=\"0\">\n"
         "  <LongProperty Name=\"bands\">4</LongProperty>\n"
         "  <LongParameterValue DeviceAbstraction=\"Other\" Parameter=\"gain\" IndexX=\"1\" IndexY=\"2\" "
         "Condition=\"c\">-5</LongParameterValue>\n"
         "  <Float32ParameterValue Parameter=\"f\" Script=\"x*2\">1.5</Float32ParameterValue>\n"
         "  <LongStateVariabl/>\n"
         "</DeviceAbstraction>\n"
         "<DeviceAbstraction Name=\"Z\" ID=\"4\" Type=\"0\" TypeName=\"unread\"/>\n"
         "<DeviceAbstraction Name=\"R\" ID=\"5\" TypeName=\"Block\" Reference=\"Amp\" ReferenceScript=\"s\"/>\n"
         "<DeviceAbstraction Name=\"S\" ID=\"6\" TypeName=\"Block\" Reference=\"\" ReferenceScript=\"pick()\"/>\n"
         "<DeviceAbstraction Name=\"N\" ID=\"7\" TypeName=\"Block\" Reference=\"\"/>\n"
         "<ByteParameterValue DeviceAbstraction=\"N\" Parameter=\"b\">-100</ByteParameterValue>\n"
         "<ParameterValue DeviceAbstraction=\"N\" Parameter=\"s\"> a  b </ParameterValue>\n"
         "<ULong64ParameterValue DeviceAbstraction=\"N\" Parameter=\"u\" IndexY=\"9\">18446744073709551615"
         "</ULong64ParameterValue>\n"
         "<DeviceAbstraction Name=\"\" ID=\"8\" Type=\"1\">"
         "<WordParameterValue DeviceAbstraction=\"Named\" Parameter=\"w\">-7</WordParameterValue>"
         "</DeviceAbstraction>\n");
    // Parameter values inside a block preset that block and stand beside it, whatever
    // block they name themselves; the block's condition is its own.
    EXPECT_EQ("DA(3,103,,EQ) if[0] @ LINE : 2 {bands=Long:4}\n"
              "ParamValue(EQ,gain,1x2,fixed,Long:-5) if[c]\n"
              "ParamValue(EQ,f,0x0,script=x*2,Float32:0) if[]\n"
              "DA(4,0,,Z) if[] @ LINE : 8\n"
              "DARef(5,0,Block,R,Amp,name) if[] @ LINE : 9\n"
              "DARef(6,0,Block,S,pick(),script) if[] @ LINE : 10\n"
              "DA(7,0,Block,N) if[] @ LINE : 11\n"
              "ParamValue(N,b,0x0,fixed,Byte:-100) if[]\n"
              "ParamValue(N,s,0x0,fixed,String:a b) if[]\n"
              "ParamValue(N,u,0x9,fixed,ULong64:18446744073709551615) if[]\n"
              "DA(8,1,,) if[] @ LINE : 15\n"
              "ParamValue(Named,w,0x0,fixed,Word:-7) if[]\n",
              tree());

    struct Case {
        const char* xml;
        const char* text;
        bool located;
    };
    for (Case c : {Case{"<LongParameterValue Parameter=\"p\">1</LongParameterValue>",
                        "Attribute 'DeviceAbstraction' does not exist", false},
                   Case{"<StringParameterValue DeviceAbstraction=\"A\" Parameter=\"p\"></StringParameterValue>",
                        "Text does not exist", false},
                   Case{"<UWordParameterValue DeviceAbstraction=\"A\" Parameter=\"p\">-1</UWordParameterValue>",
                        "Could not convert \"-1\"", false},
                   Case{"<DeviceAbstraction Name=\"A\" ID=\"1\"/>", "Attribute 'TypeName' does not exist", true},
                   Case{"<DeviceAbstraction Name=\"A\" ID=\"x\" Type=\"1\"/>", "Could not convert \"x\"", true},
                   Case{"<DeviceAbstraction ID=\"1\" Type=\"1\"/>", "Attribute 'Name' does not exist", true}}) {
        member.children.clear();
        const std::string text = anyFailure(std::string("\n") + c.xml);
        EXPECT_TRUE(startsWith(text, c.text)) << c.xml << " -> " << text;
        EXPECT_EQ(c.located, text.find("\n@ LINE : 2") != std::string::npos) << text;
        EXPECT_TRUE(member.children.empty()) << tree();
    }

    // A failing parameter value keeps the block and the values read before it.
    member.children.clear();
    const std::string text = failure("\n<DeviceAbstraction Name=\"A\" ID=\"1\" Type=\"1\">"
                                     "<LongParameterValue Parameter=\"p\">1</LongParameterValue>"
                                     "<LongParameterValue Parameter=\"q\">z</LongParameterValue></DeviceAbstraction>");
    EXPECT_TRUE(startsWith(text, "Could not convert \"z\"")) << text;
    EXPECT_EQ("\n@ LINE : 2", text.substr(text.size() - 11)) << text;
    EXPECT_EQ("DA(1,1,,A) if[] @ LINE : 2\nParamValue(A,p,0x0,fixed,Long:1) if[]\n", tree());
}

TEST_F(POParserTest, Groups)
{
    body("<PerChannel/>"
         "<PerBand Name=\"\" NumberScript=\"\"/>"
         "<PerSlot Name=\"S\" NumberScript=\"3\" SVIDStart=\"10\" SVIDStep=\"5\" DAIDStart=\"1\" DAIDStep=\"2\" "
         "ParamIndexStartX=\"3\" ParamIndexStepX=\"4\" ParamIndexStartY=\"5\" ParamIndexStepY=\"6\" ID=\"7\" "
         "Space=\"\" StartNumber=\"0\" Delimiter=\"-\" Enums=\"L,R\" Condition=\"c\"/>"
         "<Loop Name=\"ignored\"/>"
         "<Loop NumberScript=\"4\"><If Condition=\"Loop==1\"><LongAttribute ID=\"1\" Name=\"a\" Min=\"0\" "
         "Max=\"1\" Default=\"0\"/></If></Loop>");
    EXPECT_EQ("Group(0,0,Channel,NumChans,0+1,0+1,0+0,0+0) if[] @ LINE : 1\n"
              "Group(1,0,Band,NumBands,0+1,0+1,0+0,0+0) if[] @ LINE : 1\n"
              "Group(2,7,S,3,10+5,1+2,3+4,5+6,space=,start=0,delimiter=-,enums=L,R) if[c] @ LINE : 1\n"
              "Group(3,0,Loop,,0+1,0+1,0+0,0+0) if[] @ LINE : 1\n"
              "Group(3,0,Loop,4,0+1,0+1,0+0,0+0) if[] @ LINE : 1\n"
              "  If() if[Loop==1] @ LINE : 1\n"
              "    Attribute(1,a,Long:0,Long:1,Long:0) if[] @ LINE : 1\n",
              tree());

    member.children.clear();
    for (const char* bad : {"<PerChannel SVIDStep=\"-1\"/>", "<PerChannel SVIDStep=\"x\"/>",
                            "<Loop StartNumber=\"-2\"/>", "<PerBand ID=\"99999999999\"/>"}) {
        Doc doc(std::string("<C>") + bad + "</C>");
        EXPECT_THROW(parser.vParseData(doc.root(), member), ticpp::Exception) << bad;
    }
    EXPECT_TRUE(member.children.empty()) << tree();

    // A failing child leaves the group appended with the children before it.
    Doc doc("<C><If><Input Name=\"a\" Type=\"Audio\"/><Input Name=\"b\"/></If></C>");
    EXPECT_THROW(parser.vParseData(doc.root(), member), VornException);
    EXPECT_EQ("If() if[] @ LINE : 1\n  Input(a,1) if[] @ LINE : 1\n", tree());
}

TEST_F(POParserTest, Layouts)
{
    body("<Layout Type=\"Single Path\" Condition=\"c\">"
         "<FromInput Name=\"in\" Type=\"Audio\"/>"
         "<FromDA Name=\"Eq\" OutPort=\"o\" OutPortOffset=\"2\" InPort=\"unused\" XScript=\"x\" YScript=\"y\"/>"
         "<LayoutDA Name=\"Dly\" InPort=\"i\" OutPort=\"o\" InPortOffset=\"1\" OutPortOffset=\"3\" XScript=\"x\"/>"
         "<ToDA Name=\"Out\" InPort=\"i\" InPortOffset=\"4\" OutPort=\"unused\" OutPortOffset=\"9\" Condition=\"d\"/>"
         "<ToOutput Name=\"out\" Type=\"Any\"/>"
         "</Layout>"
         "<Layout Type=\"Auto\"/>"
         "<FromDA Name=\"Loose\"/>");
    EXPECT_EQ("Layout(0) if[c] @ LINE : 1\n"
              "  FromInput(in,1) if[] @ LINE : 1\n"
              "  FromDA(Eq,o,2,x,y) if[] @ LINE : 1\n"
              "  LayoutDA(Dly,i,o,1,3,x,) if[] @ LINE : 1\n"
              "  ToDA(Out,i,4,,) if[d] @ LINE : 1\n"
              "  ToOutput(out,4294967295) if[] @ LINE : 1\n"
              "Layout(1) if[] @ LINE : 1\n"
              "FromDA(Loose,,0,,) if[] @ LINE : 1\n",
              tree());

    member.children.clear();
    struct Case {
        const char* xml;
        const char* text;
    };
    for (Case c : {Case{"<Layout Type=\"single path\"/>", "Unknown layout type: single path"},
                   Case{"<Layout/>", "Attribute 'Type' does not exist"},
                   Case{"<FromInput Name=\"i\"/>", "Attribute 'Type' does not exist"},
                   Case{"<ToOutput Name=\"o\" Type=\"any\"/>", "Unknown port type: any"},
                   Case{"<ToDA InPort=\"i\"/>", "Attribute 'Name' does not exist"},
                   Case{"<ToDA Name=\"d\" InPortOffset=\"-1\"/>", "Could not convert \"-1\""}}) {
        const std::string text = anyFailure(c.xml);
        EXPECT_TRUE(startsWith(text, c.text)) << c.xml << " -> " << text;
        EXPECT_EQ(std::string::npos, text.find("@ LINE")) << text;
    }
    EXPECT_TRUE(member.children.empty());
    Doc doc("<C><Input Name=\"i\" Type=\"Audio\"/></C>");
    EXPECT_EQ("Unrecognised layout section: \"Input\"",
              thrownText<VornException>([&] { parser.vParseLayoutElement(doc.root().FirstChildElement(), member); }));
}

TEST(StartDelta, StreamForm)
{
    ZynMemoryStream stream;
    StartDelta(5, 2).serialize(stream);
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 5, 0, 0, 0, 2}), stream.getData());
    StartDelta back;
    back.deserialize(stream);
    EXPECT_EQ(StartDelta(5, 2), back);
}
