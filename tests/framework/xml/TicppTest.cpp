// The XML wrapper and the text conversions of values.
#include "framework/core/VornException.h"
#include "framework/xml/XmlConvert.h"
#include "tests/framework/xml/XmlFixture.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

using namespace Vorn;
using xmltest::Doc;
using xmltest::startsWith;
using xmltest::thrownText;

TEST(Ticpp, ElementsAttributesTextAndRows)
{
    Doc doc("<Root a=\"1\">\n"
            "  <X n=\"first\"/><!-- c -->\n"
            "  <Y/>\n"
            "  <X n=\"second\">  two   words \n here </X>\n"
            "</Root>");
    ticpp::Element root = doc.root();
    EXPECT_EQ("Root", root.Value());
    EXPECT_EQ(1, root.Row());

    ticpp::Element x = root.FirstChildElement("X");
    EXPECT_EQ("first", x.GetAttribute("n"));
    EXPECT_EQ(2, x.Row());
    ticpp::Element x2 = x.NextSiblingElement("X");
    EXPECT_EQ(4, x2.Row());
    // Element text is trimmed and inner white space made one blank; attributes stay.
    EXPECT_EQ("two words here", x2.GetText());
    EXPECT_FALSE(x2.NextSiblingElement("X"));
    EXPECT_EQ("Y", x.NextSiblingElement().Value());

    EXPECT_TRUE(root.HasAttribute("a"));
    EXPECT_FALSE(root.HasAttribute("b"));
    EXPECT_EQ("", root.GetAttribute("b", false));
    std::string withDefault;
    root.GetAttributeOrDefault("b", &withDefault, "dflt");
    EXPECT_EQ("dflt", withDefault);
    int untouched = 7;
    root.GetAttribute("b", &untouched, false);
    EXPECT_EQ(7, untouched);

    EXPECT_TRUE(startsWith(thrownText<ticpp::Exception>([&] { root.GetAttribute("b"); }), "Attribute 'b' does not exist"));
    EXPECT_TRUE(startsWith(thrownText<ticpp::Exception>([&] { x.GetText(); }),
                           "Text does not exists in the current element"));
    EXPECT_EQ("", x.GetText(false));
    EXPECT_FALSE(root.FirstChildElement("Z", false));
    EXPECT_THROW(root.FirstChildElement("Z"), ticpp::Exception);
}

// Several attributes read in one walk: names that share length and first and last letters
// land in one probe chain, and a stranger in that chain is none of them.
TEST(Ticpp, SeveralAttributesInOneWalk)
{
    Doc doc("<E MaxA=\"1\" Other=\"x\" MbxA=\"2\" McxA=\"3\" ID=\"7\" Min=\"\"/>");
    const ticpp::AttributeNames names {"ID", "MaxA", "MbxA", "Min", "Name", "MdxA"};
    const char* texts[6];
    doc.root().AttributesOrNull(names, texts);
    EXPECT_STREQ("7", texts[0]);
    EXPECT_STREQ("1", texts[1]);
    EXPECT_STREQ("2", texts[2]);
    EXPECT_STREQ("", texts[3]);
    EXPECT_EQ(nullptr, texts[4]);
    EXPECT_EQ(nullptr, texts[5]);
    EXPECT_EQ(names.size(), names.find("McxA", 4));
    EXPECT_EQ(names.size(), names.find("", 0));

    // A text found that way converts as GetAttribute converts; a missing one is refused
    // with the same message, or leaves the value when it is optional.
    int id = 0;
    doc.root().ConvertAttribute(names[0], texts[0], &id);
    EXPECT_EQ(7, id);
    doc.root().ConvertAttribute(names[4], texts[4], &id, false);
    EXPECT_EQ(7, id);
    EXPECT_TRUE(startsWith(thrownText<ticpp::Exception>([&] { doc.root().ConvertAttribute(names[4], texts[4], &id); }),
                           "Attribute 'Name' does not exist"));
    EXPECT_THROW((ticpp::AttributeNames {"A", "A"}), ticpp::Exception);
}

TEST(Ticpp, AttributeTextKeepsBlanksAndZynStringIsTakenWhole)
{
    Doc doc("<E s=\"  two  words \"/>");
    ZynString s;
    doc.root().GetAttribute("s", &s);
    EXPECT_EQ("  two  words ", std::string(s));
    ticpp::Base::FromString(std::string("  a  b "), &s);
    EXPECT_EQ("  a  b ", std::string(s));
}

TEST(Ticpp, DocumentErrors)
{
    ticpp::Document bad;
    EXPECT_THROW(bad.Parse("<a><b></a>"), ticpp::Exception);
    ticpp::Document empty;
    EXPECT_THROW(empty.Parse(""), ticpp::Exception);
    ticpp::Document missing("/mnt/nandfs/usr/xml/PO/none.xml");
    testsupport::TempRoot root;
    EXPECT_THROW(missing.LoadFile(), ticpp::Exception);
}

TEST(Ticpp, DeepNestingIsRefusedBeforeParsing)
{
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    ticpp::Document document;
    EXPECT_THROW(document.Parse(deep), ticpp::Exception);
    std::string fine = "<!-- <x><x><x> -->";
    for (int i = 0; i < 200; ++i)
        fine += "<a><b/><c x=\"1\"></c>";
    for (int i = 0; i < 200; ++i)
        fine += "</a>";
    EXPECT_NO_THROW(document.Parse(fine));
}

TEST(Ticpp, UTF8CutShortAtTheEndIsAnErrorNotAnOverRead)
{
    // After an XML declaration the text is UTF-8. A lead byte as the last byte of an
    // attribute value or of element text must end the text there: the bytes placed after
    // the end (behind a NUL) would close the document if the parser stepped over it.
    using namespace std::string_literals;
    testsupport::TempRoot root;
    for (const std::string& text : {"<?xml ?><a b=\"\xDE\0\"/>"s, "<?xml ?><a>\xDE\0</a>"s,
                                    "<?xml ?><a b=\"\xF4\0\0\0\"/>"s, "<?xml ?><a>x\xEF\0\0</a>"s}) {
        ticpp::Document parsed;
        EXPECT_THROW(parsed.Parse(text), ticpp::Exception);
        root.write("/mnt/nandfs/usr/xml/PO/cut.xml", text);
        ticpp::Document loaded("/mnt/nandfs/usr/xml/PO/cut.xml");
        EXPECT_THROW(loaded.LoadFile(), ticpp::Exception);
    }
}

TEST(Ticpp, LoadFileKeepsTheUnitPathAsName)
{
    testsupport::TempRoot root;
    root.write("/mnt/nandfs/usr/xml/PO/a.xml", "<?xml version=\"1.0\"?>\n<ProcessingObject/>");
    ticpp::Document doc("/mnt/nandfs/usr/xml/PO/a.xml");
    doc.LoadFile();
    EXPECT_EQ("/mnt/nandfs/usr/xml/PO/a.xml", doc.Value());
    EXPECT_EQ(2, doc.FirstChildElement("ProcessingObject").Row());

    // Line ends of a file are read as LF, whatever the file has.
    root.write("/mnt/nandfs/usr/xml/PO/b.xml", "<?xml version=\"1.0\"?>\r\n<A v=\"1\r\n2\r3\">\r<B/></A>");
    ticpp::Document crlf("/mnt/nandfs/usr/xml/PO/b.xml");
    crlf.LoadFile();
    ticpp::Element a = crlf.FirstChildElement("A");
    EXPECT_EQ(2, a.Row());
    EXPECT_EQ("1\n2\n3", a.GetAttribute("v"));
    EXPECT_EQ(5, a.FirstChildElement("B").Row());
}

TEST(Ticpp, GenericConversion)
{
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    // Unsigned 8-bit: a 16-bit number cut to 8 bits.
    for (Case c : {Case{"65", true, 65}, Case{"300", true, 44}, Case{"-1", true, 255}, Case{"12abc", true, 12},
                   Case{"70000", false, 0}, Case{"abc", false, 0}}) {
        unsigned char v = 0;
        if (c.ok) {
            ticpp::Base::FromString(c.text, &v);
            EXPECT_EQ(c.value, v) << c.text;
        } else {
            EXPECT_EQ(std::string("Could not convert \"") + c.text + "\" to target type",
                      thrownText<ticpp::Exception>([&] { ticpp::Base::FromString(c.text, &v); }));
        }
    }
    // Signed 8-bit.
    for (Case c : {Case{"-5", true, -5}, Case{"200", true, -56}, Case{"40000", false, 0}}) {
        signed char v = 0;
        if (c.ok) {
            ticpp::Base::FromString(c.text, &v);
            EXPECT_EQ(c.value, v) << c.text;
        } else {
            EXPECT_THROW(ticpp::Base::FromString(c.text, &v), ticpp::Exception) << c.text;
        }
    }
    // Wider unsigned values refuse a minus sign instead of wrapping.
    unsigned short us = 0;
    unsigned int ul = 0;
    unsigned long long ull = 0;
    EXPECT_THROW(ticpp::Base::FromString("-1", &us), ticpp::Exception);
    EXPECT_THROW(ticpp::Base::FromString(" -2", &ul), ticpp::Exception);
    EXPECT_THROW(ticpp::Base::FromString("-3", &ull), ticpp::Exception);
    ticpp::Base::FromString("4294967295", &ul);
    EXPECT_EQ(4294967295u, ul);
    EXPECT_THROW(ticpp::Base::FromString("4294967296", &ul), ticpp::Exception);
    short s = 0;
    ticpp::Base::FromString("-7", &s);
    EXPECT_EQ(-7, s);
    double d = 0;
    ticpp::Base::FromString("1.5e3", &d);
    EXPECT_EQ(1500.0, d);

    // Framework types.
    ZynPercent p;
    ticpp::Base::FromString("12.5", &p);
    EXPECT_EQ(12.5, p.value);
    ZynUnits u;
    EXPECT_THROW(ticpp::Base::FromString("x", &u), ticpp::Exception);
    ZynBlock b(ByteString(2, 9));
    ticpp::Base::FromString("1 2 3", &b);
    EXPECT_EQ(ByteString({1, 2, 3}), b);
    ticpp::Base::FromString("(UWord)258 7[2]\n5", &b);
    EXPECT_EQ(ByteString({1, 2, 7, 7}), b);
    ticpp::Base::FromString("", &b);
    EXPECT_TRUE(b.empty());
    ticpp::Base::FromString("x", &b);
    EXPECT_TRUE(b.empty());
    ZynBigBlock big;
    ticpp::Base::FromString("1,2,3", &big);
    EXPECT_EQ(ByteString({1}), big);
}

TEST(Ticpp, ConversionFailureFromAnElementNamesTheText)
{
    Doc doc("<E n=\"abc\"/>");
    unsigned int v = 0;
    EXPECT_TRUE(startsWith(thrownText<ticpp::Exception>([&] { doc.root().GetAttribute("n", &v); }),
                           "Could not convert \"abc\" to target type"));
}

TEST(XmlConvert, RangeChecked8BitExtraction)
{
    unsigned char u = 9;
    signed char s = 9;
    std::istringstream in300("300");
    EXPECT_EQ("Could not convert \"300\" to target type",
              thrownText<VornException>([&] { Vorn::operator>>(in300, u); }));
    EXPECT_EQ(9, u);
    std::istringstream inNeg("-129");
    EXPECT_EQ("Could not convert \"-129\" to target type",
              thrownText<VornException>([&] { Vorn::operator>>(inNeg, s); }));
    std::istringstream a("127"), b("127");
    Vorn::operator>>(a, u);
    Vorn::operator>>(b, s);
    EXPECT_EQ(127, u);
    EXPECT_EQ(127, s);

    // A read that fails stores 0 and leaves the stream failed instead of judging the
    // value the stream clamped to.
    for (const char* text : {"70000", "abc"}) {
        std::istringstream in(text);
        u = 9;
        EXPECT_NO_THROW(Vorn::operator>>(in, u)) << text;
        EXPECT_EQ(0, u) << text;
        EXPECT_TRUE(in.fail()) << text;
    }
    std::istringstream below("-40000");
    s = 9;
    EXPECT_NO_THROW(Vorn::operator>>(below, s));
    EXPECT_EQ(0, s);
    EXPECT_TRUE(below.fail());
    std::istringstream unchecked("70000");
    u = 9;
    ticpp::operator>>(unchecked, u);
    EXPECT_EQ(0, u);
    EXPECT_TRUE(unchecked.fail());
}

TEST(XmlConvert, Insertion)
{
    auto text = [](auto value) {
        std::ostringstream buffer;
        std::ostream& out = buffer;
        Vorn::operator<<(out, value);
        return buffer.str();
    };
    EXPECT_EQ("-1", text(static_cast<signed char>(-1)));
    EXPECT_EQ("255", text(static_cast<unsigned char>(255)));
    EXPECT_EQ("1,2,255", text(ZynBlock(ByteString({1, 2, 255}))));
    EXPECT_EQ("", text(ZynBlock()));
    EXPECT_EQ("7", text(ZynBlock(ByteString({7}))));
    EXPECT_EQ("12.5", text(ZynPercent(12.5)));
    EXPECT_EQ("4000000000", text(ZynError(4000000000u)));
    EXPECT_EQ("255", ticpp::Base::ToString(static_cast<unsigned char>(255)));
}

TEST(XmlConvert, DebugInfoIsTheOneBasedLine)
{
    Doc doc("<Root>\n\n  <Child/>\n</Root>");
    ZynString text("old text");
    createDebugInfo(doc.root(), text);
    EXPECT_EQ("@ LINE : 1", std::string(text));
    EXPECT_EQ("@ LINE : 3", std::string(createDebugInfo(doc.root().FirstChildElement())));
}
