#include "framework/core/VornException.h"
#include "framework/structure/MemberInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace Vorn::test {
namespace {

// Levels set as a member group sets them: space and delimiter "_".
MemberInfo groupLevel(MemberInfo info, GroupType level, const char* name, unsigned int value,
                      const char* enums = "")
{
    info.setName(level, name);
    info.setSpaceString(level, "_");
    info.setDelimiterString(level, "_");
    info.setEnums(level, enums);
    info.setValue(level, value, 1);
    return info;
}

ZynString fullName(MemberInfo info, const char* member)
{
    info.setName(GROUP_MEMBER, member);
    ZynString out = "stale";
    info.getFullName(out);
    return out;
}

ZynString reference(const MemberInfo& info, const char* text)
{
    ZynString out = "stale";
    info.getFullName(out, text);
    return out;
}

TEST(MemberInfo, FullNamesOfTheWorkedExamples)
{
    MemberInfo chan = groupLevel(MemberInfo(), GROUP_CHANNEL, "Chan", 1);
    EXPECT_EQ(chan.getValueName(GROUP_CHANNEL), "Chan_2");
    EXPECT_EQ(fullName(chan, "Gain"), "Chan_2_Gain");

    MemberInfo loop = groupLevel(chan, GROUP_NUMBER, "Loop", 2);
    EXPECT_EQ(loop.getValueName(GROUP_NUMBER), "3");
    EXPECT_EQ(fullName(loop, "Gain"), "Chan_2_Gain_3");

    MemberInfo slot = groupLevel(MemberInfo(), GROUP_SLOT, "Slot", 1, "L,R");
    EXPECT_EQ(fullName(slot, "Gain"), "Gain_R");
    EXPECT_EQ(fullName(groupLevel(slot, GROUP_CHANNEL, "Chan", 1), "Gain"), "Chan_2_Gain_R");

    MemberInfo initial;
    initial.setName(GROUP_CHANNEL, "Chan");
    initial.setValue(GROUP_CHANNEL, 1, 1);
    EXPECT_EQ(fullName(initial, "Gain"), "Chan 2 Gain");
}

TEST(MemberInfo, ReferencesSelectLevels)
{
    MemberInfo both = groupLevel(groupLevel(MemberInfo(), GROUP_CHANNEL, "Chan", 1), GROUP_BAND, "Band", 0);
    struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"channel::Level", "Chan_2_Level"},
        {"Level", "Chan_2_Band_1_Level"},
        {"::Level", "Level"},
        {"foo::Gain", "Gain"},
        {"channel::band::Gain", "Chan_2_Band_1_Gain"},
        {"band::", "Band_1_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reference(both, c.text), c.expected) << c.text;
}

TEST(MemberInfo, EnumeratedLevels)
{
    struct {
        const char* list;
        unsigned int value;
        const char* expected;
    } cases[] = {
        {"L,R", 5, "Gain"},                     // past the end: nothing added
        {",", 1, "Gain"},                       // empty item
        {"Front L, Front R", 1, "Gain_ Front R"}, // items used as written
    };
    for (const auto& c : cases)
        EXPECT_EQ(fullName(groupLevel(MemberInfo(), GROUP_SLOT, "Slot", c.value, c.list), "Gain"), c.expected)
            << c.list;

    std::string longItem(250, 'x');
    EXPECT_EQ(MemberInfo::enumItem(ZynString("a," + longItem), 1).size(), 199u);

    // The number level with a list uses it; without one it is the number alone.
    EXPECT_EQ(fullName(groupLevel(MemberInfo(), GROUP_NUMBER, "Loop", 0, "One,Two"), "Gain"), "Gain_One");
    // A level without a name adds nothing to a plain full name.
    MemberInfo unnamed;
    unnamed.setValue(GROUP_CHANNEL, 3, 1);
    EXPECT_EQ(fullName(unnamed, "Gain"), "Gain");
}

TEST(MemberInfo, EnumStringCopiesIntoABoundedBuffer)
{
    MemberInfo info = groupLevel(MemberInfo(), GROUP_SLOT, "Slot", 0, "Front L,R");
    char buffer[5];
    std::memset(buffer, '#', sizeof(buffer));
    info.getEnumString(GROUP_SLOT, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "Fron");

    // A zero length, or a level without a list, writes nothing.
    char untouched[3] = {'a', 'b', 'c'};
    info.getEnumString(GROUP_SLOT, untouched, 0);
    MemberInfo().getEnumString(GROUP_CHANNEL, untouched, sizeof(untouched));
    EXPECT_EQ(std::string(untouched, 3), "abc");
}

TEST(MemberInfo, UnknownLevelsAreRefused)
{
    MemberInfo info;
    info.setValue(GROUP_MEMBER, 42, 0);
    EXPECT_EQ(info.getId(), 42u);
    auto bad = static_cast<GroupType>(5);
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { info.getGroupValue(bad); },
             [&] { info.getGroupName(bad); },
             [&] { info.setName(bad, "x"); },
             [&] { info.setValue(bad, 1, 1); },
             [&] { info.setEnums(bad, "a"); },
         }) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const VornException& e) {
            EXPECT_STREQ(e.what(), "Unknown group type in structure");
        }
    }
}

}
}
