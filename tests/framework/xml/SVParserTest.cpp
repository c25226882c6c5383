// State-variable definitions, their range checks and bindings.
#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/xml/SVContainer.h"
#include "framework/xml/SVParser.h"
#include "tests/framework/xml/RecordingBuilder.h"
#include "tests/framework/xml/XmlFixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using xmltest::Doc;
using xmltest::Node;
using xmltest::startsWith;
using xmltest::thrownText;

namespace {

const UnitsFormatter plain;

class SVParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ControlLawFactory::startup();
        // A LONG law with a min out value of -100 and a max out value of 100 around 0..10.
        ControlLawFactory::addControlLaw(
            4000, new ControlLaw<int>(plain, -1000, 1000, OutValue<int>(-100, "-inf"), OutValue<int>(100, "+inf")),
            "OutLaw");
        ControlLawFactory::addControlLaw(4001, new ControlLaw<ZynPercent>(plain, ZynPercent(-500), ZynPercent(500),
                                                                          OutValue<ZynPercent>(), OutValue<ZynPercent>()),
                                         "OtherPercent");
    }
    void TearDown() override { ControlLawFactory::shutdown(); }

    // Reads the first element of the text as a class-body state variable into the member.
    void read(const std::string& xml, bool fallback = false)
    {
        Doc doc(xml);
        CSVParser::vParseStateVariableElement(doc.root(), member, fallback);
    }
    template <typename E = VornException>
    std::string failure(const std::string& xml, bool fallback = false)
    {
        Doc doc(xml);
        return thrownText<E>([&] { CSVParser::vParseStateVariableElement(doc.root(), member, fallback); });
    }
    std::string tree() const { return xmltest::dumpChildren(member); }

    xmltest::RecordingBuilder builder;
    Node member{"Class"};
};

}

TEST_F(SVParserTest, TypedDefinitionWithDefaults)
{
    read("\n<WordStateVariable ClassID=\"1502\" ID=\"3\" Name=\"Gain\" Min=\"-100\" Max=\"100\" Default=\"0\"/>");
    EXPECT_EQ("SV(3,1502,Gain,,0x50000,7,Word:-100,Word:100,Word:0) if[] @ LINE : 2\n", tree());
}

TEST_F(SVParserTest, LimitsComeFromUnitsTextPlainOrLaw)
{
    // No Min/Max: the law's own range; MinUnits beats MinString beats Min; MaxString beats Max.
    read("<LongStateVariable ClassName=\"LONG\" ID=\"1\" Name=\"a\" Default=\"5\"/>");
    read("<LongStateVariable ClassName=\"LONG\" ID=\"2\" Name=\"b\" MinUnits=\"-7\" MinString=\"-8\" Min=\"-9\" "
         "MaxString=\"8\" Max=\"9\" DefaultString=\"3\" Default=\"x\"/>");
    read("<LongStateVariable ClassName=\"LONG\" ID=\"3\" Name=\"c\" Min=\"-9\" Max=\"9\" DefaultUnits=\"4\" "
         "DefaultString=\"5\"/>");
    EXPECT_EQ("SV(1,1504,a,,0x50000,7,Long:-2147483648,Long:2147483647,Long:5) if[] @ LINE : 1\n"
              "SV(2,1504,b,,0x50000,7,Long:-7,Long:8,Long:3) if[] @ LINE : 1\n"
              "SV(3,1504,c,,0x50000,7,Long:-9,Long:9,Long:4) if[] @ LINE : 1\n",
              tree());

    const std::string text = failure("<LongStateVariable ClassName=\"LONG\" ID=\"1\" Name=\"a\" Min=\"0\"/>");
    EXPECT_TRUE(startsWith(text, "Attribute 'Default' does not exist")) << text;
    EXPECT_EQ(1u, std::count(text.begin(), text.end(), '@')) << text;
    EXPECT_EQ("\n@ LINE : 1", text.substr(text.size() - 11));
}

TEST_F(SVParserTest, FlagsAliasAndCondition)
{
    read("<LongStateVariable ClassName=\"LONG\" ID=\"1\" Name=\"a\" Alias=\"A\" Condition=\"NumChans>1\" "
         "Readonly=\"true\" InPreset=\"false\" Enabled=\"false\" UseMaxOut=\"\" Default=\"0\"/>");
    read("<LongStateVariable ClassName=\"LONG\" ID=\"2\" Name=\"b\" Developer=\"true\" Sensor=\"true\" "
         "Protected=\"true\" Modified=\"true\" Event=\"true\" NoInitialSet=\"true\" InCurrent=\"false\" "
         "UseMinOut=\"false\" Default=\"0\"/>");
    EXPECT_EQ("SV(1,1504,a,A,0x40020,6,Long:-2147483648,Long:2147483647,Long:0) if[NumChans>1] @ LINE : 1\n"
              "SV(2,1504,b,,0x3001f,5,Long:-2147483648,Long:2147483647,Long:0) if[] @ LINE : 1\n",
              tree());
    EXPECT_TRUE(startsWith(
        failure("<LongStateVariable ClassName=\"LONG\" ID=\"1\" Name=\"a\" Sensor=\"yes\" Default=\"0\"/>"),
        "Invalid boolean statement for xml attribute: Sensor, value: \"yes\""));
}

TEST_F(SVParserTest, ControlLawChoice)
{
    // ClassID wins over ClassName, even an unknown one.
    read("<LongStateVariable ClassID=\"1504\" ClassName=\"nope\" ID=\"1\" Name=\"a\" Default=\"0\"/>");
    EXPECT_EQ(1u, member.children.size());

    EXPECT_EQ("SV type missmatch. SV id = 4242",
              failure<BadSVTypeException>("<LongStateVariable ClassID=\"4242\" ID=\"1\" Name=\"a\" Default=\"0\"/>"));
    EXPECT_EQ("SV type missmatch. SV className = nope",
              failure<BadSVTypeException>("<LongStateVariable ClassName=\"nope\" ID=\"1\" Name=\"a\" Default=\"0\"/>"));
    EXPECT_TRUE(startsWith(failure<ticpp::Exception>("<LongStateVariable ID=\"1\" Name=\"a\" Default=\"0\"/>"),
                           "Attribute 'ClassName' does not exist"));
    EXPECT_TRUE(startsWith(failure<ticpp::Exception>("<LongStateVariable ClassID=\"65536\" ID=\"1\" Name=\"a\"/>"),
                           "Could not convert \"65536\""));
    EXPECT_EQ("Unknown SV Type", failure("<PercentStateVariable ClassName=\"PERCENT\" ID=\"1\" Name=\"a\"/>"));

    // With the fallback flag an unknown law becomes PERCENT: no limits, no check.
    member.children.clear();
    read("<StateVariable ClassID=\"4242\" ID=\"1\" Name=\"\"/>", true);
    read("<StateVariable ClassName=\"nope\" ID=\"2\" Name=\"b\" Min=\"x\"/>", true);
    EXPECT_EQ("SV(1,1514,,,0x50000,7,Percent:0,Percent:100,Percent:0) if[] @ LINE : 1\n"
              "SV(2,1514,b,,0x50000,7,Percent:0,Percent:100,Percent:0) if[] @ LINE : 1\n",
              tree());
}

TEST_F(SVParserTest, PercentLaws)
{
    // The built-in PERCENT law reads no limits; another PERCENT law is checked, then reset.
    read("<StateVariable ClassName=\"PERCENT\" ID=\"1\" Name=\"\" Min=\"50\" Max=\"10\" Default=\"99\"/>");
    read("<StateVariable ClassName=\"OtherPercent\" ID=\"2\" Name=\"p\" Min=\"10\" Max=\"20\" Default=\"15\"/>");
    EXPECT_EQ("SV(1,1514,,,0x50000,7,Percent:0,Percent:100,Percent:0) if[] @ LINE : 1\n"
              "SV(2,4001,p,,0x50000,7,Percent:0,Percent:100,Percent:15) if[] @ LINE : 1\n",
              tree());
    // A failure inside the parser of a generic element carries its line twice.
    EXPECT_EQ("State variable ID 3, name p failed range check, min: 10, max: 20, default: 25, flags: 327680, "
              "instance flags: 7\n@ LINE : 2\n@ LINE : 2",
              failure("\n<StateVariable ClassName=\"OtherPercent\" ID=\"3\" Name=\"p\" Min=\"10\" Max=\"20\" "
                      "Default=\"25\"/>"));
    // Typed numeric elements under PERCENT get zero limits and default, never unset values.
    member.children.clear();
    read("<ByteStateVariable ClassName=\"PERCENT\" ID=\"4\" Name=\"b\" Min=\"5\" Default=\"9\"/>");
    read("<Float64StateVariable ClassID=\"1514\" ID=\"5\" Name=\"f\"/>");
    EXPECT_EQ("SV(4,1514,b,,0x50000,7,Byte:0,Byte:0,Byte:0) if[] @ LINE : 1\n"
              "SV(5,1514,f,,0x50000,7,Float64:0,Float64:0,Float64:0) if[] @ LINE : 1\n",
              tree());
}

TEST_F(SVParserTest, LawsWithoutAParserFailWithALocation)
{
    EXPECT_EQ("Unsupported SV data type\n@ LINE : 3",
              failure("\n\n<StateVariable ClassName=\"UNITS\" ID=\"1\" Name=\"u\" Default=\"0\"/>"));
    EXPECT_EQ("Unsupported SV data type\n@ LINE : 1",
              failure("<StateVariable ClassID=\"1515\" ID=\"1\" Name=\"e\" Default=\"0\"/>"));
    EXPECT_TRUE(member.children.empty());
}

TEST_F(SVParserTest, TypeMismatchWithTheLaw)
{
    EXPECT_EQ("Control law type mismatch while parsing SV: 7\n@ LINE : 1",
              failure("<ByteStateVariable ClassName=\"FLOAT32\" ID=\"7\" Name=\"b\" Min=\"0\" Max=\"1\" Default=\"0\"/>"));
    EXPECT_EQ("ZynValue type missmatch\n@ LINE : 1",
              failure("<ByteStateVariable ClassName=\"FLOAT32\" ID=\"7\" Name=\"b\" Max=\"1\" Default=\"0\"/>"));
    EXPECT_TRUE(startsWith(failure("<UWordStateVariable ClassName=\"UWORD\" ID=\"7\" Name=\"b\" Default=\"-1\"/>"),
                           "Could not convert \"-1\" to target type"));
    EXPECT_TRUE(member.children.empty());
}

TEST_F(SVParserTest, ChildrenEnumsBindingsAttributeValuesProperties)
{
    read("<LongStateVariable ClassName=\"LONG\" ID=\"1\" Name=\"Mode\" Default=\"0\">\n"
         "  <Enum>Off</Enum>\n"
         "  <!-- comment -->text\n"
         "  <Enum>On</Enum><Enum>Auto</Enum>\n"
         "  <Binding StateVariable=\"ignored\" Param=\"Trim\"/>\n"
         "  <AttributeValue Name=\"Unit\"/>\n"
         "  <AttributeValue Name=\"Step\" Script=\"2\" Condition=\"c\"/>\n"
         "  <WordProperty Name=\"P\" Script=\"s\"/><Property Name=\"Q\">q</Property>\n"
         "  <Other/><Group><Enum>deep</Enum></Group>\n"
         "</LongStateVariable>");
    read("<LongStateVariable ClassName=\"LONG\" ID=\"2\" Name=\"Next\" Default=\"0\"/>");
    EXPECT_EQ("SV(1,1504,Mode,,0x50000,7,Long:-2147483648,Long:2147483647,Long:0) if[] @ LINE : 1 {Q=String:q}\n"
              "  PropertyInstance(P,script,s,Word:0)\n"
              "  Enum(Off,label) @ LINE : 2\n"
              "  Enum(On,label) @ LINE : 4\n"
              "  Enum(Auto,label) @ LINE : 4\n"
              "  AttributeValue(Step,2) if[c]\n"
              "Binding(Mode,Trim,p_param,-,-,0x0,) if[] @ LINE : 5\n"
              "SV(2,1504,Next,,0x50000,7,Long:-2147483648,Long:2147483647,Long:0) if[] @ LINE : 1\n",
              tree());
}

TEST_F(SVParserTest, FailingChildLeavesTheDefinitionAppended)
{
    const std::string text = failure("<LongStateVariable ClassName=\"LONG\" ID=\"1\" Name=\"a\" Default=\"0\">\n"
                                     "<Enum>Off</Enum>\n<Enum/>\n<Enum>On</Enum></LongStateVariable>");
    EXPECT_TRUE(startsWith(text, "Text does not exists in the current element")) << text;
    EXPECT_EQ("\n@ LINE : 1", text.substr(text.size() - 11));
    EXPECT_EQ("SV(1,1504,a,,0x50000,7,Long:-2147483648,Long:2147483647,Long:0) if[] @ LINE : 1\n"
              "  Enum(Off,label) @ LINE : 2\n",
              tree());
}

TEST_F(SVParserTest, RangeCheck)
{
    struct Case {
        int min, max, def;
        unsigned short instanceFlags;
        bool passes;
    };
    // Law 4000 has out values -100 and 100.
    for (Case c : {Case{0, 10, 0, 0, true}, Case{0, 10, 10, 0, true}, Case{0, 10, -1, 0, false},
                   Case{0, 10, 11, 0, false}, Case{0, 10, 0, 2, false}, Case{0, 10, -100, 2, true},
                   Case{0, 10, -100, 0, false}, Case{0, 10, 100, 4, true}, Case{0, 10, 10, 4, false},
                   Case{10, 0, 0, 0, true}, Case{10, 0, 5, 0, false}, Case{5, 5, 5, 0, true}}) {
        CSVContainer<int> header(4000);
        header.svId = 1;
        header.name = "n";
        header.min = c.min;
        header.max = c.max;
        header.defaultValue = c.def;
        header.instanceFlags = c.instanceFlags;
        if (c.passes)
            EXPECT_NO_THROW(header.vVerify(false)) << c.min << " " << c.max << " " << c.def;
        else
            EXPECT_THROW(header.vVerify(false), VornException) << c.min << " " << c.max << " " << c.def;
    }

    CSVContainer<int> gain(1504);
    gain.svId = 5;
    gain.name = "Gain";
    gain.min = -10;
    gain.max = 10;
    gain.defaultValue = 20;
    gain.instanceFlags = 1;
    EXPECT_EQ("State variable ID 5, name Gain failed range check, min: -10, max: 10, default: 20, flags: 0, "
              "instance flags: 1",
              thrownText<VornException>([&] { gain.vVerify(false); }));
    gain.name = "";
    gain.classId = 9999;
    EXPECT_EQ("SV ID: 5, not all resources provided", thrownText<VornException>([&] { gain.vVerify(false); }));
    gain.name = "Gain";
    EXPECT_EQ("SV type missmatch. SV id = 9999", thrownText<BadSVTypeException>([&] { gain.vVerify(false); }));

    CSVContainer<unsigned char> u8(1501);
    u8.name = "u";
    u8.min = 200;
    u8.max = 100;
    u8.defaultValue = 150;
    EXPECT_NE(std::string::npos,
              thrownText<VornException>([&] { u8.vVerify(false); }).find("min: 200, max: 100, default: 150,"));
    CSVContainer<signed char> s8(1500);
    s8.name = "s";
    s8.min = 0;
    s8.max = 10;
    s8.defaultValue = -5;
    EXPECT_NE(std::string::npos, thrownText<VornException>([&] { s8.vVerify(false); }).find("default: -5,"));

    CSVContainer<long long> wide(1510);
    wide.name = "w";
    wide.min = 10;
    wide.max = 0;
    wide.defaultValue = 99;
    EXPECT_NO_THROW(wide.vVerify(false));
    CSVContainer<ZynString> text(1509);
    text.name = "t";
    text.min = "z";
    EXPECT_NO_THROW(text.vVerify(false));
}

TEST_F(SVParserTest, Bindings)
{
    Doc doc("<Body>\n"
            "<Binding StateVariable=\"Gain\" DeviceAbstraction=\"Amp\" Parameter=\"Level\"/>\n"
            "<Binding StateVariable=\"\" DeviceAbstraction=\"Amp\" Param=\"X\" Parameter=\"\" IndexX=\"3\" "
            "RawCopy=\"true\" OnChange=\"\" Script=\"s\" Condition=\"c\"/>\n"
            "<Binding StateVariable=\"G\" Param=\"Trim\" Parameter=\"ignored\" IndexY=\"4\" OnChange=\"true\"/>\n"
            "</Body>");
    for (ticpp::Element b = doc.root().FirstChildElement(); b; b = b.NextSiblingElement())
        CSVParser::vParseSVBinding(b, member, "");
    EXPECT_EQ("Binding(Gain,Amp,Level,-,-,0x0,) if[] @ LINE : 2\n"
              "Binding(,Amp,,raw,-,3x0,s) if[c] @ LINE : 3\n"
              "Binding(G,Trim,p_param,-,onchange,0x4,) if[] @ LINE : 4\n",
              tree());

    struct Case {
        const char* attributes;
        const char* prefix;
    };
    for (Case c : {Case{"DeviceAbstraction=\"A\" Parameter=\"P\"", "Attribute 'StateVariable' does not exist"},
                   Case{"StateVariable=\"S\" DeviceAbstraction=\"A\" Param=\"P\"", "Attribute 'Parameter' does not exist"},
                   Case{"StateVariable=\"S\"", "Attribute 'Param' does not exist"},
                   Case{"StateVariable=\"S\" Param=\"P\" IndexX=\"x\"", "Could not convert \"x\" to target type"},
                   Case{"StateVariable=\"S\" Param=\"P\" IndexY=\"-1\"", "Could not convert \"-1\" to target type"},
                   Case{"StateVariable=\"S\" Param=\"P\" RawCopy=\"TRUE\"",
                        "Invalid boolean statement for xml attribute: RawCopy"},
                   Case{"StateVariable=\"S\" Param=\"P\" OnChange=\"1\"",
                        "Invalid boolean statement for xml attribute: OnChange"}}) {
        Doc bad(std::string("\n\n<Binding ") + c.attributes + "/>");
        const std::string text
            = thrownText<VornException>([&] { CSVParser::vParseSVBinding(bad.root(), member, ""); });
        EXPECT_TRUE(startsWith(text, c.prefix)) << text;
        EXPECT_EQ("\n@ LINE : 3", text.substr(text.size() - 11)) << text;
    }
    EXPECT_EQ(3u, member.children.size());
}
