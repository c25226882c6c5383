#include "framework/config/Configuration.h"
#include "framework/config/Security.h"
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/ZynObjectFactory.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

ZynObjectSettings withStructure(const TestStructure& structure)
{
    ZynObjectSettings settings;
    settings.setStructure(structure.cloneStructure());
    return settings;
}

TestStructure gainClass()
{
    TestStructure s;
    s.svs = { { 1, "Gain", FLOAT32, SVBase::IN_PRESET, 0 }, { 2, "Mute", UBYTE, SVBase::IN_PRESET, 0 } };
    return s;
}

// Device "Dev" at node 0x22: VD 0, and VD 1 "Main" holding "Strip" (object 5, class 200)
// with "EQ" (object 7, class 201) inside it.
Configuration designed()
{
    Configuration config("Dev", 0x22);
    config.fileName = "design.xml";
    config.createVD(0, 50, "Manager", ZynObjectSettings());
    ConfigVDInstance& main = config.createVD(1, 100, "Main", ZynObjectSettings());
    main.description = "vd main";
    main.wires.push_back(Wire("Strip", ZynString("Out"), true, "Strip", ZynString("In"), false));

    ZynObjectSettings stripSettings = withStructure(gainClass());
    stripSettings.addSVValue(1, ZynValue(3.5f));
    stripSettings.addSVValue(ZynString("Mute"), ZynValue(static_cast<unsigned char>(1)));
    ConfigObjectInstance& strip = main.addChild(ConfigObjectInstance(5, 200, "Strip", stripSettings));
    strip.description = "strip instance";
    strip.wires.push_back(Wire("EQ", 0u, true, "EQ", 1u, false));

    ZynObjectSettings eqSettings = withStructure(gainClass());
    eqSettings.addSVValue(ZynString("Gain"), ZynValue(-2.0f));
    strip.addChild(ConfigObjectInstance(7, 201, "EQ", eqSettings));
    return config;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

struct Live {
    Live() { installDoubles(); }
    RecordingDevice device;
    Node& node = *device.getNode();
    TestSV& sv(unsigned char vd, unsigned int object, unsigned short id)
    {
        return static_cast<TestSV&>(*node.findSV(LocalSVAddress(vd, object, id), Admin));
    }
};

}

TEST(Configuration, StreamsAndReadsBackEqual)
{
    Configuration config = designed();
    config.createObjects = false;
    config.settings.addProperty("where", ZynValue(ZynString("hall")));
    config.wires.push_back(Wire("A", 2u, false, "B", 3u, true));
    ConfigObjectInstance& strip = config.vds.back().children.front();
    strip.settings.addDAProperties("Amp", { { "colour", ZynValue(ZynString("red")) } });
    strip.settings.addDAProperties(4u, { { "size", ZynValue(static_cast<unsigned int>(9)) } });
    strip.settings.addUserPermissions("guest", 0x10001);
    strip.settings.addSVUserPermissions("guest", ZynString("Gain"), 0x20000);

    ZynMemoryStream stream;
    config.serialize(stream);
    Configuration back("Other", 7);
    back.createVD(3, 3, "Stale", ZynObjectSettings()).addChild(ConfigObjectInstance(1, 1, "x", ZynObjectSettings()));
    back.wires.push_back(Wire("S", 0u, false, "T", 0u, false));
    back.deserialize(stream);
    EXPECT_EQ(stream.getReadPosition(), stream.getSize());
    EXPECT_TRUE(back == config);
    EXPECT_FALSE(back.createObjects);
    EXPECT_EQ(back.nodeAddress, 0x22);
    EXPECT_EQ(back.deviceName, "Dev");
    ASSERT_EQ(back.vds.size(), 2u);
    EXPECT_EQ(back.vds.back().children.front().children.front().name, "EQ");

    // The stream operators of one instance write the same form.
    ZynMemoryStream one;
    one << config.vds.back();
    ConfigVDInstance vd;
    one >> vd;
    EXPECT_TRUE(vd == config.vds.back());
}

TEST(Configuration, StreamFormOfASmallConfiguration)
{
    Configuration config("D", 0x0102);
    config.createVD(1, 2, "A", ZynObjectSettings());
    ZynMemoryStream stream;
    config.serialize(stream);

    ZynMemoryStream expected;
    auto emptySettings = [&] {
        for (int table = 0; table < 5; ++table)
            expected.writeZynULong(0);
    };
    expected.writeZynULong(1); // VDs
    expected.writeZynULong(0); // object id
    expected.writeZynUWord(2); // class id
    expected.writeZynString("A");
    emptySettings();
    expected.writeZynString(""); // description
    expected.writeZynULong(0); // children
    expected.writeZynULong(0); // wires
    expected.writeZynUByte(1); // VD id
    emptySettings();
    expected.writeZynString(""); // file name
    expected.writeZynUByte(1); // createObjects
    expected.writeZynUWord(0x0102);
    expected.writeZynString("D");
    expected.writeZynULong(0); // wires
    EXPECT_EQ(stream.getData(), expected.getData());

    // A cut stream fails in the stream layer.
    std::vector<unsigned char> bytes = stream.getData();
    ZynMemoryStream cut;
    cut.write(bytes.data(), static_cast<unsigned int>(bytes.size() - 3));
    Configuration partial;
    EXPECT_THROW(partial.deserialize(cut), ZynStreamReadException);
}

TEST(Configuration, DeeplyNestedStreamsAreRefused)
{
    ZynMemoryStream stream;
    stream.writeZynULong(1); // one VD
    for (int depth = 0; depth < 200; ++depth) {
        stream.writeZynULong(depth);
        stream.writeZynUWord(1);
        stream.writeZynString("n");
        for (int table = 0; table < 5; ++table)
            stream.writeZynULong(0);
        stream.writeZynString("");
        stream.writeZynULong(1); // one child, the next level
    }
    Configuration config;
    EXPECT_THROW(config.deserialize(stream), ZynStreamReadException);
}

TEST(Configuration, DesignText)
{
    Configuration small("D", 1);
    small.createVD(1, 2, "A", ZynObjectSettings());
    ZynStringOStream out;
    small.toXML(out);
    EXPECT_EQ(lines(out.str()), (std::vector<std::string> { "<Design Version='1'>", "\t<Device Name='D'>",
                                                            "\t<VirtualDeviceInstance Name='A' ID='1' ClassID='2'>",
                                                            "\t</VirtualDeviceInstance>", "\t</Device>", "</Design>",
                                                            "" }));

    Configuration config = designed();
    config.deviceName = "R&D <'lab'>";
    config.vds.back().settings.addSVValue(ZynString("Title"), ZynValue(ZynString("a\"b'<c>&d")));
    config.vds.back().settings.addSVValue(0x1002, ZynValue(static_cast<unsigned int>(7)));
    ZynStringOStream text;
    config.toXML(text);
    EXPECT_EQ(lines(text.str()),
              (std::vector<std::string> {
                  "<Design Version='1'>",
                  "\t<Device Name='R&amp;D &lt;&apos;lab&apos;&gt;'>",
                  "\t<VirtualDeviceInstance Name='Manager' ID='0' ClassID='50'>",
                  "\t</VirtualDeviceInstance>",
                  "\t<VirtualDeviceInstance Name='Main' ID='1' ClassID='100'>",
                  "\t\t<SvValue Name='Title'>a&quot;b&apos;&lt;c&gt;&amp;d</SvValue>",
                  "\t\t<SvValue ID='4098'>7</SvValue>",
                  "\t\t<ProcessingObjectInstance Name='Strip' ID='5' ClassID='200'>",
                  "\t\t\t<SvValue Name='Mute'>1</SvValue>",
                  "\t\t\t<SvValue ID='1'>" + std::string(ZynValue(3.5f).toString()) + "</SvValue>",
                  "\t\t\t<ProcessingObjectInstance Name='EQ' ID='7' ClassID='201'>",
                  "\t\t\t\t<SvValue Name='Gain'>" + std::string(ZynValue(-2.0f).toString()) + "</SvValue>",
                  "\t\t\t</ProcessingObjectInstance>",
                  "\t\t</ProcessingObjectInstance>",
                  "\t</VirtualDeviceInstance>",
                  "\t</Device>",
                  "</Design>",
                  "",
              }));
}

TEST(Configuration, ActivatesIntoANodeAndAgainWithoutCreating)
{
    Live live;
    Configuration config = designed();
    config.activate(live.node);

    VD* manager = live.node.findVD(0, Admin);
    EXPECT_EQ(manager->getName(), "Node");
    EXPECT_TRUE(manager->hasAttribute(ZynString("Serial_Number")));
    VD* main = live.node.findVD(1, Admin);
    EXPECT_EQ(main->getName(), "Main");
    ZynObject* strip = main->findChildObject(5, Admin);
    ZynObject* eq = main->findChildObject(7, Admin);
    EXPECT_EQ(strip->getClassId(), 200);
    EXPECT_EQ(eq->getParentObject(), strip);
    EXPECT_EQ(live.sv(1, 5, 1).value, ZynValue(3.5f));
    EXPECT_EQ(live.sv(1, 5, 2).value, ZynValue(static_cast<unsigned char>(1)));
    EXPECT_EQ(live.sv(1, 7, 1).value, ZynValue(-2.0f));
    EXPECT_EQ(main->getWires().size(), 1u);
    EXPECT_EQ(strip->getWires().size(), 1u);

    // Again: nothing is created; wires are appended once more and values set again.
    live.sv(1, 5, 1).setValue(ZynValue(0.0f), Admin, false);
    live.sv(1, 7, 1).setValue(ZynValue(0.0f), Admin, false);
    config.activate(live.node);
    EXPECT_EQ(live.node.findVD(1, Admin), main);
    EXPECT_EQ(main->findChildObject(5, Admin), strip);
    EXPECT_EQ(main->findChildObject(7, Admin), eq);
    EXPECT_EQ(live.sv(1, 5, 1).value, ZynValue(3.5f));
    EXPECT_EQ(live.sv(1, 7, 1).value, ZynValue(-2.0f));
    EXPECT_EQ(main->getWires().size(), 2u);
    EXPECT_EQ(strip->getWires().size(), 2u);

    // A configuration read back from its stream activates the same way.
    ZynMemoryStream stream;
    designed().serialize(stream);
    Configuration read;
    read.deserialize(stream);
    EXPECT_NO_THROW(read.merge(live.node));
    EXPECT_EQ(main->getWires().size(), 3u);
}

TEST(Configuration, OptionBitsReachNewVDsAndTheirChildren)
{
    Live live;
    Configuration config = designed();
    Configuration::OptionBits options;
    options.set(3);
    options.set(17);
    config.activate(live.node, &options);
    EXPECT_EQ(config.vds.front().settings.getOptions(), options);
    EXPECT_EQ(config.vds.back().children.front().settings.getOptions(), options);
    EXPECT_EQ(config.vds.back().children.front().children.front().settings.getOptions().count(), 0u);
}

TEST(Configuration, MergeCreatesNothingAndTellsWhere)
{
    for (bool before : { true, false }) {
        Live live;
        Configuration config = designed();
        config.createObjects = before;
        config.vds.front().description = "";
        try {
            config.merge(live.node);
            FAIL();
        } catch (const VornException& e) {
            EXPECT_EQ(lines(e.what()),
                      (std::vector<std::string> { "Cannot create vd in config", "", "IN FILE : design.xml" }));
        }
        EXPECT_EQ(config.createObjects, before);
        EXPECT_FALSE(live.node.hasVD(0, Admin));
    }

    // The VDs exist but an object does not.
    Live live;
    Configuration config = designed();
    config.activate(live.node);
    config.vds.back().children.front().addChild(ConfigObjectInstance(8, 201, "New", withStructure(gainClass())))
        .description = "new one";
    try {
        config.merge(live.node);
        FAIL();
    } catch (const VornException& e) {
        EXPECT_EQ(lines(e.what()), (std::vector<std::string> { "Cannot create object in config", "new one",
                                                               " Failed on child: New", "strip instance",
                                                               " Failed on child: Strip", "vd main",
                                                               "IN FILE : design.xml" }));
    }
    EXPECT_TRUE(config.createObjects);
    EXPECT_FALSE(live.node.findVD(1, Admin)->hasProcessingObject(8, Admin));
}

TEST(Configuration, AnObjectOfAnotherClassIsReplaced)
{
    Live live;
    Configuration config = designed();
    config.activate(live.node);
    VD* main = live.node.findVD(1, Admin);

    Configuration changed = designed();
    ConfigObjectInstance& strip = changed.vds.back().children.front();
    strip.classId = 300;
    strip.children.clear();
    strip.settings.addSVValue(1, ZynValue(9.0f));
    changed.activate(live.node);
    ZynObject* replaced = main->findChildObject(5, Admin);
    EXPECT_EQ(replaced->getClassId(), 300);
    EXPECT_EQ(live.sv(1, 5, 1).value, ZynValue(9.0f));
    EXPECT_FALSE(main->hasProcessingObject(7, Admin)); // the old object's children went with it

    // Without createObjects the other class is refused and the object stays.
    strip.classId = 301;
    EXPECT_THROW(changed.merge(live.node), VornException);
    EXPECT_EQ(main->findChildObject(5, Admin)->getClassId(), 300);
}

TEST(Configuration, FailuresCarryOneLinePerLayer)
{
    Live live;
    Configuration config = designed();
    config.activate(live.node);
    ConfigObjectInstance& strip = config.vds.back().children.front();
    ZynValue value(1.0f);
    value.setDebugInfo("line 12 of the design");
    strip.settings.addSVValue(ZynString("Nope"), value);
    try {
        config.activate(live.node);
        FAIL();
    } catch (const BadSVException& e) {
        std::vector<std::string> text = lines(e.what());
        ASSERT_EQ(text.size(), 6u) << e.what();
        EXPECT_NE(text[0].find("Nope"), std::string::npos);
        EXPECT_EQ(std::vector<std::string>(text.begin() + 1, text.end()),
                  (std::vector<std::string> { "line 12 of the design", "strip instance", " Failed on child: Strip",
                                              "vd main", "IN FILE : design.xml" }));
    }

    // A new object whose class has no structure anywhere is refused by the factory.
    Live other;
    Configuration bare("Dev", 1);
    bare.createVD(1, 100, "Main", ZynObjectSettings()).addChild(ConfigObjectInstance(3, 4242, "Bare", ZynObjectSettings()));
    EXPECT_THROW(bare.activate(other.node), BadProcessingObjectTypeException);
    EXPECT_FALSE(other.node.findVD(1, Admin)->hasProcessingObject(3, Admin));
    // ...unless the class registered one.
    ZynObjectFactory::addStructure(4242, "BareClass", gainClass());
    bare.activate(other.node);
    ZynObjectFactory::removeStructure(4242);
    EXPECT_TRUE(other.node.findVD(1, Admin)->hasProcessingObject(3, Admin));
}

TEST(Configuration, ARefusedNewObjectIsDeletedAndEarlierWorkStays)
{
    Live live;
    Configuration config("Dev", 1);
    ConfigVDInstance& main = config.createVD(1, 100, "Main", ZynObjectSettings());
    main.addChild(ConfigObjectInstance(5, 200, "Twin", withStructure(gainClass())));
    main.addChild(ConfigObjectInstance(6, 200, "Twin", withStructure(gainClass())));
    EXPECT_THROW(config.activate(live.node), BadObjectException);
    VD* vd = live.node.findVD(1, Admin);
    EXPECT_TRUE(vd->hasProcessingObject(5, Admin));
    EXPECT_FALSE(vd->hasProcessingObject(6, Admin));
}

TEST(Configuration, UpdatesReplaceDeviceAbstractionPropertiesAndApplyPermissions)
{
    SecurityManager::install();
    SecurityManager security;
    Live live;
    live.device.setSecurityManager(&security);
    User guest;
    guest.name = "guest";
    unsigned short guestId = security.addUser(guest);

    Configuration config = designed();
    config.activate(live.node);
    ZynObject* strip = live.node.findVD(1, Admin)->findChildObject(5, Admin);
    DeviceAbstractionInterface block(22, "Block");
    auto* amp = new DeviceAbstraction(4, "Amp", block, nullptr);
    amp->setParentPO(strip);
    strip->addDeviceAbstractionReference(4, "Amp", amp, true);
    auto* sink = new DeviceAbstraction(9, "Sink", block, nullptr);
    sink->setParentPO(strip);
    strip->addDeviceAbstractionReference(9, "Sink", sink, true);
    amp->getInstanceProperties()["old"] = ZynValue(1.0f);

    ConfigObjectInstance& instance = config.vds.back().children.front();
    instance.settings.addDAProperties("Amp", { { "colour", ZynValue(ZynString("red")) } });
    instance.settings.addDAProperties(9u, { { "size", ZynValue(static_cast<unsigned int>(3)) } });
    instance.settings.addUserPermissions("guest", 0x1);
    instance.settings.addSVUserPermissions("guest", ZynString("Gain"), 0x10000);
    config.vds.back().settings.addUserPermissions("guest", 0x1);
    config.activate(live.node);

    EXPECT_EQ(amp->getInstanceProperties(), (std::map<ZynString, ZynValue> { { "colour", ZynValue(ZynString("red")) } }));
    EXPECT_EQ(sink->getInstanceProperties().at("size"), ZynValue(static_cast<unsigned int>(3)));
    EXPECT_EQ(strip->getSecurity().getUserPermissions(guestId, 0xFFFFFFFF), 0x1u);
    EXPECT_EQ(strip->getSecurity().getSVUserPermissions(guestId, 1, 0x30000), 0x10000u);
    EXPECT_EQ(live.node.findVD(1, Admin)->getSecurity().getUserPermissions(guestId, 0x1), 0x1u);

    // An unknown device abstraction fails the update.
    instance.settings.addDAProperties("Missing", {});
    EXPECT_THROW(config.activate(live.node), DeviceAbstractionException);
    live.device.setSecurityManager(nullptr);
}
