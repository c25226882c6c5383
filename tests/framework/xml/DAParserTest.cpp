// Device-abstraction class files: the interface, its parameters and ports, properties,
// the errors of the format and the limits that keep parameter ids and sizes sound.
#include "framework/xml/DAParser.h"

#include "tests/framework/xml/DATyped.h"
#include "tests/framework/xml/RecordingBuilder.h"
#include "tests/framework/xml/XmlFixture.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vorn;

namespace {

struct DAParserTest : ::testing::Test {
    std::unique_ptr<DeviceAbstractionInterface> parse(const std::string& text)
    {
        return std::unique_ptr<DeviceAbstractionInterface>(parser.vParseDefinitionData(text));
    }
    std::string error(const std::string& text)
    {
        return xmltest::thrownText<VornException>([&] { parse(text); });
    }
    xmltest::RecordingBuilder builder;
    DAParser parser;
};

const DAParameterDefinitionBase& definition(const DeviceAbstractionInterface& interface, unsigned int id)
{
    auto it = interface.getDefinitions().find(id);
    if (it == interface.getDefinitions().end())
        throw std::runtime_error("no definition " + std::to_string(id));
    return *it->second;
}

const char* const biquad = R"(<?xml version="1.0"?>
<DeviceAbstraction Version="3" Type="103" Name="Biquad">
  <ByteParameter ID="1" Name="Shift" Min="-128" Max="127" Default="-3"/>
  <Float32Parameter ID="5" Name="Gain" Min="-80" Max="20" Default="0" IsSensor="" Width="4" Height="2"
                    WidthProperty="channels" HeightProperty="bands"/>
  <LongParameter ID="6" Name="Level" Min="0" Max="10" Default="1" IsSensor="true"/>
  <StringParameter ID="7" Name="Label" Min="" Max="" Default="  two  words "/>
  <BlockParameter ID="8" Name="Coeffs" Min="" Max="" Default="1 2 3"/>
  <InPort ID="20" Name="In" IsSensor="true" Width="2"/>
  <OutPort ID="21" Name="Out" Min="a" Max="b" Default="c"/>
  <Group><LongParameter ID="30" Name="Nested" Min="0" Max="1" Default="0"/></Group>
  <LongParamter ID="31" Name="Misspelt" Min="0" Max="1" Default="0"/>
  <LongProperty Name="channels">4</LongProperty>
  <Property Name="label">mono</Property>
  <WordProperty Name="scripted" Script="1+1"/>
</DeviceAbstraction>)";

TEST_F(DAParserTest, ClassFileBecomesInterfaceWithParametersPortsAndProperties)
{
    auto interface = parse(biquad);
    EXPECT_EQ(103u, interface->getType());
    EXPECT_EQ(ZynString("Biquad"), interface->getName());
    // Parameters and ports only from direct children with known tags.
    ASSERT_EQ(7u, interface->getDefinitions().size());

    const auto& shift = definition(*interface, 103u * 65536 + 1);
    const auto shiftView = xmltest::typedView(shift);
    EXPECT_EQ(ZynValue(static_cast<signed char>(-128)), shiftView.min);
    EXPECT_EQ(ZynValue(static_cast<signed char>(127)), shiftView.max);
    EXPECT_EQ(ZynValue(static_cast<signed char>(-3)), shiftView.defaultValue);
    EXPECT_EQ("parameter", shiftView.kind);
    EXPECT_EQ(0u, shift.getFlags());
    EXPECT_EQ(0u, shift.getPortType());
    EXPECT_EQ(1u, shift.getWidth());
    EXPECT_EQ(1u, shift.getHeight());
    EXPECT_EQ(ZynString(), shift.getWidthOption());

    const auto& gain = definition(*interface, 6750213u); // 103 << 16 | 5
    EXPECT_EQ(ZynString("Gain"), gain.getName());
    EXPECT_EQ(ZynValue(-80.0f), xmltest::typedView(gain).min);
    EXPECT_EQ(0u, gain.getFlags());
    EXPECT_EQ(4u, gain.getWidth());
    EXPECT_EQ(2u, gain.getHeight());
    EXPECT_EQ(ZynString("channels"), gain.getWidthOption());
    EXPECT_EQ(ZynString("bands"), gain.getHeightOption());

    EXPECT_EQ(DAParser::FLAG_SENSOR, definition(*interface, 103u * 65536 + 6).getFlags());
    EXPECT_EQ(ZynValue(ZynString("  two  words ")), xmltest::typedView(definition(*interface, 103u * 65536 + 7)).defaultValue);
    EXPECT_EQ(3u, xmltest::typedView(definition(*interface, 103u * 65536 + 8)).defaultValue.get<ZynBlock>().size());

    const auto& in = definition(*interface, 103u * 65536 + 20);
    EXPECT_EQ("in", xmltest::typedView(in).kind);
    EXPECT_EQ(DAParser::FLAG_IN_PORT, in.getFlags()); // "IsSensor" is not read on ports
    EXPECT_EQ(1u, in.getPortType());
    EXPECT_EQ(2u, in.getWidth());
    EXPECT_EQ(ZynValue(ZynString()), xmltest::typedView(in).min);
    const auto& out = definition(*interface, 103u * 65536 + 21);
    EXPECT_EQ("out", xmltest::typedView(out).kind);
    EXPECT_EQ(DAParser::FLAG_OUT_PORT, out.getFlags());
    EXPECT_EQ(ZynValue(ZynString("c")), xmltest::typedView(out).defaultValue);

    // Fixed properties reach the interface; a scripted one does not.
    const auto& properties = interface->getProperties();
    ASSERT_EQ(2u, properties.size());
    EXPECT_EQ(ZynValue(4), properties.at("channels"));
    EXPECT_EQ(ZynValue(ZynString("mono")), properties.at("label"));
}

TEST_F(DAParserTest, BareRootGivesEmptyInterface)
{
    for (const char* version : { "0", "99" }) {
        auto interface = parse(std::string("<DeviceAbstraction Version=\"") + version + "\" Type=\"7\" Name=\"Empty\"/>");
        EXPECT_TRUE(interface->getDefinitions().empty());
        EXPECT_TRUE(interface->getProperties().empty());
    }
}

TEST_F(DAParserTest, FormatErrorsNameTheirCause)
{
    const std::string head = R"(<DeviceAbstraction Version="1" Type="103" Name="X">)";
    const std::string tail = "</DeviceAbstraction>";
    struct Case {
        std::string body;
        std::string expected; // a part of the message
    };
    const Case cases[] = {
        { "<Other/>", "DeviceAbstraction" },
        { R"(<ByteParameter ID="1" Name="B" Min="0" Max="1"/>)", "Default" },
        { R"(<LongParameter ID="1" Name="L" Min="x" Max="1" Default="0"/>)", "x" },
        { R"(<LongParameter ID="1" Name="L" Min="0" Max="1" Default="0" IsSensor="True"/>)",
          "Invalid boolean statement for xml attribute: IsSensor" },
        { R"(<InPort Name="P"/>)", "ID" },
        // Ports share the parameters' id space and are read after them.
        { R"(<InPort ID="5" Name="P"/><ByteParameter ID="5" Name="B" Min="0" Max="1" Default="0"/>)",
          "Duplicate control found. Control ID = 6750213" },
        { R"(<StringParameter ID="2" Name="S" Min="" Max="" Default=""/>)"
          R"(<LongParameter ID="2" Name="L" Min="0" Max="1" Default="0"/>)",
          "Duplicate control found. Control ID = 6750210" },
    };
    for (const auto& c : cases) {
        const std::string text = c.body == "<Other/>" ? "<Other/>" : head + c.body + tail;
        const std::string message = error(text);
        EXPECT_NE(std::string::npos, message.find(c.expected)) << c.body << " -> " << message;
    }
    EXPECT_NE(std::string::npos, error(R"(<DeviceAbstraction Type="1" Name="X"/>)").find("Version"));
}

TEST_F(DAParserTest, IdsAndSizesBeyondTheirLimitsAreRefused)
{
    const std::string head = R"(<DeviceAbstraction Version="1" Type="2" Name="X">)";
    const std::string tail = "</DeviceAbstraction>";
    struct Case {
        std::string root;
        std::string child;
        std::string expected;
    };
    const Case cases[] = {
        // 65536 would be parameter 0 of type 3.
        { head, R"(<LongParameter ID="65536" Name="L" Min="0" Max="1" Default="0"/>)",
          "Parameter ID out of range: \"65536\" (0 to 65535)" },
        { head, R"(<OutPort ID="70000" Name="O"/>)", "Port ID out of range: \"70000\"" },
        { R"(<DeviceAbstraction Version="1" Type="65536" Name="X">)", "", "Device abstraction type out of range" },
        { head, R"(<LongParameter ID="1" Name="L" Min="0" Max="1" Default="0" Width="-1"/>)",
          "Parameter width out of range: \"-1\"" },
        { head, R"(<InPort ID="1" Name="P" Height="-4"/>)", "Parameter height out of range: \"-4\"" },
        { head, R"(<LongParameter ID="1" Name="L" Min="0" Max="1" Default="0" Height="99999999999"/>)",
          "Parameter height out of range" },
        { head, R"(<LongParameter ID="1" Name="L" Min="0" Max="1" Default="0" Width="2048" Height="1024"/>)",
          "Parameter size out of range: 2048 x 1024" },
    };
    for (const auto& c : cases) {
        const std::string message = error(c.root + c.child + tail);
        EXPECT_NE(std::string::npos, message.find(c.expected)) << c.child << " -> " << message;
    }
    // The largest values still load.
    auto interface = parse(head
                           + R"(<LongParameter ID="65535" Name="L" Min="0" Max="1" Default="0" Width="1024" Height="1024"/>)"
                           + tail);
    EXPECT_EQ(1024u, definition(*interface, 2u * 65536 + 65535).getHeight());
    // A shape error carries the element's line.
    EXPECT_NE(std::string::npos, error(head + "\n<InPort ID=\"1\" Name=\"P\" Width=\"-2\"/>" + tail).find("@ LINE : 2"));
}

TEST_F(DAParserTest, FileFormLoadsThroughThePlatformRootAndFolderListingIsSorted)
{
    testsupport::TempRoot root;
    root.write("/mnt/nandfs/usr/xml/DA/b.xml", R"(<DeviceAbstraction Version="1" Type="2" Name="B"/>)");
    root.write("/mnt/nandfs/usr/xml/DA/a.xml", R"(<DeviceAbstraction Version="1" Type="1" Name="A"/>)");
    root.write("/mnt/nandfs/usr/xml/DA/C.XML", "not read");
    root.write("/mnt/nandfs/usr/xml/DA/c.xml.bak", "not read");
    root.write("/mnt/nandfs/usr/xml/DA/sub.xml/inner.xml", "not read");

    const std::vector<std::string> files = listClassFiles("/mnt/nandfs/usr/xml/DA");
    ASSERT_EQ((std::vector<std::string>{ "/mnt/nandfs/usr/xml/DA/a.xml", "/mnt/nandfs/usr/xml/DA/b.xml" }), files);
    std::unique_ptr<DeviceAbstractionInterface> a(parser.pParseDefinitionFile(files[0]));
    EXPECT_EQ(ZynString("A"), a->getName());
    EXPECT_TRUE(listClassFiles("/mnt/nandfs/usr/xml/none").empty());

    // A missing file is the XML library's error, passed unchanged.
    EXPECT_THROW(parser.pParseDefinitionFile("/mnt/nandfs/usr/xml/DA/missing.xml"), ticpp::Exception);
}

}
