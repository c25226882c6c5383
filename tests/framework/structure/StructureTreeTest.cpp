#include "framework/structure/MemberGroup.h"
#include "tests/framework/structure/StructureDoubles.h"

#include <gtest/gtest.h>

namespace Vorn::test {
namespace {

TEST(StructureTree, OptionalPartsAndProperties)
{
    IfDefinition a, b;
    EXPECT_EQ(&a.getChildrenMap(), &b.getChildrenMap());
    EXPECT_TRUE(a.getChildrenMap().empty());
    EXPECT_EQ(a.getProperty("x", ZynValue(2.0)).toDouble(), 2.0);

    std::map<ZynString, ZynValue> out{{"old", ZynValue(1.0)}};
    a.getProperties(out);
    EXPECT_TRUE(out.empty());

    a.addProperty("x", ZynValue(1.0));
    a.addProperty("x", ZynValue(3.0));
    EXPECT_EQ(a.getProperty("x", ZynValue(0.0)).toDouble(), 3.0);
    a.setProperties({});
    EXPECT_TRUE(a.getPropertiesMap().empty());
    EXPECT_EQ(a.getProperty("x", ZynValue(9.0)).toDouble(), 9.0);

    a.setDebugInfo("@ LINE : 4");
    EXPECT_EQ(a.getDebugInfo(), "@ LINE : 4");
    a.setDebugInfo("");
    EXPECT_EQ(a.getDebugInfo(), "");
}

TEST(StructureTree, ConditionEvaluation)
{
    ScriptDouble scripts;
    scripts.results["text"] = 1.0; // a script yielding a text gives the default 1.0
    scripts.results["zero"] = 0.0;
    IfDefinition member;

    member.setCondition("");
    EXPECT_TRUE(member.hasCondition());
    EXPECT_TRUE(member.evaluateCondition(true));
    EXPECT_EQ(scripts.calls, 0);

    member.setCondition("zero");
    EXPECT_FALSE(member.evaluateCondition(true));
    EXPECT_FALSE(member.evaluateCondition(false));
    EXPECT_EQ(scripts.calls, 1);

    member.setCondition("text");
    EXPECT_TRUE(member.evaluateCondition(true));
    member.setCondition("unknown variable");
    EXPECT_TRUE(member.evaluateCondition(true));
}

TEST(StructureTree, NumberingIsDepthFirstOverDefinitionsOnly)
{
    std::vector<Expanded> log;
    ZynObjectStructure root;
    auto* sv = new SVDouble(1, "Gain", &log);
    sv->addMember(new EnumDefinition("A", false));
    sv->addMember(new EnumDefinition("B", false));
    root.addMember(sv);
    auto* group = new MemberGroup(GROUP_CHANNEL, 7, "Chan", 2u, {0, 1}, {0, 1}, {0, 1}, {0, 1});
    auto* inner = new SVDouble(2, "Mute", &log);
    group->addMember(inner);
    root.addMember(group);
    auto* last = new SVDouble(3, "Level", &log);
    root.addMember(last);

    EXPECT_EQ(sv->getUniqueId(), 0u);
    unsigned int counter = 1;
    root.initializeDefinitions(nullptr, counter, 12);
    EXPECT_EQ(sv->getUniqueId(), 1u);
    EXPECT_EQ(inner->getUniqueId(), 2u);
    EXPECT_EQ(last->getUniqueId(), 3u);
    EXPECT_EQ(counter, 4u);

    EXPECT_EQ(root.getDefinition(2), inner);
    EXPECT_EQ(root.getDefinition(0), nullptr);
    EXPECT_EQ(root.getDefinition(4), nullptr);

    EXPECT_TRUE(inner->isMemberOfGroup(7));
    EXPECT_FALSE(group->isMemberOfGroup(7));
    EXPECT_FALSE(last->isMemberOfGroup(7));
}

TEST(StructureTree, OwnerIsRequiredWhereADefinitionActsForAnObject)
{
    std::vector<Expanded> log;
    SVDouble sv(1, "Gain", &log);
    EXPECT_THROW(sv.requireOwner(), OwnerNotSetException);
}

TEST(StructureTree, StripUnusedKeepsTheShape)
{
    std::vector<Expanded> log;
    ZynObjectStructure root;
    auto* sv = new SVDouble(1, "Gain", &log);
    sv->setDebugInfo("@ LINE : 3");
    sv->addMember(new EnumDefinition("A", false));
    sv->addMember(new ExpandInfoMember(ExpandInfoMember::SV_ID, "1"));
    auto* group = new MemberGroup();
    auto* grouped = new SVDouble(2, "Mute", &log);
    grouped->addMember(new EnumDefinition("On", false));
    group->addMember(grouped);
    root.addMember(sv);
    root.addMember(group);

    root.stripUnused();
    EXPECT_TRUE(sv->getChildrenMap().empty());
    EXPECT_EQ(sv->getDebugInfo(), "");
    ASSERT_EQ(group->getChildrenMap().size(), 1u);
    EXPECT_TRUE(grouped->getChildrenMap().empty());
}

}
}
