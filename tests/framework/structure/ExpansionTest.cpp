#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/structure/MemberGroup.h"
#include "tests/framework/objects/Doubles.h"
#include "tests/framework/structure/StructureDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace Vorn::test {
namespace {

using Log = std::vector<Expanded>;

MemberGroup* channelGroup(unsigned int count, StartDelta svId = {0, 1})
{
    return new MemberGroup(GROUP_CHANNEL, 1, "Chan", count, svId, {0, 1}, {0, 1}, {0, 1});
}

Log expandTree(ZynObjectStructure& root)
{
    MemberInfo info;
    root.expand(&root, ExpandInfo(), info, true);
    return {};
}

TEST(Expansion, ChannelGroupNumbersAndNames)
{
    Log log;
    ZynObjectStructure root;
    auto* group = channelGroup(2, {100, 10});
    group->addMember(new SVDouble(1, "Gain", &log));
    root.addMember(group);
    expandTree(root);
    EXPECT_EQ(log, (Log{{101, "Chan_1_Gain"}, {111, "Chan_2_Gain"}}));
    EXPECT_EQ(group->getIndex(), 2u);
}

TEST(Expansion, SlotGroupsUseBuiltInOrGivenLists)
{
    struct {
        unsigned int count;
        const char* enums; // null: built-in lists
        Log expected;
    } cases[] = {
        {1, nullptr, {{1, "Gain"}}},
        {2, nullptr, {{1, "Gain_L"}, {2, "Gain_R"}}},
        {2, "", {{1, "Slot_1_Gain"}, {2, "Slot_2_Gain"}}},
        {2, "A,B|C,D,E", {{1, "Gain_C"}, {2, "Gain_D"}}},
    };
    for (const auto& c : cases) {
        Log log;
        ZynObjectStructure root;
        auto* group = new MemberGroup(GROUP_SLOT, 1, "Slot", c.count, {0, 1}, {0, 1}, {0, 1}, {0, 1});
        if (c.enums)
            group->setEnums(c.enums);
        group->addMember(new SVDouble(1, "Gain", &log));
        root.addMember(group);
        expandTree(root);
        EXPECT_EQ(log, c.expected) << c.count << " " << (c.enums ? c.enums : "built-in");
    }
    EXPECT_EQ(MemberGroup::pickAlternative("A,B|C,D,E", 1), "A,B");
    EXPECT_EQ(MemberGroup::pickAlternative("A,B|C,D,E", 5), "C,D,E");
    EXPECT_EQ(MemberGroup::pickAlternative("A,B|C,D,E", 0), "");
    EXPECT_EQ(MemberGroup::pickAlternative("A,B", 3), "A,B");
}

TEST(Expansion, GroupCountsFromScripts)
{
    ScriptDouble scripts;
    scripts.results["n"] = 3.7;
    scripts.results["negative"] = -4.0;
    scripts.results["nan"] = std::nan("");
    scripts.results["huge"] = 1e12;
    struct {
        const char* script;
        size_t expected;
    } cases[] = {{"n", 3}, {"negative", 0}, {"nan", 0}, {"failing", 0}};
    for (const auto& c : cases) {
        Log log;
        ZynObjectStructure root;
        auto* group = new MemberGroup(GROUP_CHANNEL, 1, "Chan", ZynString(c.script), {0, 1}, {0, 1}, {0, 1}, {0, 1});
        auto* child = new SVDouble(1, "Gain", &log);
        child->setCondition("counted");
        group->addMember(child);
        root.addMember(group);
        scripts.calls = 0;
        expandTree(root);
        EXPECT_EQ(log.size(), c.expected) << c.script;
        if (c.expected == 0) {
            EXPECT_EQ(scripts.calls, 1) << "children's conditions are not evaluated";
        }
    }

    ZynObjectStructure root;
    auto* group = new MemberGroup(GROUP_CHANNEL, 1, "Chan", ZynString("huge"), {0, 1}, {0, 1}, {0, 1}, {0, 1});
    group->setDebugInfo("@ LINE : 12");
    root.addMember(group);
    try {
        expandTree(root);
        ADD_FAILURE() << "a huge count expanded";
    } catch (const VornException& e) {
        EXPECT_NE(std::string(e.what()).find("@ LINE : 12"), std::string::npos) << e.what();
    }
}

TEST(Expansion, RepetitionVariableAndStartNumber)
{
    ScriptDouble scripts;
    Log log;
    ZynObjectStructure root;
    auto* group = channelGroup(3);
    group->setStartNumber(0);
    auto* onlySecond = new SVDouble(1, "Gain", &log);
    onlySecond->setCondition("Chan"); // Chan is 0, 1, 2: the first repetition fails
    group->addMember(onlySecond);
    root.addMember(group);
    expandTree(root);
    EXPECT_EQ(log, (Log{{2, "Chan_1_Gain"}, {3, "Chan_2_Gain"}}));
}

TEST(Expansion, ExpandInfoMembersAndConditionalGroups)
{
    ScriptDouble scripts;
    scripts.results["hundred"] = 100.0;
    scripts.results["off"] = 0.0;
    {
        Log log;
        ZynObjectStructure root;
        root.addMember(new SVDouble(1, "A", &log));
        root.addMember(new ExpandInfoMember(ExpandInfoMember::SV_ID, "hundred"));
        root.addMember(new SVDouble(2, "B", &log));
        expandTree(root);
        EXPECT_EQ(log, (Log{{1, "A"}, {102, "B"}}));
    }
    {
        Log log;
        ZynObjectStructure root;
        auto* group = new IfDefinition();
        group->addMember(new ExpandInfoMember(ExpandInfoMember::SV_ID, "hundred"));
        group->addMember(new SVDouble(1, "Inside", &log));
        root.addMember(group);
        root.addMember(new SVDouble(2, "After", &log));
        auto* off = new IfDefinition("off");
        auto* hidden = new SVDouble(3, "Hidden", &log);
        hidden->setCondition("counted");
        off->addMember(hidden);
        root.addMember(off);
        scripts.calls = 0;
        expandTree(root);
        EXPECT_EQ(log, (Log{{101, "Inside"}, {2, "After"}}));
        EXPECT_EQ(scripts.calls, 2) << "the hidden member's condition is not run";
        // Look-ups pass through a false group.
        MemberInfo info;
        EXPECT_TRUE(off->calculateSvInfo(3, info));
        unsigned int id = 0;
        EXPECT_TRUE(off->decodeName("Hidden", id));
        EXPECT_EQ(id, 3u);
    }
    ExpandInfoMember truncates(ExpandInfoMember::DA_ID, "7.9");
    ExpandInfo record;
    truncates.preExpand(record);
    EXPECT_EQ(record.daId, 7u);
    ExpandInfoMember empty(ExpandInfoMember::PARAM_INDEX_Y, "");
    record.paramIndexY = 5;
    empty.preExpand(record);
    EXPECT_EQ(record.paramIndexY, 0u);
}

TEST(Expansion, NameLookUpsThroughGroups)
{
    Log log;
    MemberGroup group(GROUP_CHANNEL, 1, "Chan", 2u, {100, 10}, {0, 1}, {0, 1}, {0, 1});
    group.addMember(new SVDouble(1, "Gain", &log));

    unsigned int id = 0;
    EXPECT_TRUE(group.decodeName("Chan_2_Gain", id));
    EXPECT_EQ(id, 111u);
    for (const char* name : {"Chan_9_Gain", "Gain", "Chan_", "Chan", "Chan_x_Gain", "Chan_99999999999_Gain"})
        EXPECT_FALSE(group.decodeName(name, id)) << name;

    MemberInfo info;
    ASSERT_TRUE(group.calculateSvInfo(111, info));
    ZynString name;
    info.getFullName(name);
    EXPECT_EQ(name, "Chan 2 Gain");
    EXPECT_FALSE(group.calculateSvInfo(131, info));

    // A step of 0 answers the first repetition instead of dividing by zero.
    MemberGroup flat(GROUP_CHANNEL, 1, "Chan", 2u, {0, 0}, {0, 1}, {0, 1}, {0, 1});
    flat.addMember(new SVDouble(1, "Gain", &log));
    MemberInfo flatInfo;
    EXPECT_TRUE(flat.calculateSvInfo(1, flatInfo));
    EXPECT_EQ(flatInfo.getChannel(), 0u);
}

class DynamicNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        installDoubles();
        object = std::make_unique<ZynObject>(static_cast<unsigned short>(1));
        auto* group = new MemberGroup(GROUP_CHANNEL, 1, "Chan", 2u, {100, 10}, {0, 1}, {0, 1}, {0, 1});
        group->addMember(new SVDouble(1, "Gain", &log));
        structure.addMember(group);
        ZynMemoryStream stream;
        ZynObjectStructure empty;
        empty.serializeStructure(stream);
        structure.deserializeStructure(stream, object.get());
        structure.setDynamicSvNames(true);
        object->addSV(new TestSV(object.get(), 111, LONG));
    }
    Log log;
    std::unique_ptr<ZynObject> object;
    ZynObjectStructure structure;
};

TEST_F(DynamicNames, IdsAndNamesBothWays)
{
    ZynString name = "unchanged";
    structure.generateSVName(111, name);
    EXPECT_EQ(name, "Chan 2 Gain");
    EXPECT_EQ(structure.findSV("Chan 2 Gain"), 111);
    EXPECT_TRUE(structure.hasSV("Chan 2 Gain"));

    // Only the exact generated name resolves; the id 101 is not held by the object.
    for (const char* other : {"Chan 2 MasterGain", "xChan 2 Gain", "Chan_2_Gain ", "Chan 1 Gain", ""})
        EXPECT_THROW(structure.findSV(other), BadSVException) << other;

    name = "unchanged";
    structure.generateSVName(101, name);
    EXPECT_EQ(name, "");

    structure.setDynamicSvNames(false);
    name = "unchanged";
    structure.generateSVName(111, name);
    EXPECT_EQ(name, "unchanged");
    EXPECT_FALSE(structure.hasSV("Chan 2 Gain"));
    EXPECT_THROW(structure.findSV("Chan 2 Gain"), BadSVException);
}

TEST(StructureInit, SettingsAreForgottenEvenWhenExpansionFails)
{
    ScriptDouble scripts;
    Log log;
    ZynObjectStructure structure;
    structure.addMember(new SVDouble(1, "Gain", &log));
    auto* broken = new FailingMember();
    broken->setDebugInfo("@ LINE : 9");
    structure.addMember(broken);
    ZynObjectSettings settings;
    std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*> table;
    try {
        structure.init(nullptr, nullptr, LocalObjectAddress(), settings, table);
        ADD_FAILURE() << "no exception";
    } catch (const VornException& e) {
        EXPECT_STREQ(e.what(), "broken\n@ LINE : 9");
    }
    EXPECT_EQ(structure.getSettings(), nullptr);
    EXPECT_EQ(log.size(), 1u);

    ZynObjectStructure empty;
    EXPECT_NO_THROW(empty.init(nullptr, nullptr, LocalObjectAddress(), settings, table));
    EXPECT_THROW(empty.getParentObject(), ParentPoNotSetException);
}

TEST(StructureInit, EnumEntriesReachTheStructure)
{
    ScriptDouble scripts;
    scripts.results["two"] = 2.0;
    scripts.results["off"] = 0.0;
    ZynObjectStructure structure;
    structure.addMember(new EnumDefinition("A", false));
    auto* skipped = new EnumDefinition("B", false);
    skipped->setCondition("off");
    structure.addMember(skipped);
    scripts.texts["label"] = "Mid";
    structure.addMember(new EnumDefinition("two", true));
    structure.addMember(new EnumDefinition("label", true));
    structure.addMember(new EnumDefinition("failing", true));
    expandTree(structure);
    // A script entry takes the text of a number or text result; a failing one adds "".
    EXPECT_EQ(structure.getEnumTexts(), (std::vector<ZynString>{"A", "2", "Mid", ""}));
}

}
}
