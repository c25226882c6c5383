// Start values of design instances: state-variable values and attribute values collected
// into the instance's settings, keyed by id or name, with their location texts.
#include "framework/xml/AttributeParser.h"
#include "framework/xml/SVParser.h"

#include "tests/framework/xml/XmlFixture.h"

#include <gtest/gtest.h>

using namespace Vorn;

namespace {

ZynValue svValue(const ZynObjectSettings& settings, const ZynValueKey& key)
{
    auto it = settings.getSVValues().find(key);
    if (it == settings.getSVValues().end())
        throw std::runtime_error("no value");
    return it->second;
}

ZynValue attributeValue(const ZynObjectSettings& settings, const ZynValueKey& key)
{
    auto it = settings.getAttributeValues().find(key);
    if (it == settings.getAttributeValues().end())
        throw std::runtime_error("no value");
    return it->second;
}

TEST(InstanceValueTest, StateVariableValuesByFormAndKey)
{
    xmltest::Doc doc(R"(<ProcessingObjectInstance>
  <SvValue Name="Gain" Value="-6">ignored</SvValue>
  <StateVariableValue Name="Trim">-6</StateVariableValue>
  <SvValue Name="Empty"/>
  <SvValue ID="7" Name="Other">7</SvValue>
  <UByteSVV Name="Mode">300</UByteSVV>
  <ByteStateVariableValue Name="Shift">-5</ByteStateVariableValue>
  <UnitsSVV Name="Level">-6.5</UnitsSVV>
  <PercentSVV Name="Pan">50</PercentSVV>
  <BigBlockSVV Name="Big">1 2 3</BigBlockSVV>
  <ULong64SVV Name="Wide">18446744073709551615</ULong64SVV>
  <SvValue Name="Trim" Value="later"/>
  <ErrorSVV Name="Err">1</ErrorSVV>
  <svvalue Name="Case">1</svvalue>
  <ProcessingObjectInstance><SvValue Name="Nested" Value="1"/></ProcessingObjectInstance>
</ProcessingObjectInstance>)");
    ZynObjectSettings settings;
    CSVParser::vParseStateVariableValues(doc.root(), settings);

    EXPECT_EQ(ZynValue(ZynString("-6")), svValue(settings, ZynValueKey(ZynString("Gain"))));
    EXPECT_EQ("@ LINE : 2", std::string(svValue(settings, ZynValueKey(ZynString("Gain"))).getDebugInfo()));
    EXPECT_EQ(ZynValue(ZynString("later")), svValue(settings, ZynValueKey(ZynString("Trim"))));
    EXPECT_EQ(ZynValue(ZynString("")), svValue(settings, ZynValueKey(ZynString("Empty"))));
    EXPECT_EQ(ZynValue(ZynString("7")), svValue(settings, ZynValueKey(static_cast<unsigned short>(7))));
    EXPECT_EQ(ZynValue(static_cast<unsigned char>(44)), svValue(settings, ZynValueKey(ZynString("Mode"))));
    EXPECT_EQ(ZynValue(static_cast<signed char>(-5)), svValue(settings, ZynValueKey(ZynString("Shift"))));
    EXPECT_EQ(ZynValue(ZynUnits(-6.5)), svValue(settings, ZynValueKey(ZynString("Level"))));
    EXPECT_EQ(ZynValue(ZynPercent(50.0)), svValue(settings, ZynValueKey(ZynString("Pan"))));
    EXPECT_EQ(BIGBLOCK, svValue(settings, ZynValueKey(ZynString("Big"))).getZynDataType());
    EXPECT_EQ(ZynValue(18446744073709551615ull), svValue(settings, ZynValueKey(ZynString("Wide"))));
    // "ID" wins over "Name"; unknown, miscased and nested elements are passed over.
    EXPECT_EQ(10u, settings.getSVValues().size());
    EXPECT_TRUE(settings.getAttributeValues().empty());
}

TEST(InstanceValueTest, AttributeValuesInTagOrder)
{
    xmltest::Doc doc(R"(<VirtualDeviceInstance>
  <AttributeValue ID="3">text wins</AttributeValue>
  <LongAttributeValue ID="4">1</LongAttributeValue>
  <LongAttributeValue ID="4">2</LongAttributeValue>
  <LongAttributeValue ID="5">5</LongAttributeValue>
  <ByteAttributeValue ID="5">-1</ByteAttributeValue>
  <Float32AttributeValue ID="3">1.5</Float32AttributeValue>
  <UWordAttributeValue ID="12" Name="Ignored">3</UWordAttributeValue>
  <AttributeValue Name="Mode">2.5</AttributeValue>
  <BlockAttributeValue Name="Block">1,2</BlockAttributeValue>
  <StringAttributeValue Name="Words">  two  words </StringAttributeValue>
  <UnitsAttributeValue Name="NoSuchForm">1</UnitsAttributeValue>
</VirtualDeviceInstance>)");
    ZynObjectSettings settings;
    CAttributeParser::vParseAttributeValues(doc.root(), settings);

    EXPECT_EQ(ZynValue(ZynString("text wins")), attributeValue(settings, ZynValueKey(static_cast<unsigned short>(3))));
    EXPECT_EQ(ZynValue(2), attributeValue(settings, ZynValueKey(static_cast<unsigned short>(4))));
    EXPECT_EQ(ZynValue(5), attributeValue(settings, ZynValueKey(static_cast<unsigned short>(5)))); // BYTE read first
    EXPECT_EQ(ZynValue(static_cast<unsigned short>(3)), attributeValue(settings, ZynValueKey(static_cast<unsigned short>(12))));
    EXPECT_EQ(ZynValue(ZynString("2.5")), attributeValue(settings, ZynValueKey(ZynString("Mode"))));
    EXPECT_EQ(1u, attributeValue(settings, ZynValueKey(ZynString("Block"))).get<ZynBlock>().size());
    EXPECT_EQ(ZynValue(ZynString("two words")), attributeValue(settings, ZynValueKey(ZynString("Words"))));
    EXPECT_EQ("@ LINE : 9", std::string(attributeValue(settings, ZynValueKey(ZynString("Mode"))).getDebugInfo()));
    EXPECT_EQ(7u, settings.getAttributeValues().size());
}

TEST(InstanceValueTest, FailuresCarryTheLocationAndKeepEarlierValues)
{
    struct Case {
        std::string child;
        std::string expected;
    };
    const Case cases[] = {
        { "<Float32SVV Name=\"Gain\"/>", "Text does not exists" },
        { "<WordSVV Name=\"Gain\">abc</WordSVV>", "abc" },
        { "<SvValue ID=\"70000\"/>", "70000" },
        { "<SvValue Value=\"1\"/>", "Name" },
        { "<UByteAttributeValue ID=\"1\">70000</UByteAttributeValue>", "70000" },
        { "<WordAttributeValue ID=\"1\">x</WordAttributeValue>", "x" },
        { "<AttributeValue>1</AttributeValue>", "Name" },
        { "<StringAttributeValue Name=\"S\">   </StringAttributeValue>", "Text does not exists" },
    };
    for (const auto& c : cases) {
        xmltest::Doc doc("<I>\n<SvValue Name=\"Before\"/><ByteAttributeValue ID=\"9\">1</ByteAttributeValue>\n" + c.child
                         + "</I>");
        ZynObjectSettings settings;
        const std::string message = xmltest::thrownText<VornException>([&] {
            CSVParser::vParseStateVariableValues(doc.root(), settings);
            CAttributeParser::vParseAttributeValues(doc.root(), settings);
        });
        EXPECT_NE(std::string::npos, message.find(c.expected)) << c.child << " -> " << message;
        EXPECT_NE(std::string::npos, message.find("\n@ LINE : 3")) << message;
        EXPECT_EQ(1u, settings.getSVValues().size());
        EXPECT_EQ(c.child.find("Attribute") == std::string::npos ? 0u : 1u, settings.getAttributeValues().size());
    }
}

}
