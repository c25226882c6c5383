#include "FakeOwner.h"

#include "framework/objects/TypedStream.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace typedtest;

TEST(SVDefinitionMembers, ScriptVariableNameDecodingAndOwner)
{
    SVDefinition<float> gain(12, 0, "Gain", "", 0x10000, 7, 0.0f, 1.0f, 0.5f);
    EXPECT_TRUE(gain.hasVariable("id"));
    for (const char* other : { "ID", "id ", "" })
        EXPECT_FALSE(gain.hasVariable(other)) << other;
    EXPECT_EQ(gain.getVariable("id"), ZynValue(static_cast<unsigned short>(12)));

    EXPECT_EQ(gain.getVariable("x"), ZynValue(ZynString("Variable Not Found!")));

    unsigned int id = 99;
    EXPECT_TRUE(gain.decodeName("InputGain_3", id));
    EXPECT_EQ(id, 12u);
    SVDefinition<float> unnamed(4, 0, "", "", 0x10000, 7, 0.0f, 1.0f, 0.5f);
    EXPECT_TRUE(unnamed.decodeName("Anything", id));
    EXPECT_EQ(id, 4u);
    SVDefinition<float> mute(5, 0, "Mute", "", 0x10000, 7, 0.0f, 1.0f, 0.5f);
    EXPECT_FALSE(mute.decodeName("InputGain_3", id));
    EXPECT_EQ(id, 4u);

    testing::internal::CaptureStdout();
    EXPECT_EQ(gain.getOwner(), nullptr);
    EXPECT_EQ(gain.getOwner(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OwnerNotSetExceptionOwnerNotSetException");

    FakeOwner owner;
    unsigned int counter = 7;
    gain.initializeDefinitions(&owner, counter);
    EXPECT_EQ(gain.getOwner(), &owner);
    EXPECT_EQ(gain.getUniqueId(), 7u);
    EXPECT_EQ(counter, 8u);

    gain.setMin(0.25f);
    gain.setMax(0.75f);
    EXPECT_EQ(gain.getMin(), 0.25f);
    EXPECT_EQ(gain.getMax(), 0.75f);
    EXPECT_EQ(gain.getDefault(), 0.5f);
}

TEST(SVDefinitionMembers, LawAndEnumerationFallback)
{
    SVDefinition<int> d(1, 0, "Level", "", 0x10000, 7, 0, 10, 0);
    EXPECT_EQ(d.getControlLaw(), SVDefinition<int>::defaultControlLaw());
    EXPECT_TRUE(d.getEnums().empty());
    std::vector<ZynString> names { "a" };
    d.setEnums(names);
    EXPECT_EQ(d.getEnums(), names);
    d.setEnums({});
    EXPECT_TRUE(d.getEnums().empty());
}

TEST(TypeFactories, EveryTypeMakesItsOwnMembers)
{
    struct Case {
        ZynDataType type;
        const char* name;
    } cases[] = {
        { BYTE, "Byte" },         { UBYTE, "UByte" },     { WORD, "Word" },        { UWORD, "UWord" },
        { LONG, "Long" },         { ULONG, "ULong" },     { FLOAT32, "Float32" },  { FLOAT64, "Float64" },
        { BLOCK, "Block" },       { STRING, "String" },   { LONG64, "Long64" },    { ULONG64, "ULong64" },
        { BIGBLOCK, "BigBlock" }, { UNITS, "Units" },     { PERCENT, "Percent" },  { ERROR, "Error" },
    };
    for (const Case& c : cases) {
        ZynTypeFactoryBase* factory = getTypeFactory(c.type);
        EXPECT_EQ(factory, getTypeFactory(c.type));
        EXPECT_STREQ(factory->getTypeName(), c.name);
        std::unique_ptr<AttributeBase> attribute(factory->createAttribute());
        EXPECT_EQ(attribute->getZynDataType(), c.type);
        EXPECT_EQ(attribute->getId(), 0);
        std::unique_ptr<ZynValueEntryBase> entry(factory->createZynValueEntry());
        EXPECT_EQ(entry->getZynDataType(), c.type);
        std::unique_ptr<ISVDefinitionBase> sv(factory->createSVDefinition());
        EXPECT_EQ(sv->getZynDataType(), c.type);
        EXPECT_EQ(sv->getFlags(), 0x10000u);
        EXPECT_EQ(sv->getDefaultInstanceFlags(), 7);
        EXPECT_EQ(sv->getClassId(), 0);
        std::unique_ptr<DAParameterBase> parameter(factory->createDAParameter());
        EXPECT_EQ(parameter->getZynDataType(), c.type);
        EXPECT_EQ(parameter->getElementCount(), 1u);
        std::unique_ptr<DAParameterDefinitionBase> parameterDefinition(factory->createDAParameterDefinition());
        EXPECT_EQ(parameterDefinition->getZynDataType(), c.type);
        std::unique_ptr<IAttributeDefinition> attributeDefinition(factory->createAttributeDefinition());
        EXPECT_NE(attributeDefinition, nullptr);
        std::unique_ptr<DAParameterValueDefinitionBase> value(factory->createDAParameterValueDefinition());
        EXPECT_EQ(value->getMemberType(), 19);

        // A property-instance definition reproduces every field through its stream form.
        std::unique_ptr<PropertyInstanceDefinitionBase> property(factory->createPropertyInstanceDefinition());
        EXPECT_EQ(property->getMemberType(), 20);
        EXPECT_EQ(property->getZynDataType(), c.type);
        VersionStream form(12, { 0, 0, 0, 4, 'S', 'i', 'z', 'e', 1, 0, 0, 0, 3, 'x', '+', '1' });
        ZynValue sample(c.type);
        sample.fromString("5");
        writeValuePayload(form, sample);
        std::vector<unsigned char> bytes = form.bytes();
        property->deserialize(form);
        EXPECT_EQ(property->getPropertyName(), "Size");
        EXPECT_TRUE(property->getFlag());
        EXPECT_EQ(property->getScript(), "x+1");
        VersionStream again(12);
        property->serialize(again);
        EXPECT_EQ(again.bytes(), bytes) << c.name;
    }
    EXPECT_THROW(getTypeFactory(static_cast<ZynDataType>(13)), UnknownTypeException);

    std::unique_ptr<ISVDefinitionBase> strings(getTypeFactory(STRING)->createSVDefinition());
    auto& typed = dynamic_cast<SVDefinition<ZynString>&>(*strings);
    EXPECT_EQ(typed.getMin(), "");
    EXPECT_EQ(typed.getMax(), "");
    EXPECT_EQ(typed.getDefault(), "");
}
