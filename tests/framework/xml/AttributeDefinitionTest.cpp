// Attribute definitions of class files and their range checks.
#include "framework/xml/AttributeContainer.h"
#include "framework/xml/POParser.h"
#include "tests/framework/xml/RecordingBuilder.h"
#include "tests/framework/xml/XmlFixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using xmltest::Doc;
using xmltest::Node;
using xmltest::startsWith;
using xmltest::thrownText;

namespace {

class AttributeDefinitionTest : public ::testing::Test {
protected:
    // Reads the root's children as a class body.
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
    std::string tree() const { return xmltest::dumpChildren(member); }

    xmltest::RecordingBuilder builder;
    CPOParser parser;
    Node member{"Class"};
};

}

TEST_F(AttributeDefinitionTest, EveryTagAndItsConversion)
{
    body("<WordAttribute ID=\"3\" Name=\"Gain\" Min=\"-100\" Max=\"100\" Default=\"0\"/>"
         "<UByteAttribute ID=\"4\" Name=\"u\" Min=\"-1\" Max=\"-1\" Default=\"255\"/>"
         "<ByteAttribute ID=\"5\" Name=\"b\" Min=\"abc\" Max=\"300\" Default=\"\"/>"
         "<UWordAttribute ID=\"6\" Name=\"uw\" Min=\"1\" Max=\"65535\" Default=\"2\"/>"
         "<LongAttribute ID=\"7\" Name=\"l\" Min=\"-5\" Max=\"5\" Default=\"5x\"/>"
         "<ULongAttribute ID=\"8\" Name=\"ul\" Min=\"1\" Max=\"4294967295\" Default=\"3\"/>"
         "<Float32Attribute ID=\"9\" Name=\"f\" Min=\"-1.5\" Max=\"1e3\" Default=\"0.25\"/>"
         "<Float64Attribute ID=\"10\" Name=\"d\" Min=\"\" Max=\"2\" Default=\"1\"/>"
         "<Long64Attribute ID=\"11\" Name=\"l64\" Min=\"9\" Max=\"1\" Default=\"99999999999999999999\"/>"
         "<ULong64Attribute ID=\"12\" Name=\"u64\" Min=\"x\" Max=\"99999999999999999999\" Default=\"1\"/>"
         "<StringAttribute ID=\"13\" Name=\"s\" Min=\" z \" Max=\"a\" Default=\"\"/>"
         "<BlockAttribute ID=\"14\" Name=\"bl\" Min=\"(UWord)258\" Max=\"x\" Default=\"1 2\"/>"
         "<BigBlockAttribute ID=\"15\" Name=\"bb\" Min=\"1[3]\" Max=\"\" Default=\"7\"/>");
    EXPECT_EQ("Attribute(3,Gain,Word:-100,Word:100,Word:0) if[] @ LINE : 1\n"
              "Attribute(4,u,UByte:255,UByte:255,UByte:255) if[] @ LINE : 1\n"
              "Attribute(5,b,Byte:0,Byte:44,Byte:0) if[] @ LINE : 1\n"
              "Attribute(6,uw,UWord:1,UWord:65535,UWord:2) if[] @ LINE : 1\n"
              "Attribute(7,l,Long:-5,Long:5,Long:5) if[] @ LINE : 1\n"
              "Attribute(8,ul,ULong:1,ULong:4294967295,ULong:3) if[] @ LINE : 1\n"
              "Attribute(9,f,Float32:-1.5,Float32:1000,Float32:0.25) if[] @ LINE : 1\n"
              "Attribute(10,d,Float64:0,Float64:2,Float64:1) if[] @ LINE : 1\n"
              "Attribute(11,l64,Long64:9,Long64:1,Long64:9223372036854775807) if[] @ LINE : 1\n"
              "Attribute(12,u64,ULong64:0,ULong64:18446744073709551615,ULong64:1) if[] @ LINE : 1\n"
              "Attribute(13,s,String: z ,String:a,String:) if[] @ LINE : 1\n"
              "Attribute(14,bl,Block:1 2,Block:,Block:1 2) if[] @ LINE : 1\n"
              "Attribute(15,bb,BigBlock:1 1 1,BigBlock:,BigBlock:7) if[] @ LINE : 1\n",
              tree());
}

TEST_F(AttributeDefinitionTest, ChildrenConditionAndLines)
{
    body("\n<LongAttribute ID=\"1\" Name=\"Mode\" Min=\"0\" Max=\"2\" Default=\"0\" Condition=\"\">\n"
         "  <Enum>Off</Enum>\n  <Enum>On</Enum>\n  <Enum>Auto</Enum>\n"
         "  <Property Name=\"Unit\">dB</Property><LongProperty Name=\"S\" Script=\"1\"/>\n"
         "  <Property Name=\"x\">v<Enum>deep</Enum></Property><Other/>\n"
         "</LongAttribute>"
         "<LongAttribute ID=\"1\" Name=\"Mode\" Min=\"0\" Max=\"2\" Default=\"0\" Condition=\"Chans&gt;1\"/>");
    EXPECT_EQ("Attribute(1,Mode,Long:0,Long:2,Long:0) if[] @ LINE : 2 {Unit=String:dB x=String:v}\n"
              "  PropertyInstance(S,script,1,Long:0)\n"
              "  Enum(Off,label) @ LINE : 3\n"
              "  Enum(On,label) @ LINE : 4\n"
              "  Enum(Auto,label) @ LINE : 5\n"
              "Attribute(1,Mode,Long:0,Long:2,Long:0) if[Chans>1] @ LINE : 8\n",
              tree());
}

TEST_F(AttributeDefinitionTest, Failures)
{
    struct Case {
        const char* xml;
        const char* text;
    };
    for (Case c : {
             Case{"<WordAttribute Name=\"n\" Min=\"0\" Max=\"0\" Default=\"0\"/>", "Attribute 'ID' does not exist"},
             Case{"<WordAttribute ID=\"65536\" Name=\"n\" Min=\"0\" Max=\"0\" Default=\"0\"/>",
                  "Could not convert \"65536\" to target type"},
             Case{"<WordAttribute ID=\"1\"/>", "Attribute 'Name' does not exist"},
             Case{"<WordAttribute ID=\"1\" Name=\"n\" Min=\"0\" Default=\"0\"/>", "Attribute 'Max' does not exist"},
             Case{"<WordAttribute ID=\"7\" Name=\"\" Min=\"9\" Max=\"0\" Default=\"0\"/>",
                  "Attribute ID: 7, not all resources provided\n@ LINE : 2"},
             Case{"<ByteAttribute ID=\"2\" Name=\"b\" Min=\"0\" Max=\"200\" Default=\"5\"/>",
                  "Attribute ID 2, name b minimum value 0 more than maximum -56\n\n@ LINE : 2"},
             Case{"<WordAttribute ID=\"3\" Name=\"w\" Min=\"0\" Max=\"10\" Default=\"-3\"/>",
                  "Attribute ID 3, name w default value -3 less than minimum 0\n\n@ LINE : 2"},
             Case{"<LongAttribute ID=\"4\" Name=\"l\" Min=\"5\" Max=\"1\" Default=\"9\"/>",
                  "Attribute ID 4, name l minimum value 5 more than maximum 1\n\n@ LINE : 2"},
             Case{"<Float32Attribute ID=\"5\" Name=\"f\" Min=\"0\" Max=\"1.5\" Default=\"2.25\"/>",
                  "Attribute ID 5, name f default value 2.25 more than maximum 1.5\n\n@ LINE : 2"},
             Case{"<LongAttribute ID=\"1\" Name=\"n\" Min=\"0\" Max=\"1\" Default=\"0\">\n<Enum>a</Enum><Enum/>"
                  "</LongAttribute>",
                  "Text does not exists in the current element"},
             Case{"<LongAttribute ID=\"1\" Name=\"n\" Min=\"0\" Max=\"1\" Default=\"0\">\n<LongProperty Name=\"p\">"
                  "x</LongProperty></LongAttribute>",
                  "Could not convert \"x\" to target type"},
         }) {
        const std::string text = failure(std::string("\n") + c.xml);
        EXPECT_TRUE(startsWith(text, c.text)) << c.xml << " -> " << text;
        EXPECT_TRUE(text.size() > 11 && text.substr(text.size() - 11) == "\n@ LINE : 2") << text;
    }
    EXPECT_TRUE(member.children.empty());
    // An unsigned maximum with the top bit set is above a minimum of 1.
    body("<ULongAttribute ID=\"6\" Name=\"u\" Min=\"1\" Max=\"4294967295\" Default=\"1\"/>");
    EXPECT_EQ(1u, member.children.size());
}

TEST(AttributeContainer, TextsAndLimits)
{
    CAttributeContainer<unsigned char> u8;
    u8.attributeId = 9;
    u8.elementTag = "UByteAttribute";
    EXPECT_EQ("Attribute ID: 9, not all resources provided", thrownText<VornException>([&] { u8.vVerify(false); }));
    u8.name = "u";
    u8.min = u8.max = u8.defaultValue = 200;
    EXPECT_NO_THROW(u8.vVerify(false));
    u8.defaultValue = 201;
    EXPECT_EQ("Attribute ID 9, name u default value 201 more than maximum 200\n",
              thrownText<VornException>([&] { u8.vVerify(false); }));
    u8.elementTag = "";
    EXPECT_THROW(u8.vVerify(false), VornException);

    // The same bits are a large unsigned maximum and a negative signed one.
    CAttributeContainer<unsigned int> ulong;
    ulong.name = ulong.elementTag = "u";
    ulong.min = ulong.defaultValue = 1;
    ulong.max = 0xFFFFFFFFu;
    EXPECT_NO_THROW(ulong.vVerify(false));
    CAttributeContainer<int> slong;
    slong.attributeId = 6;
    slong.name = slong.elementTag = "l";
    slong.min = slong.defaultValue = 1;
    slong.max = static_cast<int>(0xFFFFFFFFu);
    EXPECT_EQ("Attribute ID 6, name l minimum value 1 more than maximum -1\n",
              thrownText<VornException>([&] { slong.vVerify(false); }));

    CAttributeContainer<ZynBigBlock> big;
    big.name = "b";
    big.elementTag = "BigBlockAttribute";
    big.min = ZynBigBlock(ByteString({9}));
    EXPECT_NO_THROW(big.vVerify(false));
}
