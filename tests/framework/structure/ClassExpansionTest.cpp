// A class built in code, expanded into a live object inside a small device tree.
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/structure/MemberGroup.h"
#include "framework/structure/ObjectMembers.h"
#include "tests/framework/objects/Fixture.h"
#include "tests/framework/structure/StructureDoubles.h"

#include <gtest/gtest.h>

namespace Vorn::test {
namespace {

// An interface of type 22 with a float control "gain" (0x160001, two columns), an input
// port parameter and an output port parameter.
class BlockInterface : public DeviceAbstractionInterface {
public:
    BlockInterface()
        : DeviceAbstractionInterface(22, "Block")
    {
        addParameterDefinition(new TestDAParameterDefinition(FLOAT32, 0x160001, "gain", 0, 2, 1, ZynValue(-100.0f),
                                                             ZynValue(100.0f), ZynValue(0.0f)));
        addParameterDefinition(new TestDAParameterDefinition(FLOAT32, 0x160002, "in", DAParameterBase::IN_PORT, 1,
                                                             1, ZynValue(0.0f), ZynValue(1.0f), ZynValue(0.0f)));
        addParameterDefinition(new TestDAParameterDefinition(FLOAT32, 0x160003, "out", DAParameterBase::OUT_PORT, 1,
                                                             1, ZynValue(0.0f), ZynValue(1.0f), ZynValue(0.0f)));
    }
};

std::vector<Expanded>* liveLog = nullptr;

// Stands in for a typed state-variable definition (data type Float32): adds a state
// variable under its full name, and streams its id and name.
class LiveSV : public SVDouble {
public:
    using SVDouble::SVDouble;
    ZynDataType getMemberDataType() const override { return FLOAT32; }
    void serialize(ZynStream& stream) const override
    {
        StructureNode::serialize(stream);
        stream.writeZynUWord(id);
        stream.writeZynString(name);
    }
    void deserialize(ZynStream& stream) override
    {
        StructureNode::deserialize(stream);
        id = stream.readZynUWord();
        stream.readZynString(name);
    }
    static StructureNode* make(unsigned int memberType, ZynDataType dataType)
    {
        return memberType == MT_SV && dataType == FLOAT32 ? new LiveSV(0, "", liveLog) : nullptr;
    }
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override
    {
        size_t before = log->size();
        SVDouble::expand(structure, info, memberInfo, evaluate);
        if (log->size() == before)
            return;
        ZynObject* object = structure->getParentObject();
        object->addSV(new TestSV(object, static_cast<unsigned short>(log->back().id), FLOAT32), log->back().name);
    }
};

std::unique_ptr<ZynObjectStructure> stripClass(std::vector<Expanded>* log)
{
    auto root = std::make_unique<ZynObjectStructure>();
    auto* channels = new MemberGroup(GROUP_CHANNEL, 1, "Chan", 2u, {0, 10}, {0, 16}, {0, 1}, {0, 0});
    channels->addMember(new LiveSV(1, "Gain", log));
    channels->addMember(new DADefinition(3, ZynString("Block"), "Level"));
    channels->addMember(new BindingDefinition("Gain", "Level", "gain", false, false, DAParameterIndex(0, 0), ""));
    channels->addMember(new InputDefinition("In", PORT_AUDIO));
    root->addMember(channels);

    auto* hidden = new IfDefinition("off");
    hidden->addMember(new LiveSV(2, "Hidden", log));
    root->addMember(hidden);
    auto* shown = new IfDefinition("on");
    shown->addMember(new OutputDefinition("Out", PORT_ANY));
    root->addMember(shown);

    root->addMember(new ZynObjectDefinition(300, "Sub"));

    auto* layout = new LayoutDefinition(LAYOUT_SINGLE_PATH);
    layout->addMember(new FromInputDefinition("Chan_1_In", PORT_AUDIO));
    layout->addMember(new LayoutDADefinition("Chan_1_Level", "", "", 0, 0, "", ""));
    layout->addMember(new ToOutputDefinition("Out", PORT_AUDIO));
    root->addMember(layout);
    return root;
}

struct ClassTree : Tree {
    ClassTree()
    {
        ZynObjectFactory::setDefaultStructureMaker([] { return new ZynObjectStructure(); });
        device->getDeviceAbstractionFactory()->addInterface(new BlockInterface());
        ZynObjectStructure child;
        child.addMember(new InputDefinition("Sub In", PORT_AUDIO));
        ZynObjectFactory::addStructure(300, "Child", child);
        liveLog = &log;
        StructureNode::setTypedMemberMaker(&LiveSV::make);
        scripts.results["off"] = 0.0;
        scripts.results["on"] = 1.0;
    }
    ~ClassTree()
    {
        ZynObjectFactory::removeStructure(300);
        StructureNode::setTypedMemberMaker(nullptr);
        installDoubles();
    }
    ScriptDouble scripts;
    std::vector<Expanded> log;
};

TEST(ClassExpansion, AClassBuiltInCodeBecomesALiveObject)
{
    ClassTree t;
    auto structure = stripClass(&t.log);
    auto* object = new ZynObject(20, 400, "Strip2", *structure);
    t.main->addChildPO(object);
    object->init(ZynObjectSettings());

    // State variables per channel, numbered and named by the group; the hidden one is absent.
    EXPECT_EQ(t.log, (std::vector<Expanded>{{1, "Chan_1_Gain"}, {11, "Chan_2_Gain"}}));
    EXPECT_EQ(object->findSV(ZynString("Chan_2_Gain"), Admin, true), 11);

    // Device abstractions 3 and 19 from the factory, each bound to its own column.
    EXPECT_EQ(object->findDeviceAbstractionId("Chan_1_Level"), 3u);
    EXPECT_EQ(object->findDeviceAbstractionId("Chan_2_Level"), 19u);
    EXPECT_EQ(object->findDeviceAbstraction(19)->getParentObject(), object);
    ASSERT_EQ(object->getBindings().size(), 2u);
    object->findSV(11, Admin)->setValueFromUnits(5, Admin, true);
    EXPECT_EQ(object->findDeviceAbstraction(19)
                  ->getParameterAsZynValue(0x160001, DAParameterIndex(1, 0))
                  .get<float>(),
              5.0f);

    // Ports in expansion order.
    EXPECT_EQ(object->getInputIndex("Chan_1_In"), 0u);
    EXPECT_EQ(object->getInputIndex("Chan_2_In"), 1u);
    EXPECT_EQ(object->getOutput("Out").getSupportedTypes(), PORT_ANY);

    // The child object takes the next free id and expands its own class.
    ASSERT_TRUE(t.main->hasProcessingObject(21, Admin));
    ZynObject* child = object->findChildObject(21, Admin);
    EXPECT_EQ(child->getInputIndex("Sub In"), 0u);

    // One layout of three elements, which joins into wires.
    WireMap wires;
    EXPECT_NO_THROW(object->getInternalWiring(wires));
    EXPECT_FALSE(wires.empty());

    // The object's copy of the class streams and reads back equal.
    ZynMemoryStream first;
    structure->serializeStructure(first);
    std::unique_ptr<ZynObjectStructure> copy(structure->clone());
    ZynMemoryStream second;
    copy->serializeStructure(second);
    EXPECT_EQ(first.getData(), second.getData());
}

TEST(ClassExpansion, DeviceAbstractionsFromTheDeviceOrByReference)
{
    ClassTree t;
    // The device already holds a device abstraction at (VD 1, object 20, id 3): it is taken over.
    auto* existing = new DeviceAbstraction(3, "Old", *t.device->getDeviceAbstractionFactory()->getInterface("Block"),
                                           nullptr);
    t.device->getDeviceAbstractions()[LocalDeviceAbstractionAddress(LocalObjectAddress(1, 20), 3)] = existing;
    ZynObjectStructure structure;
    structure.addMember(new DADefinition(3, ZynString("Block"), "Level"));
    structure.addMember(new DAReferenceDefinition(8, ZynString("Block"), "Shared", "Amp", false));
    auto* amp = new DeviceAbstraction(4, "Amp", *t.device->getDeviceAbstractionFactory()->getInterface("Block"),
                                      nullptr);
    t.strip->addDeviceAbstractionReference(4, "Amp", amp, true);

    auto* object = new ZynObject(20, 400, "Inner", structure);
    t.strip->addChildPO(object);
    object->init(ZynObjectSettings());
    EXPECT_EQ(object->findDeviceAbstraction(3), existing);
    EXPECT_EQ(existing->getName(), "Level");
    EXPECT_EQ(object->findDeviceAbstraction(8), amp);
    t.device->getDeviceAbstractions().erase(LocalDeviceAbstractionAddress(LocalObjectAddress(1, 20), 3));
    delete existing;
}

TEST(ClassExpansion, FailuresNameTheLinesTheyCrossed)
{
    ClassTree t;
    ZynObjectStructure structure;
    auto* group = new MemberGroup(GROUP_CHANNEL, 1, "Chan", 1u, {0, 1}, {0, 1}, {0, 1}, {0, 1});
    group->setDebugInfo("@ LINE : 3");
    auto* binding = new BindingDefinition("Missing", "Level", "gain", false, false, DAParameterIndex(), "");
    binding->setDebugInfo("@ LINE : 4");
    group->addMember(binding);
    structure.addMember(group);
    auto* object = new ZynObject(20, 400, "Broken", structure);
    t.main->addChildPO(object);
    try {
        object->init(ZynObjectSettings());
        ADD_FAILURE() << "no exception";
    } catch (const BadSVException& e) {
        EXPECT_STREQ(e.what(), "SV not found. SV name = Chan_1_Missing\n@ LINE : 4\n@ LINE : 3");
    }
}

}
}
