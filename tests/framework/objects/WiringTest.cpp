#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/OpenArchitectureCompiler.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

std::string message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

// A block with one audio in-port and one audio out-port (class 30), or two in-ports (31).
class PortBlock : public DeviceAbstractionInterface {
public:
    PortBlock(unsigned int type, bool twoInputs, unsigned int portType = 1)
        : DeviceAbstractionInterface(type, "PortBlock")
    {
        auto add = [&](unsigned int number, const char* name, unsigned int flags) {
            auto* d = new TestDAParameterDefinition(STRING, (type << 16) | number, name, flags, 1, 1,
                                                    ZynValue(ZynString()), ZynValue(ZynString()),
                                                    ZynValue(ZynString()));
            d->setPortType(portType);
            addParameterDefinition(d);
        };
        add(1, "in", DAParameterBase::IN_PORT);
        add(2, twoInputs ? "in2" : "out", twoInputs ? DAParameterBase::IN_PORT : DAParameterBase::OUT_PORT);
    }
};

struct WiredTree : Tree {
    WiredTree()
    {
        definitions = std::make_shared<std::vector<std::shared_ptr<DefinitionBase>>>();
        strip->addInput(ZynObjectPort("In", 1, nullptr));
        strip->addOutput(ZynObjectPort("Out", 1, nullptr));
        addDA(strip, 1, "A", one);
        addDA(strip, 2, "B", one);
        addDA(strip, 3, "Twin", two);
    }
    void addDA(ZynObject* owner, unsigned int id, const char* name, DeviceAbstractionInterface& interface)
    {
        auto* da = new DeviceAbstraction(id, name, interface, nullptr);
        da->setParentPO(owner);
        owner->addDeviceAbstractionReference(id, name, da, true);
    }
    StructureMember* def(int memberType, unsigned int portType = 1, const ZynString& parameter = "")
    {
        definitions->push_back(std::make_shared<TestLayoutDefinition>(
            static_cast<unsigned int>(definitions->size() + 1), memberType, portType, parameter));
        return definitions->back().get();
    }
    WireEnd inEnd() { return WireEnd(WireEnd::INPUT_PORT, LocalObjectAddress(1, 5), 0, 0, {}, 0, 1); }
    WireEnd outEnd() { return WireEnd(WireEnd::OUTPUT_PORT, LocalObjectAddress(1, 5), 0, 0, {}, 0, 1); }
    WireEnd param(unsigned int da, unsigned int id) { return WireEnd(2, LocalObjectAddress(1, 5), da, id, {}, 0, 1); }

    PortBlock one { 30, false };
    PortBlock two { 31, true };
    std::shared_ptr<std::vector<std::shared_ptr<DefinitionBase>>> definitions;
};

}

TEST(Settings, TablesKeysAndStreamForm)
{
    ZynObjectSettings empty;
    ZynMemoryStream stream;
    empty.serialize(stream);
    EXPECT_EQ(stream.getData(), std::vector<unsigned char>(20, 0));

    ZynObjectSettings s;
    s.addSVValue(1, ZynValue(1.0f));
    s.addSVValue("Gain", ZynValue(2.0f));
    s.addAttributeValue("Flags", ZynValue((unsigned short)3));
    s.addDAProperties("Amp", { { "channels", ZynValue(2u) } });
    s.addProperty("colour", ZynValue(ZynString("red")));
    s.addProperties({ { "colour", ZynValue(ZynString("blue")) }, { "size", ZynValue(4u) } });
    s.addSVUserPermissions("bob", "Gain", 0x10000);
    s.addUserPermissions("bob", 1);
    s.addSVUserPermissions("bob", 2, 0x20000);
    EXPECT_EQ(s.getUserPermissions().at("bob").svMasks.size(), 2u);
    EXPECT_EQ(s.getUserPermissions().at("bob").objectMask, 1u);
    EXPECT_EQ(s.getProperties().at("colour"), ZynValue(ZynString("red")));
    EXPECT_EQ(&s.getDAProperties("none"), &s.getDAProperties("other"));
    EXPECT_TRUE(s.getDAProperties("none").empty());
    EXPECT_EQ(s.getSVValues().begin()->first.byName, true); // by-name keys come first

    ZynMemoryStream written;
    s.serialize(written);
    ZynObjectSettings back;
    back.addSVValue(9, ZynValue(9.0f));
    back.deserialize(written);
    EXPECT_TRUE(back == s);
    ZynValue found;
    EXPECT_FALSE(back.findSVValue(9, found));
    EXPECT_TRUE(back.findSVValue("Gain", found));
    EXPECT_EQ(found, ZynValue(2.0f));
    EXPECT_THROW(back.getStructure(), VornException);
}

TEST(Settings, InitTakesValuesByIdBeforeNameAndAppliesPermissions)
{
    Tree t;
    Device::setUserLookup([](SecurityManager*, const ZynString& name, unsigned short& id) {
        if (name != "bob")
            return false;
        id = 7;
        return true;
    });
    ZynObjectSettings s;
    s.addSVValue(1, ZynValue(1.0f));
    s.addSVValue("Gain", ZynValue(2.0f));
    s.addUserPermissions("bob", 1);
    s.addSVUserPermissions("bob", "Gain", 0x10000);
    s.addSVUserPermissions("bob", "Missing", 0x10000);
    s.addUserPermissions("nobody", 0xFFFFFFFF);
    ZynObject* o = new ZynObject(9, 200, "Second", stripClass());
    t.main->addChildPO(o);
    o->init(s);
    Device::setUserLookup(nullptr);
    EXPECT_EQ(t.sv(o, 1).value, ZynValue(1.0f));
    EXPECT_TRUE(o->checkPermissions(user(7), 1));
    EXPECT_TRUE(o->checkSVPermissions(user(7), 1, 0x10000));
    EXPECT_FALSE(o->checkSVPermissions(user(7), 2, 0x10000));

    ZynObjectSettings current;
    o->getObjectSettings(current);
    ZynValue gain;
    EXPECT_TRUE(current.findSVValue(1, gain));
    EXPECT_EQ(gain, ZynValue(1.0f));
    EXPECT_EQ(current.getAttributeValues().size(), 3u);
}

TEST(Ports, StreamFormAndOldVersions)
{
    ZynObjectPort port("In", 5, nullptr);
    port.setDisplayName("Input 1");
    port.addSV(1, 11);
    port.setInstanceProperty("colour", ZynValue(1u));
    ZynMemoryStream stream;
    port.serialize(stream);
    TestStructure structure;
    ZynObjectPort back;
    back.deserialize(stream, structure);
    EXPECT_TRUE(back == port);

    // Byte 0 for "no definition", and no definition id follows.
    ZynMemoryStream plain;
    ZynObjectPort("P", 1, nullptr).serialize(plain);
    EXPECT_EQ(plain.getData()[plain.getSize() - 9], 0);

    // A definition the structure does not know.
    TestLayoutDefinition foreign(77, MEMBER_FROM_INPUT);
    ZynMemoryStream withDefinition;
    ZynObjectPort("P", 1, &foreign).serialize(withDefinition);
    ZynObjectPort missing;
    EXPECT_EQ(message([&] { missing.deserialize(withDefinition, structure); }),
              "Serialization error : Port definition not found.");

    // Definition beats instance in getProperties; instance beats definition in getProperty.
    foreign.properties["colour"] = ZynValue(2u);
    ZynObjectPort defined("P", 1, &foreign);
    defined.setInstanceProperty("colour", ZynValue(3u));
    std::map<ZynString, ZynValue> all;
    defined.getProperties(all);
    EXPECT_EQ(all["colour"], ZynValue(2u));
    EXPECT_EQ(defined.getProperty("colour", ZynValue(0u)), ZynValue(3u));
}

TEST(Wires, StreamFormAndInternalWiring)
{
    Wire wire("Strip", ZynString("Out"), true, "", ZynString(), false);
    ZynMemoryStream stream;
    stream << wire;
    Wire back;
    stream >> back;
    EXPECT_TRUE(back == wire);

    WiredTree t;
    t.main->addInput(ZynObjectPort("MainIn", 3, nullptr));
    t.main->addWire(Wire("", 0u, false, "Strip", 0u, false)); // main input 0 -> strip input 0
    t.main->addWire(Wire("Strip", 0u, true, "Strip", 0u, false));
    t.main->addWire(Wire("Nobody", 0u, true, "Strip", 0u, false)); // starts at main's own output: none
    WireMap map;
    EXPECT_EQ(message([&] { t.main->getInternalWiring(map); }), "Output port not found");
    EXPECT_EQ(map.size(), 1u); // the later source replaced the first for the same destination
    EXPECT_EQ(map.begin()->second.kind, WireEnd::OUTPUT_PORT);
    EXPECT_EQ(map.begin()->first.portTypeMask, 1u); // 3 & 1
}

TEST(Layouts, SinglePathAndAuto)
{
    WiredTree t;
    WireMap map;
    DALayout single(LAYOUT_SINGLE_PATH);
    single.addElement("In", t.def(MEMBER_FROM_INPUT), {});
    single.addElement("A", t.def(MEMBER_LAYOUT_DA), {});
    single.addElement("Out", t.def(MEMBER_TO_OUTPUT), {});
    single.addInternalWires(*t.strip, map);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(t.param(1, 0x1E0001)), t.inEnd());
    EXPECT_EQ(map.at(t.outEnd()), t.param(1, 0x1E0002));

    struct Case {
        std::vector<int> members;
        const char* error;
        size_t entries;
    };
    for (const Case& c : std::vector<Case> {
             { { MEMBER_TO_OUTPUT }, "no exception", 0 }, // one element adds nothing
             { { MEMBER_FROM_INPUT, MEMBER_LAYOUT_DA }, "no exception", 1 }, // ends on a DA: left open
             { { MEMBER_FROM_INPUT, MEMBER_FROM_INPUT }, "Error in Single Path", 0 },
             { { MEMBER_LAYOUT_DA, MEMBER_TO_OUTPUT }, "Error in Single Path", 0 },
         }) {
        DALayout layout(LAYOUT_SINGLE_PATH);
        for (int m : c.members)
            layout.addElement(m == MEMBER_LAYOUT_DA ? "A" : (m == MEMBER_TO_OUTPUT ? "Out" : "In"), t.def(m), {});
        WireMap m;
        EXPECT_EQ(message([&] { layout.addInternalWires(*t.strip, m); }), c.error);
        EXPECT_EQ(m.size(), c.entries);
    }

    DALayout chain(LAYOUT_AUTO);
    chain.addElement("In", t.def(MEMBER_FROM_INPUT), {});
    chain.addElement("A", t.def(MEMBER_LAYOUT_DA), {});
    chain.addElement("B", t.def(MEMBER_LAYOUT_DA), {});
    chain.addElement("Out", t.def(MEMBER_TO_OUTPUT), {});
    WireMap autoMap;
    chain.addInternalWires(*t.strip, autoMap);
    EXPECT_EQ(autoMap.size(), 3u);
    EXPECT_EQ(autoMap.at(t.param(2, 0x1E0001)), t.param(1, 0x1E0002));

    DALayout unbalanced(LAYOUT_AUTO);
    unbalanced.addElement("In", t.def(MEMBER_FROM_INPUT), {});
    WireMap none;
    EXPECT_EQ(message([&] { unbalanced.addInternalWires(*t.strip, none); }), "Error in auto layout");
    DALayout(LAYOUT_AUTO).addInternalWires(*t.strip, none);
    EXPECT_TRUE(none.empty());

    DALayout ambiguous(LAYOUT_SINGLE_PATH);
    ambiguous.addElement("In", t.def(MEMBER_FROM_INPUT), {});
    ambiguous.addElement("Twin", t.def(MEMBER_TO_DA), {});
    EXPECT_EQ(message([&] { ambiguous.addInternalWires(*t.strip, none); }), "Ambiguous DA param");
    DALayout named(LAYOUT_SINGLE_PATH);
    named.addElement("In", t.def(MEMBER_FROM_INPUT), {});
    named.addElement("Twin", t.def(MEMBER_TO_DA, 1, "in2"), {});
    named.addInternalWires(*t.strip, none);
    EXPECT_EQ(none.size(), 1u);

    DALayout mismatch(LAYOUT_SINGLE_PATH);
    mismatch.addElement("In", t.def(MEMBER_FROM_INPUT, 2), {});
    mismatch.addElement("A", t.def(MEMBER_LAYOUT_DA), {});
    EXPECT_EQ(message([&] { mismatch.addInternalWires(*t.strip, none); }), "Port does not match layout type");
}

TEST(Layouts, StreamForm)
{
    WiredTree t;
    DALayout layout(LAYOUT_AUTO);
    layout.addElement("In", t.def(MEMBER_FROM_INPUT), DAParameterIndex(1, 2));
    ZynMemoryStream stream;
    layout.serialize(stream);
    TestStructure structure;
    structure.definitions = t.definitions;
    DALayout back;
    back.deserialize(stream, structure);
    EXPECT_TRUE(back == layout);
}

TEST(Compiler, ResolvesSourcesAndOrdersBlocks)
{
    OpenArchitectureCompiler compiler;
    WireEnd a(2, LocalObjectAddress(1, 9), 1, 1, {}, 0, 1);
    WireEnd b(2, LocalObjectAddress(1, 5), 2, 1, {}, 0, 1);
    WireEnd p(1, LocalObjectAddress(1, 5), 0, 0, {}, 0, 1);
    WireEnd q(0, LocalObjectAddress(1, 7), 0, 0, {}, 0, 1);
    WireMap map { { p, a }, { q, p }, { b, q } };
    compiler.removeNonTerminals(map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(b), a);
    EXPECT_EQ(map.at(p), a);
    std::list<LocalDeviceAbstractionAddress> order { LocalDeviceAbstractionAddress(9, 9, 9) };
    compiler.calculateRunOrder(map, 1, order);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order.front().object, 5u);
    compiler.calculateRunOrder(map, 2, order);
    EXPECT_TRUE(order.empty());

    // A port fed by itself keeps itself; an undriven input stays the source.
    WireEnd self(1, LocalObjectAddress(1, 3), 0, 0, {}, 0, 1);
    WireEnd undriven(0, LocalObjectAddress(1, 0), 0, 0, {}, 0, 1);
    WireMap loops { { self, self }, { b, undriven } };
    compiler.removeNonTerminals(loops);
    EXPECT_EQ(loops.at(self), self);
    EXPECT_EQ(loops.at(b), undriven);
}

TEST(Compiler, AWiringLoopEndsInsteadOfHanging)
{
    OpenArchitectureCompiler compiler;
    WireEnd x(1, LocalObjectAddress(1, 3), 0, 0, {}, 0, 1);
    WireEnd y(1, LocalObjectAddress(1, 4), 0, 0, {}, 0, 1);
    WireEnd b(2, LocalObjectAddress(1, 5), 2, 1, {}, 0, 1);
    WireMap map { { x, y }, { y, x }, { b, x } };
    compiler.removeNonTerminals(map);
    EXPECT_EQ(map.size(), 3u);

    WiredTree t;
    std::list<LocalDeviceAbstractionAddress> order;
    WireMap empty;
    compiler.compile(*t.eq, empty, 1, order);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(order.empty());
}
