// The parser base: hex digits, token and number lists, keywords, true/false attributes,
// the result texts, and property instances.
#include "framework/core/VornException.h"
#include "framework/xml/Parser.h"
#include "tests/framework/xml/RecordingBuilder.h"
#include "tests/framework/xml/XmlFixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using xmltest::Doc;
using xmltest::Node;
using xmltest::startsWith;
using xmltest::thrownText;

TEST(CParser, HexDigitsAndResultTexts)
{
    EXPECT_EQ(7, CParser::chParseHexDigit('7'));
    EXPECT_EQ(11, CParser::chParseHexDigit('b'));
    EXPECT_EQ(11, CParser::chParseHexDigit('B'));
    EXPECT_EQ(15, CParser::chParseHexDigit('F'));
    EXPECT_EQ(0, CParser::chParseHexDigit('g'));
    EXPECT_EQ(0, CParser::chParseHexDigit(' '));
    EXPECT_STREQ("Success", nsErrors::strCompilerErrorsBase[0]);
    EXPECT_STREQ("Compile aborted", nsErrors::strCompilerErrorsBase[6]);
}

TEST(CParser, TokenizeText)
{
    std::list<ZynString> tokens{"kept"};
    CParser::vTokenizeString("ctx", ";;a;b c;", tokens, ";");
    EXPECT_EQ((std::list<ZynString>{"kept", "a", "b c"}), tokens);
    std::list<ZynString> none;
    CParser::vTokenizeString("ctx", ", ,", none, ", ");
    CParser::vTokenizeString("ctx", "", none, ", ");
    EXPECT_TRUE(none.empty());
}

TEST(CParser, TokenizeNumbers)
{
    std::list<unsigned int> numbers;
    CParser::vTokenizeString("ctx", " 1, 2,,3 ", numbers, ", ");
    EXPECT_EQ((std::list<unsigned int>{1, 2, 3}), numbers);

    numbers.clear();
    CParser::vTokenizeString("ctx", "0 -2 -1 12abc", numbers, " ");
    EXPECT_EQ((std::list<unsigned int>{0, 4294967294u, 4294967295u, 12}), numbers);

    for (const char* bad : {"00", "x", "0x1F"}) {
        numbers.clear();
        EXPECT_EQ(std::string("XML parser error in Gains: CParser::vTokenizeString() can't parse \"") + bad
                      + "\" to integer",
                  thrownText<VornException>(
                      [&] { CParser::vTokenizeString("Gains", std::string("5 ") + bad + " 6", numbers, " "); }));
        EXPECT_EQ((std::list<unsigned int>{5}), numbers) << "earlier numbers stay";
    }
}

TEST(CParser, AnsiKeywords)
{
    for (const char* ok : {"gain", "gain2", "ga-in", ""})
        EXPECT_NO_THROW(CParser::vVerifyANSICompatibleKeyword(ok)) << ok;
    EXPECT_EQ("Keyword \"2gain\" is not ANSI C keyword compatible (leads with a numerical character)\n",
              thrownText<VornException>([] { CParser::vVerifyANSICompatibleKeyword("2gain"); }));
    for (const char* bad : {"ga in", "g\tain", "2 gain", "gain\n"})
        EXPECT_EQ(std::string("Keyword \"") + bad + "\" is not ANSI C keyword compatible (contains whitespace)\n",
                  thrownText<VornException>([&] { CParser::vVerifyANSICompatibleKeyword(bad); }));
}

TEST(CParser, TrueFalseWithDefault)
{
    Doc doc("<E t=\"true\" f=\"false\" e=\"\" cap=\"True\" one=\"1\"/>");
    ticpp::Element e = doc.root();
    EXPECT_TRUE(CParser::bParseTrueFalseWithDefault(e, "t", false));
    EXPECT_FALSE(CParser::bParseTrueFalseWithDefault(e, "f", true));
    EXPECT_TRUE(CParser::bParseTrueFalseWithDefault(e, "e", true));
    EXPECT_FALSE(CParser::bParseTrueFalseWithDefault(e, "absent", false));
    EXPECT_EQ("Invalid boolean statement for xml attribute: cap, value: \"True\" (should equal \"true\" or "
              "\"false\")\n",
              thrownText<VornException>([&] { CParser::bParseTrueFalseWithDefault(e, "cap", true); }));
    EXPECT_THROW(CParser::bParseTrueFalseWithDefault(e, "one", true), VornException);
    bool flag = false;
    CParser::vParseTrueFalseWithDefault(e, "absent", flag, true);
    EXPECT_TRUE(flag);
}

TEST(CParser, TrueFalse)
{
    Doc doc("<E t=\"true\" e=\"\" bad=\"yes\"/>");
    ticpp::Element e = doc.root();
    bool flag = true;
    CParser::vParseTrueFalse(e, "absent", flag, false, false);
    EXPECT_TRUE(flag) << "kept";
    CParser::vParseTrueFalse(e, "absent", flag, false, true);
    EXPECT_FALSE(flag) << "cleared";
    CParser::vParseTrueFalse(e, "t", flag, true, false);
    EXPECT_TRUE(flag);
    EXPECT_THROW(CParser::vParseTrueFalse(e, "absent", flag, true, false), ticpp::Exception);
    EXPECT_THROW(CParser::vParseTrueFalse(e, "e", flag, true, false), VornException) << "empty but required";
    EXPECT_THROW(CParser::vParseTrueFalse(e, "bad", flag, false, true), VornException);
    EXPECT_TRUE(flag) << "unchanged after failures";
}

TEST(PropertyInstances, FixedValuesOfEveryTag)
{
    xmltest::RecordingBuilder builder;
    Node member("Member");
    Doc doc("<Owner>"
            "<Property Name=\"Label\">Main   L</Property>"
            "<StringProperty Name=\"S\"> x  y </StringProperty>"
            "<ByteProperty Name=\"B\">-5</ByteProperty>"
            "<UByteProperty Name=\"UB\">300</UByteProperty>"
            "<WordProperty Name=\"W\">-300</WordProperty>"
            "<UWordProperty Name=\"UW\">65535</UWordProperty>"
            "<LongProperty Name=\"L\">12abc</LongProperty>"
            "<ULongProperty Name=\"UL\">4000000000</ULongProperty>"
            "<Long64Property Name=\"L64\">-9000000000</Long64Property>"
            "<ULong64Property Name=\"UL64\">18000000000000000000</ULong64Property>"
            "<Float32Property Name=\"F32\">0.5</Float32Property>"
            "<Float64Property Name=\"F64\">1.5e3</Float64Property>"
            "<BlockProperty Name=\"Blk\">1 2 3</BlockProperty>"
            "<BlockProperty Name=\"Bad\">x</BlockProperty>"
            "<Enum>not a property</Enum>"
            "<PercentProperty Name=\"P\">1</PercentProperty>"
            "<BigBlockProperty Name=\"BB\">1</BigBlockProperty>"
            "<property Name=\"lower\">1</property>"
            "</Owner>");
    CParser::vParsePropertyInstances(doc.root(), member);
    EXPECT_TRUE(member.children.empty());
    EXPECT_EQ("Member() {B=Byte:-5 Bad=Block: Blk=Block:1 2 3 F32=Float32:0.5 F64=Float64:1500 L=Long:12 "
              "L64=Long64:-9000000000 Label=String:Main L S=String:x y UB=UByte:44 UL=ULong:4000000000 "
              "UL64=ULong64:18000000000000000000 UW=UWord:65535 W=Word:-300}\n",
              xmltest::dump(member));
}

TEST(PropertyInstances, ScriptedDefinitionsAndRepeats)
{
    xmltest::RecordingBuilder builder;
    Node member("Member");
    Doc doc("<Owner>"
            "<WordProperty Name=\"Gain\" Script=\"NumChans*2\">5</WordProperty>"
            "<Property Name=\"Empty\" Script=\"\"/>"
            "<WordProperty Name=\"Gain\" Script=\"1\"/>"
            "<LongProperty Name=\"Fixed\">1</LongProperty>"
            "<LongProperty Name=\"Fixed\">2</LongProperty>"
            "</Owner>");
    CParser::vParsePropertyInstances(doc.root(), member);
    EXPECT_EQ("Member() {Fixed=Long:2}\n"
              "  PropertyInstance(Gain,script,NumChans*2,Word:0)\n"
              "  PropertyInstance(Empty,script,,String:)\n"
              "  PropertyInstance(Gain,script,1,Word:0)\n",
              xmltest::dump(member));
}

TEST(PropertyInstances, Failures)
{
    xmltest::RecordingBuilder builder;
    struct Case {
        const char* xml;
        const char* prefix;
    };
    for (Case c : {Case{"<O><Property>x</Property></O>", "Attribute 'Name' does not exist"},
                   Case{"<O><WordProperty Script=\"1\"/></O>", "Attribute 'Name' does not exist"},
                   Case{"<O><LongProperty Name=\"n\"/></O>", "Text does not exists in the current element"},
                   Case{"<O><LongProperty Name=\"n\">   </LongProperty></O>",
                        "Text does not exists in the current element"},
                   Case{"<O><UByteProperty Name=\"n\">abc</UByteProperty></O>",
                        "Could not convert \"abc\" to target type"},
                   Case{"<O><UWordProperty Name=\"n\">-1</UWordProperty></O>",
                        "Could not convert \"-1\" to target type"}}) {
        Node member("Member");
        Doc doc(c.xml);
        const std::string text
            = thrownText<ticpp::Exception>([&] { CParser::vParsePropertyInstances(doc.root(), member); });
        EXPECT_TRUE(startsWith(text, c.prefix)) << c.xml << " -> " << text;
        EXPECT_EQ("Member()\n", xmltest::dump(member)) << c.xml;
    }
    // The properties of children before a failing one stay.
    Node member("Member");
    Doc doc("<O><Property Name=\"a\">1</Property><Property Name=\"b\">2</Property><LongProperty Name=\"c\"/>"
            "<Property Name=\"d\">4</Property></O>");
    EXPECT_THROW(CParser::vParsePropertyInstances(doc.root(), member), ticpp::Exception);
    EXPECT_EQ("Member() {a=String:1 b=String:2}\n", xmltest::dump(member));
}
