// A class built in code, expanded into a live object inside a small device tree.
#include "framework/core/ZynMemoryStream.h"
#include "framework/definitions/TypedDefinitions.h"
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
        addParameterDefinition(
            new DAParameterDefinition<float>(0x160001, "gain", 0, 2, 1, "", "", 0, -100.0f, 100.0f, 0.0f));
        addParameterDefinition(new DAParameterDefinition<float>(0x160002, "in", DAParameterBase::IN_PORT, 1, 1, "",
                                                                "", 1, 0.0f, 1.0f, 0.0f));
        addParameterDefinition(new DAParameterDefinition<float>(0x160003, "out", DAParameterBase::OUT_PORT, 1, 1, "",
                                                                "", 1, 0.0f, 1.0f, 0.0f));
    }
};

std::unique_ptr<ZynObjectStructure> stripClass()
{
    auto root = std::make_unique<ZynObjectStructure>();
    auto* channels = new MemberGroup(GROUP_CHANNEL, 1, "Chan", 2u, {0, 10}, {0, 16}, {0, 1}, {0, 0});
    auto* gain = new SVDefinition<float>(1, 0, "Gain", "Vol", 0x50000, 7, -100.0f, 100.0f, 0.0f);
    gain->addMember(new AttributeValueDefinition("Max", "fifty"));
    channels->addMember(gain);
    auto* mode = new SVDefinition<unsigned char>(2, 0, "Mode", "", 0x50000, 7, 0, 1, 0);
    mode->addMember(new EnumDefinition("Off", false));
    mode->addMember(new EnumDefinition("On", false));
    channels->addMember(mode);
    auto* level = new DADefinition(3, ZynString("Block"), "Level");
    level->addMember(new PropertyInstanceDefinition<int>("Size", true, "four", 0));
    channels->addMember(level);
    auto* trim = new DAParameterValueDefinition<float>("Level", "gain", DAParameterIndex(1, 0));
    trim->setValue(250.0f);
    channels->addMember(trim);
    channels->addMember(new BindingDefinition("Gain", "Level", "gain", false, false, DAParameterIndex(0, 0), ""));
    channels->addMember(new InputDefinition("In", PORT_AUDIO));
    root->addMember(channels);

    auto* hidden = new IfDefinition("off");
    hidden->addMember(new SVDefinition<float>(2, 0, "Hidden", "", 0x50000, 7, -100.0f, 100.0f, 0.0f));
    root->addMember(hidden);
    auto* shown = new IfDefinition("on");
    shown->addMember(new OutputDefinition("Out", PORT_ANY));
    root->addMember(shown);

    root->addMember(new ZynObjectDefinition(300, "Sub"));
    auto* info = new AttributeDefinition<ZynString>(40, "Info", "", "", "none");
    info->addMember(new EnumDefinition("none", false));
    root->addMember(info);
    root->addMember(new PropertyInstanceDefinition<ZynString>("Label", true, "label", ""));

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
        scripts.results["off"] = 0.0;
        scripts.results["on"] = 1.0;
        scripts.results["fifty"] = 50.0;
        scripts.results["four"] = 4.0;
        scripts.texts["label"] = "Strip";
    }
    ~ClassTree()
    {
        ZynObjectFactory::removeStructure(300);
        installDoubles();
    }
    ScriptDouble scripts;
};

TEST(ClassExpansion, AClassBuiltInCodeBecomesALiveObject)
{
    ClassTree t;
    auto structure = stripClass();
    auto* object = new ZynObject(20, 400, "Strip2", *structure);
    t.main->addChildPO(object);
    object->init(ZynObjectSettings());

    // State variables per channel, numbered and named by the group; the hidden one is absent.
    EXPECT_EQ(object->findSV(ZynString("Chan_1_Gain"), Admin, true), 1);
    EXPECT_EQ(object->findSV(ZynString("Chan_2_Gain"), Admin, true), 11);
    EXPECT_EQ(object->findSV(ZynString("Chan_2_Vol"), Admin, true), 11) << "the alias, decorated alike";
    EXPECT_EQ(object->findSV(ZynString("Chan_2_Mode"), Admin, true), 12);
    EXPECT_FALSE(object->hasSV(ZynString("Hidden"), Admin, true));
    EXPECT_EQ(object->getSVNames().size(), 6u);
    auto& gain = dynamic_cast<SV<float>&>(*object->findSV(11, Admin));
    EXPECT_EQ(gain.getMax(), 50.0f) << "set by the attribute value";
    EXPECT_EQ(gain.getChannel(), 1u);
    SVBase* mode = object->findSV(12, Admin);
    EXPECT_EQ(mode->getEnums(), (std::vector<ZynString>{"Off", "On"}));
    EXPECT_EQ(&mode->getEnums(), &object->findSV(2, Admin)->getEnums()) << "both channels share the definition's";

    // An attribute with its enumeration name, and instance properties on the object and the DA.
    AttributeBase* attribute = object->findAttribute(40);
    EXPECT_EQ(attribute->getName(), "Info");
    ASSERT_EQ(attribute->getNumEnums(), 1u);
    EXPECT_EQ(attribute->getEnum(0), "none");
    EXPECT_EQ(object->getProperty("Label", ZynValue()), ZynValue(ZynString("Strip")));
    EXPECT_EQ(object->findDeviceAbstraction(19)->getProperty("Size", ZynValue()), ZynValue(4));
    EXPECT_EQ(object->getProperty("Size", ZynValue(0)), ZynValue(0));
    // The parameter value, clamped to the parameter's maximum.
    EXPECT_EQ(object->findDeviceAbstraction(3)->getParameterAsZynValue(0x160001, DAParameterIndex(1, 0)),
              ZynValue(100.0f));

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
    auto* own = dynamic_cast<ZynObjectStructure*>(object->getStructure());
    ASSERT_NE(own, nullptr);
    ZynMemoryStream first;
    own->serializeStructure(first);
    std::unique_ptr<ZynObjectStructure> copy(own->clone());
    ZynMemoryStream second;
    copy->serializeStructure(second);
    EXPECT_EQ(first.getData(), second.getData());

    // Its state variables and attributes stream by definition and read back through a
    // structure read from that stream.
    object->findSV(12, Admin)->setValueFromUnits(1, Admin, true);
    gain.setMin(-20.0f);
    ZynMemoryStream records;
    own->serializeStructure(records);
    own->serializeSV(records, *object->findSV(12, Admin));
    own->serializeSV(records, gain);
    own->serializeAttribute(records, *attribute);
    ZynObjectStructure read;
    read.deserializeStructure(records, object);
    std::unique_ptr<SVBase> modeBack(read.deserializeSV(records));
    std::unique_ptr<SVBase> gainBack(read.deserializeSV(records));
    std::unique_ptr<AttributeBase> attributeBack(read.deserializeAttribute(records));
    EXPECT_EQ(modeBack->getId(), 12);
    EXPECT_EQ(modeBack->getDefinition()->getUniqueId(), object->findSV(12, Admin)->getDefinition()->getUniqueId());
    EXPECT_EQ(modeBack->getValueAsZynValue(Admin, false), ZynValue(static_cast<unsigned char>(1)));
    auto& gainCopy = dynamic_cast<SV<float>&>(*gainBack);
    EXPECT_TRUE(gainCopy.hasOverride());
    EXPECT_EQ(gainCopy.getMin(), -20.0f);
    EXPECT_EQ(gainCopy.getName(), "Chan_2_Gain");
    EXPECT_EQ(attributeBack->getId(), 40);
    EXPECT_EQ(attributeBack->getValueAsZynValue(), ZynValue(ZynString("none")));
    EXPECT_EQ(attributeBack->getDefinition()->getUniqueId(), attribute->getDefinition()->getUniqueId());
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
    // A reference script names the device abstraction by its text result.
    t.scripts.texts["ampName"] = "Amp";
    structure.addMember(new DAReferenceDefinition(9, ZynString("Block"), "Scripted", "ampName", true));
    auto* amp = new DeviceAbstraction(4, "Amp", *t.device->getDeviceAbstractionFactory()->getInterface("Block"),
                                      nullptr);
    t.strip->addDeviceAbstractionReference(4, "Amp", amp, true);

    auto* object = new ZynObject(20, 400, "Inner", structure);
    t.strip->addChildPO(object);
    object->init(ZynObjectSettings());
    EXPECT_EQ(object->findDeviceAbstraction(3), existing);
    EXPECT_EQ(existing->getName(), "Level");
    EXPECT_EQ(object->findDeviceAbstraction(8), amp);
    EXPECT_EQ(object->findDeviceAbstraction(9), amp);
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

// Expands a structure into a fresh object of VD 1 with the given settings.
ZynObject* expandInto(ClassTree& t, const ZynObjectStructure& structure, unsigned int id,
                      const ZynObjectSettings& settings = ZynObjectSettings())
{
    auto* object = new ZynObject(id, 400, "Obj" + std::to_string(id), structure);
    t.main->addChildPO(object);
    object->init(settings);
    return object;
}

TEST(TypedMembers, StateVariableIdsConditionsAndInitialValues)
{
    ClassTree t;
    ZynObjectStructure structure;
    auto* hidden = new SVDefinition<int>(3, 0, "Hidden", "", 0x50000, 7, 0, 10, 0);
    hidden->setCondition("off");
    auto* counted = new EnumDefinition("never", false);
    hidden->addMember(counted);
    structure.addMember(hidden);
    structure.addMember(new SVDefinition<int>(4, 0, "Level", "", 0x50000, 7, 0, 10, 20));
    structure.addMember(new ExpandInfoMember(ExpandInfoMember::SV_ID, "2"));
    structure.addMember(new SVDefinition<int>(65535, 0, "Wrapped", "", 0x50000, 7, 0, 10, 0));
    ZynObjectSettings settings;
    settings.addSVValue("Wrapped", ZynValue(6));
    ZynObject* object = expandInto(t, structure, 30, settings);

    EXPECT_FALSE(object->hasSV(3, Admin));
    EXPECT_EQ(object->findSV(ZynString("Wrapped"), Admin, true), 1) << "65535 + 2 wraps to 1";
    EXPECT_EQ(object->findSV(1, Admin)->getValueAsZynValue(Admin, false), ZynValue(6));
    EXPECT_EQ(object->findSV(4, Admin)->getValueAsZynValue(Admin, false), ZynValue(10)) << "default range-checked";
}

TEST(TypedMembers, AttributeValuesActOnTheOpenStateVariableOnly)
{
    ClassTree t;
    t.scripts.texts["three"] = "3";
    ZynObjectStructure structure;
    auto* level = new SVDefinition<int>(1, 0, "Level", "", 0x50000, 7, 0, 10, 0);
    level->addMember(new AttributeValueDefinition("Min", "three"));
    level->addMember(new AttributeValueDefinition("Max", "1"));
    level->addMember(new AttributeValueDefinition("Instance_Name", "1"));
    structure.addMember(level);
    structure.addMember(new AttributeValueDefinition("Min", "1"));
    ZynObject* object = expandInto(t, structure, 31);
    auto& sv = dynamic_cast<SV<int>&>(*object->findSV(1, Admin));
    EXPECT_EQ(sv.getMin(), 3) << "a text result through the text conversion";
    EXPECT_EQ(sv.getMax(), 1);
    EXPECT_EQ(sv.getName(), "Level") << "a number leaves a text attribute as it was";

    ZynObjectStructure wrong;
    auto* bad = new SVDefinition<int>(1, 0, "Level", "", 0x50000, 7, 0, 10, 0);
    auto* unknown = new AttributeValueDefinition("Colour", "1");
    unknown->setDebugInfo("@ LINE : 12");
    bad->addMember(unknown);
    wrong.addMember(bad);
    try {
        expandInto(t, wrong, 32);
        ADD_FAILURE() << "no exception";
    } catch (const BadAttributeException& e) {
        EXPECT_STREQ(e.what(), "Attribute not found. Attrib name = Colour\n@ LINE : 12");
    }
}

TEST(TypedMembers, AttributesPerRepetition)
{
    ClassTree t;
    ZynObjectStructure structure;
    structure.addMember(new ExpandInfoMember(ExpandInfoMember::SV_ID, "65520"));
    structure.addMember(new AttributeDefinition<unsigned char>(32, "Wrapped", 0, 100, 200));
    auto* group = new MemberGroup(GROUP_CHANNEL, 1, "Chan", 2u, {0, 1}, {0, 1}, {0, 1}, {0, 0});
    auto* mode = new AttributeDefinition<unsigned char>(1, "Mode", 0, 3, 1);
    mode->addMember(new EnumDefinition("A", false));
    mode->addMember(new PropertyInstanceDefinition<int>("Colour", true, "four", 0));
    group->addMember(mode);
    structure.addMember(group);
    ZynObject* object = expandInto(t, structure, 33);

    AttributeBase* wrapped = object->findAttribute(16);
    EXPECT_EQ(wrapped->getName(), "Wrapped");
    EXPECT_EQ(wrapped->getValueAsDouble(), 200.0) << "not clamped at creation";
    for (unsigned short id : {65521, 65522}) {
        AttributeBase* attribute = object->findAttribute(id);
        EXPECT_EQ(attribute->getName(), id == 65521 ? "Chan_1_Mode" : "Chan_2_Mode");
        EXPECT_EQ(attribute->getNumEnums(), 1u);
        EXPECT_EQ(attribute->getProperty("Colour", ZynValue()), ZynValue(4));
    }
    object->findAttribute(65521)->setInstanceProperty("Colour", ZynValue(9));
    EXPECT_EQ(object->findAttribute(65522)->getProperty("Colour", ZynValue()), ZynValue(4));
}

TEST(TypedMembers, ParameterValues)
{
    ClassTree t;
    t.scripts.texts["text"] = "12";
    t.scripts.results["number"] = 7.0;
    ZynObjectStructure structure;
    structure.addMember(new DADefinition(3, ZynString("Block"), "Level"));
    auto* missing = new DAParameterValueDefinition<float>("Nope", "gain", DAParameterIndex(0, 0));
    structure.addMember(missing);
    auto* wrongType = new DAParameterValueDefinition<int>("Level", "gain", DAParameterIndex(0, 0));
    wrongType->setValue(9);
    structure.addMember(wrongType);
    structure.addMember(new DAParameterValueDefinition<float>("Level", "nothing", DAParameterIndex(0, 0)));
    structure.addMember(new DAParameterValueDefinition<float>("Level", "gain", DAParameterIndex(5, 0)));
    structure.addMember(new DAParameterValueDefinition<float>("Level", "gain", DAParameterIndex(0, 0), "text"));
    structure.addMember(new ExpandInfoMember(ExpandInfoMember::PARAM_INDEX_X, "1"));
    structure.addMember(new DAParameterValueDefinition<float>("Level", "gain", DAParameterIndex(0, 0), "number"));
    ZynObject* object = expandInto(t, structure, 34);
    DeviceAbstraction* da = object->findDeviceAbstraction(3);
    EXPECT_EQ(da->getParameterAsZynValue(0x160001, DAParameterIndex(0, 0)), ZynValue(12.0f)) << "through the text";
    EXPECT_EQ(da->getParameterAsZynValue(0x160001, DAParameterIndex(1, 0)), ZynValue(7.0f)) << "index moved by 1";

    // Called directly, the type mismatch is reported.
    try {
        wrongType->setParameter(da, 0x160001, DAParameterIndex(0, 0));
        ADD_FAILURE() << "no exception";
    } catch (const BadDAParameterTypeException& e) {
        EXPECT_STREQ(e.what(), "Incorrect control type. Control ID = 1441793");
    }
}

TEST(TypedMembers, PropertyInstancesConvertScriptResultsSafely)
{
    ClassTree t;
    t.scripts.results["2.5"] = 2.5;
    t.scripts.results["nan"] = std::nan("");
    t.scripts.results["yes"] = 1.0;
    t.scripts.texts["word"] = "hello";
    t.scripts.texts["big"] = "12345678901";
    struct Case {
        StructureNode* member;
        ZynValue expected;
    };
    std::vector<Case> cases{
        {new PropertyInstanceDefinition<unsigned char>("a", true, "2.5", 0), ZynValue(static_cast<unsigned char>(3))},
        {new PropertyInstanceDefinition<signed char>("b", true, "-2.5", 0), ZynValue(static_cast<signed char>(-3))},
        {new PropertyInstanceDefinition<int>("c", true, "0.49", 0), ZynValue(0)},
        {new PropertyInstanceDefinition<int>("d", true, "-0.5", 0), ZynValue(-1)},
        // Beyond the range of the type the result saturates; NaN and negatives give 0 unsigned.
        {new PropertyInstanceDefinition<unsigned char>("e", true, "300", 0), ZynValue(static_cast<unsigned char>(255))},
        {new PropertyInstanceDefinition<signed char>("f", true, "200", 0), ZynValue(static_cast<signed char>(127))},
        {new PropertyInstanceDefinition<unsigned short>("g", true, "-4", 0), ZynValue(static_cast<unsigned short>(0))},
        {new PropertyInstanceDefinition<unsigned int>("h", true, "nan", 0), ZynValue(0u)},
        {new PropertyInstanceDefinition<ZynError>("i", true, "2.9", ZynError()), ZynValue(ZynError(2))},
        {new PropertyInstanceDefinition<float>("j", true, "0.1", 0.0f), ZynValue(0.1f)},
        {new PropertyInstanceDefinition<short>("k", true, "yes", 0), ZynValue(static_cast<short>(1))},
        {new PropertyInstanceDefinition<short>("l", true, "word", 0), ZynValue(static_cast<short>(0))},
        {new PropertyInstanceDefinition<ZynString>("m", true, "5", ""), ZynValue(ZynString("5"))},
        {new PropertyInstanceDefinition<ZynString>("n", true, "fails", ""), ZynValue(ZynString(""))},
        {new PropertyInstanceDefinition<long long>("o", true, "big", 0), ZynValue(12345678901LL)},
        {new PropertyInstanceDefinition<ZynUnits>("p", false, "2.5", ZynUnits(9)), ZynValue(ZynUnits(2.5))},
    };
    ZynObjectStructure structure;
    for (const Case& c : cases)
        structure.addMember(c.member);
    auto* hidden = new PropertyInstanceDefinition<int>("hidden", true, "1", 0);
    hidden->setCondition("off");
    structure.addMember(hidden);
    ZynObject* object = expandInto(t, structure, 35);
    for (const Case& c : cases) {
        auto* member = static_cast<PropertyInstanceDefinitionBase*>(c.member);
        EXPECT_EQ(object->getProperty(member->getPropertyName(), ZynValue()), c.expected) << member->getScript();
    }
    EXPECT_EQ(object->getProperty("hidden", ZynValue(-1)), ZynValue(-1));
}

TEST(TypedMembers, DynamicNamesResolveOnlyExactGeneratedNames)
{
    ClassTree t;
    ZynObjectStructure structure;
    structure.setDynamicSvNames(true);
    structure.addMember(new SVDefinition<int>(1, 0, "Gain", "", 0x50000, 7, 0, 10, 0));
    structure.addMember(new SVDefinition<int>(2, 0, "GainTrim", "", 0x50000, 7, 0, 10, 0));
    auto* group = new MemberGroup(GROUP_CHANNEL, 1, "Chan", 2u, {10, 10}, {0, 1}, {0, 1}, {0, 0});
    group->addMember(new SVDefinition<int>(1, 0, "Level", "Vol", 0x50000, 7, 0, 10, 0));
    structure.addMember(group);
    ZynObject* object = expandInto(t, structure, 36);

    EXPECT_TRUE(object->getSVNames().empty()) << "registered by id only";
    EXPECT_EQ(object->findSV(2, Admin)->getName(), "GainTrim");
    EXPECT_EQ(object->findSV(21, Admin)->getName(), "Chan 2 Level") << "rebuilt names use single spaces";
    EXPECT_EQ(object->findSV(21, Admin)->getAlias(), "");
    struct Case {
        const char* name;
        int id;
    } cases[] = {{"Gain", 1}, {"GainTrim", 2}, {"Chan 1 Level", 11}, {"Chan 2 Level", 21},
                 {"gain", -1}, {"Gai", -1}, {"Trim", -1}, {"xGain", -1}, {"Chan 2 Level ", -1},
                 {"Chan_2_Level", -1}, {"Chan 3 Level", -1}, {"Level", -1}, {"", -1}};
    for (const Case& c : cases) {
        if (c.id < 0) {
            EXPECT_FALSE(object->hasSV(ZynString(c.name), Admin, true)) << c.name;
            EXPECT_THROW(object->findSV(ZynString(c.name), Admin, true), BadSVException) << c.name;
        } else {
            EXPECT_EQ(object->findSV(ZynString(c.name), Admin, true), c.id) << c.name;
        }
    }
}

}
}
