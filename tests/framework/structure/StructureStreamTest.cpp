#include "framework/structure/MemberGroup.h"
#include "tests/framework/structure/StructureDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Vorn::test {
namespace {

std::vector<unsigned char> bytesOf(const StructureNode& member)
{
    ZynMemoryStream stream;
    member.serialize(stream);
    return stream.getData();
}

// A structure with every kind of member the tree reads back.
std::unique_ptr<ZynObjectStructure> sampleStructure()
{
    auto root = std::make_unique<ZynObjectStructure>();
    root->setDynamicSvNames(true);
    root->addProperty("Channels", ZynValue(4.0));
    auto* group = new MemberGroup(GROUP_SLOT, 3, "Slot", ZynString("Channels"), {10, 20}, {1, 2}, {3, 4}, {5, 6});
    group->setEnums("L,R|A,B,C");
    group->setStartNumber(0);
    group->setSpaceString("-");
    group->setDelimiterString(".");
    group->setDebugInfo("@ LINE : 7");
    auto* condition = new IfDefinition("Slot > 1");
    condition->addMember(new EnumDefinition("Loud", false));
    condition->addMember(new EnumDefinition("name()", true));
    group->addMember(condition);
    group->addMember(new ExpandInfoMember(ExpandInfoMember::DA_ID, "40"));
    root->addMember(group);
    return root;
}

TEST(StructureStream, EmptyMemberAndExpandInfoByteForms)
{
    IfDefinition empty;
    std::vector<unsigned char> expected(16, 0); // ULong 0, two empty Strings, ULong 0
    EXPECT_EQ(bytesOf(empty), expected);

    IfDefinition emptyCondition;
    emptyCondition.setCondition("");
    EXPECT_EQ(bytesOf(emptyCondition), expected);
}

TEST(StructureStream, ChildRecordsCarryTheirType)
{
    IfDefinition parent;
    auto* info = new ExpandInfoMember(ExpandInfoMember::DA_ID, "");
    parent.addMember(info);
    std::vector<unsigned char> bytes = bytesOf(parent);
    std::vector<unsigned char> expected(12, 0); // properties, condition, debug text
    expected.insert(expected.end(), {0, 0, 0, 1, 0, 0, 0, 21});
    expected.insert(expected.end(), 16, 0);        // the child's member part
    expected.insert(expected.end(), {0, 0, 0, 0}); // value
    expected.insert(expected.end(), {0, 0, 0, 1}); // target daId
    expected.insert(expected.end(), {0, 0, 0, 0}); // empty script
    EXPECT_EQ(bytes, expected);
}

TEST(StructureStream, CloneReproducesTheTree)
{
    auto original = sampleStructure();
    std::unique_ptr<ZynObjectStructure> copy(original->clone());
    EXPECT_EQ(bytesOf(*copy), bytesOf(*original));
    EXPECT_TRUE(copy->useDynamicSvNames());
    ASSERT_EQ(copy->getChildrenMap().size(), 1u);
    auto* group = dynamic_cast<MemberGroup*>(copy->getChildrenMap()[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getParent(), copy.get());
    EXPECT_EQ(group->getGroupType(), GROUP_SLOT);
    EXPECT_EQ(group->getSvIdDelta(), (StartDelta{10, 20}));
    EXPECT_EQ(group->getParamIndexYDelta(), (StartDelta{5, 6}));
    EXPECT_EQ(group->getEnums(), "L,R|A,B,C");
    EXPECT_EQ(group->getDebugInfo(), "@ LINE : 7");
    auto* condition = dynamic_cast<IfDefinition*>(group->getChildrenMap()[0]);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->getCondition(), "Slot > 1");
    auto* scripted = dynamic_cast<EnumDefinition*>(condition->getChildrenMap()[1]);
    ASSERT_NE(scripted, nullptr);
    EXPECT_TRUE(scripted->isScript());

    std::unique_ptr<ZynObjectStructureBase> base(original->cloneStructure());
    EXPECT_NE(dynamic_cast<ZynObjectStructure*>(base.get()), nullptr);
}

TEST(StructureStream, OlderVersionsLackDebugTextAndGroupSeparators)
{
    MemberGroup group(GROUP_BAND, 2, "Band", 3u, {0, 1}, {0, 1}, {0, 1}, {0, 1});
    group.setSpaceString("-");
    group.setDebugInfo("gone");
    ZynMemoryStream current;
    group.serialize(current);
    std::vector<unsigned char> bytes = current.getData();

    // Version 2: drop the debug String (4 zero-length bytes after the condition); version 1
    // also drops the two trailing Strings.
    std::vector<unsigned char> v2(bytes.begin(), bytes.begin() + 8);
    v2.insert(v2.end(), bytes.begin() + 8 + 4 + 4, bytes.end());
    VersionStream old(2);
    old.write(v2.data(), static_cast<unsigned int>(v2.size()));
    MemberGroup read2;
    read2.deserialize(old);
    EXPECT_EQ(read2.getDebugInfo(), "");
    EXPECT_EQ(read2.getSpaceString(), "-");
    EXPECT_EQ(read2.getCount(), 3u);

    std::vector<unsigned char> v1(v2.begin(), v2.end() - (4 + 1) - (4 + 1));
    VersionStream oldest(1);
    oldest.write(v1.data(), static_cast<unsigned int>(v1.size()));
    MemberGroup read1;
    read1.deserialize(oldest);
    EXPECT_EQ(read1.getSpaceString(), "_");
    EXPECT_EQ(read1.getDelimiterString(), "_");
    EXPECT_EQ(read1.getGroupType(), GROUP_BAND);
}

// Member part with no properties, condition or debug text, then `children` child records.
void writeBareMemberPart(ZynStream& stream, unsigned int children)
{
    stream.writeZynULong(0);
    stream.writeZynString("");
    stream.writeZynString("");
    stream.writeZynULong(children);
}

TEST(StructureStream, MalformedRecordsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(ZynStream&)> write;
    };
    std::vector<Case> cases = {
        {"member type 22", [](ZynStream& s) { s.writeZynULong(22); }},
        {"member type 0", [](ZynStream& s) { s.writeZynULong(0); }},
        {"typed member not readable here", [](ZynStream& s) { s.writeZynULong(3); s.writeZynUByte(6); }},
        {"group type 4",
         [](ZynStream& s) {
             s.writeZynULong(1);
             writeBareMemberPart(s, 0);
             s.writeZynULong(4);
         }},
        {"group count beyond the limit",
         [](ZynStream& s) {
             s.writeZynULong(1);
             writeBareMemberPart(s, 0);
             s.writeZynULong(0);
             s.writeZynULong(0);
             s.writeZynString("Chan");
             for (int i = 0; i < 8; ++i)
                 s.writeZynULong(0);
             s.writeZynULong(MemberGroup::MAX_COUNT + 1);
         }},
        {"child count past the data",
         [](ZynStream& s) {
             s.writeZynULong(2);
             writeBareMemberPart(s, 0xFFFFFFFF);
         }},
        {"nesting beyond the limit",
         [](ZynStream& s) {
             for (unsigned int i = 0; i <= StructureNode::MAX_STREAM_DEPTH; ++i) {
                 s.writeZynULong(2);
                 writeBareMemberPart(s, 1);
             }
         }},
    };
    for (auto& c : cases) {
        ZynMemoryStream stream;
        c.write(stream);
        try {
            delete StructureNode::deserializeMember(stream);
            ADD_FAILURE() << c.what << ": read";
        } catch (const ZynStreamReadException& e) {
            // Running out of data adds the offset to the text.
            EXPECT_EQ(std::string(e.what()).rfind("Stream read error", 0), 0u) << c.what;
        }
    }
}

}
}
