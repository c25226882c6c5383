// The typed definitions made from values: the value's data type selects the definition.
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/definitions/TypedDefinitions.h"
#include "framework/xml/TypedDefinitionMaker.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vorn;
namespace maker = Vorn::TypedDefinitionMaker;

TEST(TypedDefinitionMaker, StateVariableDefinitions)
{
    ControlLawFactory::startup();
    std::unique_ptr<DefinitionBase> word(maker::makeSVDefinition(3, 1502, "Gain", "G", 0x50000, 7, ZynValue(short(-100)),
                                                                 ZynValue(short(100)), ZynValue(short(0))));
    auto* typed = dynamic_cast<SVDefinition<short>*>(word.get());
    ASSERT_NE(nullptr, typed);
    EXPECT_EQ(3, typed->getId());
    EXPECT_EQ("G", std::string(typed->getAlias()));
    EXPECT_EQ(-100, typed->getMin());
    EXPECT_EQ(0, typed->getDefault());

    std::unique_ptr<DefinitionBase> percent(maker::makeSVDefinition(
        1, 1514, "", "", 0, 7, ZynValue(ZynPercent(5)), ZynValue(ZynPercent(6)), ZynValue(ZynPercent(5.5))));
    maker::setSVLimits(*percent, ZynValue(ZynPercent(0.0)), ZynValue(ZynPercent(100.0)));
    auto* p = dynamic_cast<SVDefinition<ZynPercent>*>(percent.get());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0.0, p->getMin().value);
    EXPECT_EQ(100.0, p->getMax().value);
    EXPECT_EQ(5.5, p->getDefault().value);
    // The class-tree builder adds what the maker made to the tree as nodes.
    EXPECT_NE(nullptr, dynamic_cast<StructureNode*>(static_cast<StructureMember*>(word.get())));

    EXPECT_THROW(maker::setSVLimits(*word, ZynValue(1), ZynValue(2)), ZynValueTypeException);
    EXPECT_THROW(maker::makeSVDefinition(1, 1513, "u", "", 0, 7, ZynValue(ZynUnits()), ZynValue(ZynUnits()),
                                         ZynValue(ZynUnits())),
                 VornException);
    EXPECT_THROW(maker::makeSVDefinition(1, 1504, "m", "", 0, 7, ZynValue(1), ZynValue(2.0), ZynValue(3)),
                 ZynValueTypeException);
    ControlLawFactory::shutdown();
}

TEST(TypedDefinitionMaker, AttributeAndPropertyDefinitions)
{
    std::unique_ptr<DefinitionBase> big(maker::makeAttributeDefinition(
        4, "B", ZynValue(ZynBigBlock(ByteString({1}))), ZynValue(ZynBigBlock()), ZynValue(ZynBigBlock())));
    auto* attribute = dynamic_cast<AttributeDefinition<ZynBigBlock>*>(big.get());
    ASSERT_NE(nullptr, attribute);
    EXPECT_EQ(ByteString({1}), attribute->getMin());
    EXPECT_EQ(4, attribute->getId());
    EXPECT_THROW(maker::makeAttributeDefinition(1, "p", ZynValue(ZynPercent()), ZynValue(ZynPercent()),
                                                ZynValue(ZynPercent())),
                 UnknownTypeException);

    std::unique_ptr<StructureMember> property(maker::makePropertyInstance("Gain", true, "NumChans", ZynValue(short(0))));
    auto* instance = dynamic_cast<PropertyInstanceDefinition<short>*>(property.get());
    ASSERT_NE(nullptr, instance);
    EXPECT_TRUE(instance->getFlag());
    EXPECT_EQ("NumChans", std::string(instance->getScript()));
    EXPECT_NE(nullptr, dynamic_cast<StructureNode*>(property.get()));
    EXPECT_NE(nullptr, dynamic_cast<StructureNode*>(static_cast<StructureMember*>(big.get())));
    EXPECT_THROW(maker::makePropertyInstance("b", true, "", ZynValue(ZynBigBlock())), UnknownTypeException);
}
