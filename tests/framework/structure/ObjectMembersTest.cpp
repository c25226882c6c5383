#include "framework/structure/MemberGroup.h"
#include "framework/structure/ObjectMembers.h"
#include "tests/framework/structure/StructureDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Vorn::test {
namespace {

std::vector<unsigned char> bytesOf(const StructureNode& member)
{
    ZynMemoryStream stream;
    StructureNode::serializeMember(stream, member);
    return stream.getData();
}

TEST(ObjectMembers, EveryKindReadsBackAsWritten)
{
    std::vector<std::unique_ptr<StructureNode>> members;
    members.emplace_back(new ZynObjectDefinition(300, "Sub"));
    members.emplace_back(new DADefinition(3, ZynString("Gain"), "Level"));
    members.emplace_back(new DADefinition(4, 22u, "Meter"));
    members.emplace_back(new DAReferenceDefinition(5, 22u, "Shared", "EQ", true));
    members.emplace_back(new BindingDefinition("A", "B", "C", true, false, DAParameterIndex(2, 3), ""));
    members.emplace_back(new InputDefinition("In", PORT_AUDIO | PORT_LOGIC));
    members.emplace_back(new OutputDefinition("Out", PORT_ANY));
    members.emplace_back(new LayoutDefinition(LAYOUT_AUTO));
    members.emplace_back(new FromInputDefinition("In", PORT_AUDIO));
    members.emplace_back(new ToOutputDefinition("Out", PORT_RESPONSE));
    members.emplace_back(new LayoutDADefinition("Amp", "in", "out", 1, 2, "x", "y"));
    members.emplace_back(new ToDADefinition("Amp", "in", 7, "x", ""));
    members.emplace_back(new FromDADefinition("Amp", "out", 8, "", "y"));
    members.emplace_back(new MemberGroup(GROUP_NUMBER, 9, "Loop", ZynString("n"), {1, 2}, {3, 4}, {5, 6}, {7, 8}));
    members.emplace_back(new EnumDefinition("On", false));
    members.emplace_back(new ExpandInfoMember(ExpandInfoMember::PARAM_INDEX_X, "3"));
    for (const auto& member : members) {
        member->addProperty("p", ZynValue(1.5));
        member->setCondition("c");
        member->setDebugInfo("@ LINE : 1");
        std::vector<unsigned char> written = bytesOf(*member);
        ZynMemoryStream stream;
        stream.write(written.data(), static_cast<unsigned int>(written.size()));
        std::unique_ptr<StructureNode> read(StructureNode::deserializeMember(stream));
        EXPECT_EQ(read->getMemberType(), member->getMemberType());
        EXPECT_EQ(bytesOf(*read), written) << "member type " << member->getMemberType();
    }
}

TEST(ObjectMembers, BindingRecordBytes)
{
    BindingDefinition binding("A", "B", "C", true, false, DAParameterIndex(2, 3), "");
    ZynMemoryStream stream;
    binding.serialize(stream);
    std::vector<unsigned char> expected(16, 0); // bare member part
    for (char c : {'A', 'B', 'C'})
        expected.insert(expected.end(), {0, 0, 0, 1, static_cast<unsigned char>(c)});
    expected.insert(expected.end(), {1, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0});
    EXPECT_EQ(stream.getData(), expected);

    expected[16 + 15] = 7; // any non-zero raw-copy byte reads as set
    ZynMemoryStream in;
    in.write(expected.data(), static_cast<unsigned int>(expected.size()));
    BindingDefinition read;
    read.deserialize(in);
    EXPECT_TRUE(read.getRawCopy());
    EXPECT_FALSE(read.getOnChange());
    EXPECT_EQ(read.getIndex(), DAParameterIndex(2, 3));
}

TEST(ObjectMembers, LayoutElementsBeforeVersion11HaveNoScripts)
{
    ToDADefinition element("Amp", "in", 7, "x", "y");
    ZynMemoryStream current;
    element.serialize(current);
    std::vector<unsigned char> bytes = current.getData();
    bytes.resize(bytes.size() - 2 * (4 + 1)); // drop the two scripts
    VersionStream old(10);
    old.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    ToDADefinition read;
    read.deserialize(old);
    EXPECT_EQ(read.getDAName(), "Amp");
    EXPECT_EQ(read.getParameterName(), "in");
    EXPECT_EQ(read.getPortOffset(), 7u);
    EXPECT_EQ(read.getXScript(), "");
}

TEST(ObjectMembers, LayoutElementsAreNumberedFromVersion12)
{
    std::vector<Expanded> log;
    struct {
        unsigned int version;
        unsigned int input, from, to, sv;
    } cases[] = {{11, 1, 0, 0, 2}, {12, 1, 2, 3, 4}};
    for (const auto& c : cases) {
        ZynObjectStructure root;
        auto* input = new InputDefinition("In", PORT_AUDIO);
        auto* layout = new LayoutDefinition(LAYOUT_SINGLE_PATH);
        auto* from = new FromInputDefinition("In", PORT_AUDIO);
        auto* to = new ToOutputDefinition("Out", PORT_AUDIO);
        layout->addMember(from);
        layout->addMember(to);
        auto* sv = new SVDouble(1, "Gain", &log);
        root.addMember(input);
        root.addMember(layout);
        root.addMember(sv);
        unsigned int counter = 1;
        root.initializeDefinitions(nullptr, counter, c.version);
        EXPECT_EQ(input->getUniqueId(), c.input) << c.version;
        EXPECT_EQ(from->getUniqueId(), c.from) << c.version;
        EXPECT_EQ(to->getUniqueId(), c.to) << c.version;
        EXPECT_EQ(sv->getUniqueId(), c.sv) << c.version;
    }
}

TEST(ObjectMembers, ElementTexts)
{
    DAParameterIndex at(2, 3);
    EXPECT_EQ(ToDADefinition("A", "in", 0, "", "").toString("Amp", at), "To DA : Amp(in[2, 3])");
    EXPECT_EQ(FromDADefinition("A", "in", 0, "", "").toString("Amp", at), "From DA : Amp(in[2,3])");
    EXPECT_EQ(LayoutDADefinition("A", "i", "o", 0, 0, "", "").toString("Amp", at), "Via DA : Amp(i[2, 3]o[2, 3])");
    EXPECT_EQ(FromInputDefinition("In", 1).toString("Chan_1_In", at), "From input : Chan_1_In Type : 1");
    EXPECT_EQ(ToOutputDefinition("Out", 8).toString("Out", at), "To output : Out Type : 8");
    EXPECT_EQ(LayoutDefinition::getTypeName(0), "Single Path");
    EXPECT_EQ(LayoutDefinition::getTypeName(1), "Auto");
    EXPECT_EQ(LayoutDefinition::getTypeName(2), "Unknown");
    EXPECT_EQ(LayoutDefinition::getTypeName(7), "Unknown");
}

TEST(ObjectMembers, ElementIndexesFromScriptsOrTheRecord)
{
    ScriptDouble scripts;
    scripts.results["x"] = 2.7;
    ZynObjectStructure structure;
    auto* layout = new LayoutDefinition(LAYOUT_AUTO);
    auto* group = new MemberGroup(GROUP_CHANNEL, 1, "Chan", 2u, {0, 1}, {0, 1}, {3, 1}, {1, 0});
    group->addMember(new ToDADefinition("channel::Amp", "in", 0, "", ""));
    group->addMember(new FromDADefinition("Amp", "out", 0, "x", "broken"));
    layout->addMember(group);
    structure.addMember(layout);

    // Collect what the structure is asked to add.
    struct Recording : ZynObjectStructure {
        void onLayout(bool, LayoutDefinition*) override {}
        void onToDA(const ZynString& name, ToDADefinition*, DAParameterIndex index) override
        {
            seen.push_back({name, index});
        }
        void onFromDA(const ZynString& name, FromDADefinition*, DAParameterIndex index) override
        {
            seen.push_back({name, index});
        }
        std::vector<std::pair<ZynString, DAParameterIndex>> seen;
    } recording;
    MemberInfo info;
    layout->expand(&recording, ExpandInfo(), info, true);
    std::vector<std::pair<ZynString, DAParameterIndex>> expected = {
        {"Chan_1_Amp", DAParameterIndex(3, 1)},
        {"Chan_1_Amp", DAParameterIndex(2, 0)},
        {"Chan_2_Amp", DAParameterIndex(4, 1)},
        {"Chan_2_Amp", DAParameterIndex(2, 0)},
    };
    EXPECT_EQ(recording.seen, expected);
}

}
}
