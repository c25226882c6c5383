#include "tests/framework/typed/FakeOwner.h"

#include "framework/controllaw/ControlLawFactory.h"
#include "framework/objects/TypedStream.h"
#include "framework/structure/MemberGroup.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace Vorn;
using namespace typedtest;

namespace {

const ZynDataType ALL_TYPES[] = { BYTE,  UBYTE,  WORD,   UWORD,    LONG,  ULONG,   FLOAT32, FLOAT64,
                                  BLOCK, STRING, LONG64, ULONG64, BIGBLOCK, UNITS, PERCENT, ERROR };

}

TEST(SVDefinitionMembers, DefaultsAliasAndScriptVariable)
{
    SVDefinition<unsigned char> empty;
    EXPECT_TRUE(empty.isInPresets());
    EXPECT_FALSE(empty.isSensor());
    EXPECT_EQ(empty.getDefaultInstanceFlags(), 7);
    EXPECT_EQ(empty.getAlias(), "");
    EXPECT_FALSE(empty.areEnumsSet());
    EXPECT_EQ(empty.getControlLaw(), SVDefinition<unsigned char>::defaultControlLaw());
    EXPECT_EQ(empty.getMemberType(), 3);
    EXPECT_EQ(empty.getZynDataType(), UBYTE);

    SVDefinition<float> gain(12, 0, "Gain", "Vol", 0x2, 7, 0.0f, 1.0f, 0.5f);
    EXPECT_TRUE(gain.isSensor());
    EXPECT_FALSE(gain.isInPresets());
    EXPECT_EQ(gain.getAlias(), "Vol");
    gain.setAlias("");
    EXPECT_EQ(gain.getAlias(), "");
    EXPECT_EQ(gain.internalGetAlias(), "");

    EXPECT_TRUE(gain.hasVariable("id"));
    for (const char* other : { "ID", "id ", "" })
        EXPECT_FALSE(gain.hasVariable(other)) << other;
    EXPECT_EQ(gain.getVariable("id"), ZynValue(static_cast<unsigned short>(12)));
    EXPECT_EQ(gain.getVariable("x"), ZynValue(ZynString("Variable Not Found!")));
}

TEST(SVDefinitionMembers, OwnerNumberingAndNames)
{
    SVDefinition<float> gain(12, 0, "Gain", "", 0x10000, 7, 0.0f, 1.0f, 0.5f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(gain.getOwner(), nullptr);
    EXPECT_EQ(gain.getOwner(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OwnerNotSetExceptionOwnerNotSetException");
    // A generated name needs the owner: without one it is a framework failure.
    EXPECT_THROW(gain.getName(12), OwnerNotSetException);

    FakeOwner owner;
    unsigned int counter = 7;
    gain.initializeDefinitions(&owner, counter, CURRENT_STREAM_VERSION);
    EXPECT_EQ(gain.getOwner(), &owner);
    EXPECT_EQ(gain.getUniqueId(), 7u);
    EXPECT_EQ(counter, 8u);
    EXPECT_EQ(gain.getDefinition(7), &gain);
    EXPECT_EQ(gain.getDefinition(0), nullptr);
    owner.generatedName = "Chan_2_Gain";
    EXPECT_EQ(gain.getName(13), "Chan_2_Gain");

    gain.setMin(0.25f);
    gain.setMax(0.75f);
    EXPECT_EQ(gain.getMin(), 0.25f);
    EXPECT_EQ(gain.getMax(), 0.75f);
    EXPECT_EQ(gain.getDefault(), 0.5f);
}

TEST(SVDefinitionMembers, LawAndEnumerationFallback)
{
    // No law under class id 65000: the default law of the type (0 to 255 for UByte).
    SVDefinition<unsigned char> unknown(1, 65000, "Level", "", 0x10000, 7, 0, 10, 0);
    ControlLaw<unsigned char>* law = unknown.getControlLaw();
    EXPECT_EQ(law, SVDefinition<unsigned char>::defaultControlLaw());
    EXPECT_EQ(law->getMin(), 0);
    EXPECT_EQ(law->getMax(), 255);
    EXPECT_EQ(&unknown.getEnums(), &law->getEnums());

    SVDefinition<int> d(1, 0, "Level", "", 0x10000, 7, 0, 10, 0);
    std::vector<ZynString> names { "a" };
    d.setEnums(names);
    EXPECT_EQ(d.getEnums(), names);
    d.setEnums({});
    EXPECT_TRUE(d.areEnumsSet());
    EXPECT_TRUE(d.getEnums().empty());
}

TEST(SVDefinitionMembers, CreatedStateVariables)
{
    FakeOwner owner;
    SVDefinition<int> d(3, 0, "Gain", "", 0x10000, 5, -10, 10, 40);
    unsigned int counter = 1;
    d.initializeDefinitions(&owner, counter, CURRENT_STREAM_VERSION);
    std::unique_ptr<SV<int>> named(static_cast<SV<int>*>(d.createSV(9, "Chan_1_Gain", "Chan_1_Vol")));
    EXPECT_EQ(named->getId(), 9);
    EXPECT_EQ(named->getName(), "Chan_1_Gain");
    EXPECT_EQ(named->getAlias(), "Chan_1_Vol");
    EXPECT_EQ(named->getInstanceFlags(), 5);
    EXPECT_EQ(named->peekStoredValue(), 10) << "the default is range-checked";
    EXPECT_TRUE(owner.changes.empty()) << "no change report at creation";
    std::unique_ptr<SVBase> nameless(d.createSV(4));
    EXPECT_EQ(nameless->getAlias(), "");
    EXPECT_FALSE(nameless->hasName());
}

TEST(AttributeDefinitionMembers, CreationAndProperties)
{
    AttributeDefinition<unsigned char> d(3, "Mode", 0, 100, 200);
    EXPECT_EQ(d.getMemberType(), 17);
    d.addProperty("Colour", ZynValue(3));
    std::unique_ptr<AttributeBase> made(d.createAttribute(7, "Other"));
    auto& attribute = dynamic_cast<Attribute<unsigned char>&>(*made);
    EXPECT_EQ(attribute.getId(), 7);
    EXPECT_EQ(attribute.getName(), "Other");
    EXPECT_EQ(attribute.getValue(), 200) << "the default is not clamped at creation";
    EXPECT_EQ(attribute.getDefinition(), static_cast<const IAttributeDefinition*>(&d));
    EXPECT_EQ(attribute.getProperty("Colour", ZynValue(0)), ZynValue(3));
    std::map<ZynString, ZynValue> out { { "old", ZynValue(1) } };
    AttributeDefinition<int> bare(1, "B", 0, 1, 0);
    bare.getProperties(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(bare.getProperty("x", ZynValue(5)), ZynValue(5));
    for (ZynDataType type : { UNITS, PERCENT, ERROR }) {
        std::unique_ptr<AttributeDefinitionBase> typed(getTypeFactory(type)->createAttributeDefinition());
        EXPECT_EQ(typed->getZynDataType(), type);
        EXPECT_EQ(typed->getMemberType(), 17);
    }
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
        std::unique_ptr<SVDefinitionBase> sv(factory->createSVDefinition());
        EXPECT_EQ(sv->getZynDataType(), c.type);
        EXPECT_EQ(sv->getMemberType(), 3);
        EXPECT_EQ(sv->getFlags(), 0x10000u);
        EXPECT_EQ(sv->getDefaultInstanceFlags(), 7);
        EXPECT_EQ(sv->getClassId(), 0);
        std::unique_ptr<DAParameterBase> parameter(factory->createDAParameter());
        EXPECT_EQ(parameter->getZynDataType(), c.type);
        EXPECT_EQ(parameter->getElementCount(), 1u);
        std::unique_ptr<DAParameterDefinitionBase> parameterDefinition(factory->createDAParameterDefinition());
        EXPECT_EQ(parameterDefinition->getZynDataType(), c.type);
        std::unique_ptr<AttributeDefinitionBase> attributeDefinition(factory->createAttributeDefinition());
        EXPECT_EQ(attributeDefinition->getZynDataType(), c.type);
        std::unique_ptr<DAParameterValueDefinitionBase> value(factory->createDAParameterValueDefinition());
        EXPECT_EQ(value->getMemberType(), 19);
        EXPECT_EQ(value->getZynDataType(), c.type);
        std::unique_ptr<PropertyInstanceDefinitionBase> property(factory->createPropertyInstanceDefinition());
        EXPECT_EQ(property->getMemberType(), 20);
        EXPECT_EQ(property->getZynDataType(), c.type);
    }
    for (unsigned int id : { 13u, 124u, 128u, 255u })
        EXPECT_THROW(getTypeFactory(static_cast<ZynDataType>(id)), UnknownTypeException) << id;
    EXPECT_STREQ(getDataTypeName(static_cast<ZynDataType>(13)), "UNKNOWN");

    std::unique_ptr<SVDefinitionBase> strings(getTypeFactory(STRING)->createSVDefinition());
    auto& typed = dynamic_cast<SVDefinition<ZynString>&>(*strings);
    EXPECT_EQ(typed.getMin(), "");
    EXPECT_EQ(typed.getDefault(), "");
}

TEST(TypeFactories, FirstUseFromManyThreadsGivesOneFactoryPerType)
{
    std::vector<std::thread> threads;
    std::vector<std::vector<ZynTypeFactoryBase*>> seen(8);
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] {
            for (ZynDataType type : ALL_TYPES)
                seen[t].push_back(getTypeFactory(type));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& list : seen)
        EXPECT_EQ(list, seen.front());
    EXPECT_EQ(std::set<ZynTypeFactoryBase*>(seen.front().begin(), seen.front().end()).size(), 16u);
}

TEST(SVDefinitionMembers, StrippingKeepsTheDefinitionsOnly)
{
    ZynObjectStructure root;
    auto* sv = new SVDefinition<int>(1, 0, "Gain", "", 0x10000, 7, 0, 1, 0);
    sv->setDebugInfo("@ LINE : 3");
    sv->addMember(new EnumDefinition("A", false));
    sv->addMember(new PropertyInstanceDefinition<int>("P", true, "1", 0));
    sv->addMember(new AttributeValueDefinition("Min", "0"));
    root.addMember(sv);
    root.addMember(new AttributeDefinition<int>(2, "Mode", 0, 1, 0));
    root.addMember(new DAParameterValueDefinition<int>("Level", "gain", DAParameterIndex()));
    root.stripUnused();
    ASSERT_EQ(root.getChildrenMap().size(), 2u);
    EXPECT_TRUE(sv->getChildrenMap().empty());
    EXPECT_EQ(sv->getDebugInfo(), "");
    EXPECT_EQ(root.getChildrenMap().at(1)->getMemberType(), 17);
}
