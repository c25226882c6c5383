#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionFactory.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/TypedStream.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

class Counting : public DeviceAbstraction {
public:
    using DeviceAbstraction::DeviceAbstraction;
    void updateHardware() override { ++updates; }
    void readSensor(unsigned int parameterId, const DAParameterIndex& index) override
    {
        reads.push_back({ parameterId, index });
    }
    int updates = 0;
    std::vector<std::pair<unsigned int, DAParameterIndex>> reads;
};

// Records the reports that reach the owner.
class Owner : public ZynObject {
public:
    Owner()
        : ZynObject(1)
    {
    }
    void onParameterChange(unsigned int, unsigned int parameterId, const DAParameterIndex& index,
                           DAParameterBase&) override
    {
        reports.push_back({ parameterId, index });
    }
    std::vector<std::pair<unsigned int, DAParameterIndex>> reports;
};

class Block : public DeviceAbstractionInterface {
public:
    Block()
        : DeviceAbstractionInterface(22, "Block")
    {
        auto add = [this](unsigned int id, const char* name, unsigned int flags, unsigned int w, unsigned int h) {
            addParameterDefinition(new TestDAParameterDefinition(FLOAT32, id, name, flags, w, h, ZynValue(-10.0f),
                                                                 ZynValue(10.0f), ZynValue(0.0f)));
        };
        add(0x160001, "plain", 0, 3, 2);
        add(0x160002, "event", DAParameterBase::EVENT, 1, 1);
        add(0x160003, "silent", DAParameterBase::SILENT, 1, 1);
        add(0x160004, "meter", DAParameterBase::SENSOR, 2, 1);
    }
};

struct BlockFixture {
    BlockFixture()
    {
        installDoubles();
        da.setParentPO(&owner);
    }
    Block block;
    Owner owner;
    Counting da { 1, "Amp", block, nullptr };
};

}

TEST(DAParameter, ShapeIndexDirtyAndListeners)
{
    TestDAParameter flat(FLOAT32, 7, "p", 0, 0, 0, 0, "", "", ZynValue(-10.0f), ZynValue(10.0f), ZynValue(0.0f));
    EXPECT_EQ(flat.getWidth(), 1u);
    EXPECT_EQ(flat.getElementCount(), 1u);
    EXPECT_FALSE(flat.isDirty(DAParameterIndex(0, 0), false));

    TestDAParameter p(FLOAT32, 7, "p", 0, 0, 4, 2, "", "", ZynValue(-10.0f), ZynValue(10.0f), ZynValue(0.0f));
    EXPECT_EQ(p.getIndex(DAParameterIndex(3, 1)), 7u);
    EXPECT_EQ(p.getIndex(DAParameterIndex(5, 0)), 5u);
    EXPECT_THROW(p.getValue(DAParameterIndex(0, 2)), BadDAParameterIndexException);
    p.dirty(DAParameterIndex(0, 9)); // out of range: nothing
    EXPECT_FALSE(p.isDirty(DAParameterIndex(0, 9), true));

    struct Listener : DAParameterListener {
        void onChange(DAParameterBase&, const DAParameterIndex&, bool changed) override { calls.push_back(changed); }
        std::vector<bool> calls;
    } a, b;
    p.addListener(&a);
    p.addListener(&b);
    p.addListener(&a);
    EXPECT_EQ(p.getListeners(), (std::vector<DAParameterListener*> { &b, &a }));
    p.removeListener(&b);
    p.removeListener(&b);
    EXPECT_TRUE(p.setValueFromDouble(12, DAParameterIndex(0, 0)));
    EXPECT_FALSE(p.setValueFromDouble(12, DAParameterIndex(0, 0)));
    EXPECT_EQ(p.getValueAsDouble(DAParameterIndex(0, 0)), 10.0);
    EXPECT_TRUE(p.isDirty(DAParameterIndex(0, 0), true));
    EXPECT_EQ(a.calls, (std::vector<bool> { true, false }));
}

// A round of calls takes the listeners there were when it started, less those removed
// by an earlier one of the round; short lists and long ones alike.
TEST(DAParameter, ListenersChangedFromInsideARound)
{
    struct Listener : DAParameterListener {
        void onChange(DAParameterBase& parameter, const DAParameterIndex&, bool) override
        {
            ++calls;
            if (drop)
                parameter.removeListener(drop);
            if (add)
                parameter.addListener(add);
        }
        int calls = 0;
        DAParameterListener* drop = nullptr;
        DAParameterListener* add = nullptr;
    };
    for (std::size_t count : { 3u, 40u }) {
        TestDAParameter p(FLOAT32, 7, "p", 0, 0, 1, 1, "", "", ZynValue(-10.0f), ZynValue(10.0f), ZynValue(0.0f));
        std::vector<Listener> listeners(count);
        Listener late;
        for (Listener& listener : listeners)
            p.addListener(&listener);
        listeners[0].drop = &listeners[count - 1];
        listeners[0].add = &late;
        listeners[1].drop = &listeners[1]; // itself: still called this once
        p.setValueFromDouble(1, DAParameterIndex(0, 0));
        for (std::size_t n = 0; n + 1 < count; ++n)
            EXPECT_EQ(listeners[n].calls, 1) << count << " listeners, number " << n;
        EXPECT_EQ(listeners[count - 1].calls, 0) << count;
        EXPECT_EQ(late.calls, 0) << count;
        EXPECT_EQ(p.getListeners().size(), count - 1) << count;
        listeners[0].drop = listeners[0].add = nullptr;
        p.setValueFromDouble(2, DAParameterIndex(0, 0));
        EXPECT_EQ(late.calls, 1) << count;
        EXPECT_EQ(listeners[1].calls, 1) << count;
    }
}

// A listener of one element is called, in its place in the list, for that element only;
// adding it again without an element makes it a listener of all.
TEST(DAParameter, ListenersOfOneElement)
{
    std::vector<std::string> log;
    struct Listener : DAParameterListener {
        Listener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
        void onChange(DAParameterBase&, const DAParameterIndex& index, bool) override
        {
            log.push_back(name + std::to_string(index.column) + std::to_string(index.row));
        }
        std::vector<std::string>& log;
        std::string name;
    } a(log, "a"), b(log, "b"), c(log, "c"), d(log, "d");
    TestDAParameter p(FLOAT32, 7, "p", 0, 0, 4, 2, "", "", ZynValue(-10.0f), ZynValue(10.0f), ZynValue(0.0f));
    p.addListener(&a);
    p.addListener(&b, DAParameterIndex(1, 0));
    p.addListener(&c, DAParameterIndex(2, 1));
    p.addListener(&d);
    EXPECT_EQ(p.getListeners(), (std::vector<DAParameterListener*> { &a, &b, &c, &d }));
    p.setValueFromDouble(1, DAParameterIndex(1, 0));
    p.setValueFromDouble(1, DAParameterIndex(2, 1));
    p.setValueFromDouble(1, DAParameterIndex(0, 1));
    EXPECT_EQ(log, (std::vector<std::string> { "a10", "b10", "d10", "a21", "c21", "d21", "a01", "d01" }));

    log.clear();
    p.addListener(&b);
    p.removeListener(&a);
    p.setValueFromDouble(2, DAParameterIndex(2, 1));
    p.setValueFromDouble(2, DAParameterIndex(3, 1));
    EXPECT_EQ(p.getListeners(), (std::vector<DAParameterListener*> { &c, &d, &b }));
    EXPECT_EQ(log, (std::vector<std::string> { "c21", "d21", "b21", "d31", "b31" }));
}

TEST(DAParameter, DescriptionStreamFormAndCorruptSizes)
{
    TestDAParameter p(FLOAT32, 0xFDE80001, "p", 0x22, 1, 3, 2, "channels", "rows", ZynValue(-10.0f),
                      ZynValue(10.0f), ZynValue(0.5f));
    p.setValueFromDouble(3, DAParameterIndex(2, 1));
    ZynMemoryStream stream;
    p.serialize(stream);
    TestDAParameter back(FLOAT32);
    back.deserialize(stream);
    EXPECT_EQ(back.getName(), "p");
    EXPECT_EQ(back.getId(), 0xFDE80001u);
    EXPECT_EQ(back.getWidth(), 3u);
    EXPECT_EQ(back.getHeight(), 2u);
    EXPECT_EQ(back.getFlags(), 0x22u);
    EXPECT_EQ(back.getPortType(), 1u);
    EXPECT_EQ(back.getWidthOption(), "channels");
    EXPECT_TRUE(back.isDirty(DAParameterIndex(2, 1), false));
    EXPECT_FALSE(back.isDirty(DAParameterIndex(1, 1), false));
    EXPECT_EQ(back.getValueAsDouble(DAParameterIndex(2, 1)), 3.0);

    // A shape beyond what a parameter can hold is refused before anything is allocated.
    ZynMemoryStream huge;
    huge.writeZynString("x");
    huge.writeZynULong(1);
    huge.writeZynULong(0);
    huge.writeZynULong(0x10000);
    huge.writeZynULong(0x10000);
    huge.writeZynULong(0);
    TestDAParameter refused(FLOAT32);
    EXPECT_THROW(refused.deserialize(huge), ZynStreamReadException);
}

TEST(AttributeBase, EnumsAndStreamWithItsType)
{
    installDoubles();
    std::unique_ptr<AttributeBase> a(
        makeAttribute(FLOAT32, 4, "Level", ZynValue(-1.0f), ZynValue(1.0f), ZynValue(0.25f)));
    EXPECT_EQ(a->getNumEnums(), 0u);
    std::vector<ZynString> texts { "a", "b", "c" };
    a->setEnums(texts);
    EXPECT_EQ(a->getEnum(1), "b");
    ZynString copy = a->getName();
    copy += "!";
    EXPECT_EQ(a->getName(), "Level");

    ZynMemoryStream stream;
    AttributeBase::serializeAttribute(stream, *a);
    EXPECT_EQ(stream.getData()[0], 6);
    std::unique_ptr<AttributeBase> back(AttributeBase::deserializeAttribute(stream));
    EXPECT_EQ(back->getId(), 4);
    EXPECT_EQ(back->getName(), "Level");
    EXPECT_EQ(back->getNumEnums(), 3u);
    EXPECT_EQ(back->getValueAsZynValue(), ZynValue(0.25f));

    std::vector<ZynString> none;
    a->setEnums(none);
    EXPECT_EQ(a->getNumEnums(), 0u);

    ZynMemoryStream unknown;
    unknown.writeZynUByte(200);
    EXPECT_THROW(AttributeBase::deserializeAttribute(unknown), ZynStreamReadException);

    ZynMemoryStream cut;
    cut.writeZynUByte(6);
    cut.writeZynUWord(4);
    EXPECT_THROW(AttributeBase::deserializeAttribute(cut), ZynStreamReadException);
}

TEST(DeviceAbstraction, UpdatesAndReportsAfterWrites)
{
    BlockFixture f;
    struct Case {
        unsigned int parameter;
        double value;
        int updates;
        size_t reports;
    };
    // Plain: a change updates and reports, the same value does neither; event: both always;
    // silent: never; sensor: reports without updating.
    for (const Case& c : std::vector<Case> { { 0x160001, 1, 1, 1 },
                                             { 0x160001, 1, 0, 0 },
                                             { 0x160002, 0, 1, 1 },
                                             { 0x160003, 5, 0, 0 },
                                             { 0x160004, 2, 0, 1 } }) {
        f.da.updates = 0;
        f.owner.reports.clear();
        f.da.setParameterFromDouble(c.parameter, c.value, DAParameterIndex(0, 0));
        EXPECT_EQ(f.da.updates, c.updates) << std::hex << c.parameter;
        EXPECT_EQ(f.owner.reports.size(), c.reports) << std::hex << c.parameter;
    }
}

TEST(DeviceAbstraction, LockDefersUpdates)
{
    BlockFixture f;
    f.da.unlock();
    EXPECT_TRUE(f.owner.reports.empty());
    f.da.lock();
    f.da.lock();
    f.da.update();
    f.da.unlock();
    EXPECT_EQ(f.da.updates, 0);
    EXPECT_TRUE(f.da.isUpdatePending());
    f.da.unlock();
    EXPECT_EQ(f.da.updates, 1);
    EXPECT_FALSE(f.da.isUpdatePending());
    EXPECT_EQ(f.owner.reports.size(), 4u);

    f.da.lock();
    f.da.update();
    f.da.setParameterFromString("lock" == ZynString("lock") ? PARAMETER_LOCK_DEPTH : 0, "0", DAParameterIndex(0, 0));
    EXPECT_EQ(f.da.updates, 2);
}

TEST(DeviceAbstraction, PushSensorsAndSizing)
{
    BlockFixture f;
    f.da.pushParameters();
    std::vector<std::pair<unsigned int, DAParameterIndex>> expected;
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 3; ++x)
            expected.push_back({ 0x160001, DAParameterIndex(x, y) });
    ASSERT_GE(f.owner.reports.size(), 6u);
    EXPECT_EQ(std::vector<decltype(expected)::value_type>(f.owner.reports.begin(), f.owner.reports.begin() + 6),
              expected);
    EXPECT_EQ(f.owner.reports.back().first, PARAMETER_LOCK_DEPTH);

    f.da.updates = 0;
    f.da.startSensorRead(0x160001, DAParameterIndex(0, 0)); // not a sensor
    EXPECT_EQ(f.da.updates, 0);
    f.da.startSensorRead(0x160004, DAParameterIndex(1, 0));
    EXPECT_EQ(f.da.updates, 1);
    f.da.timerTick(50);
    f.da.timerTick(50);
    ASSERT_EQ(f.da.reads.size(), 1u);
    EXPECT_EQ(f.da.reads[0].second, DAParameterIndex(1, 0));
}

TEST(DeviceAbstraction, SizesFromOptionsAreRangeChecked)
{
    installDoubles();
    DA_SystemSinksInterface sinks;
    DeviceAbstraction da(7, "Sinks", sinks, nullptr);
    EXPECT_EQ(da.getType(), 65001u);
    EXPECT_EQ(da.getParameterMap().size(), 3u);
    EXPECT_EQ(da.getParameterBase(0xFDE90001).getName(), "i_sinks");
    EXPECT_EQ(da.getProperty("channels", ZynValue(0u)), ZynValue(1u));
    da.setInstanceProperty("channels", ZynValue(8u));
    da.optionsInit();
    EXPECT_EQ(da.getParameterBase(0xFDE90001).getWidth(), 8u);
    EXPECT_EQ(da.getParameterBase(PARAMETER_LOCK_DEPTH).getWidth(), 1u);
    da.getInstanceProperties().erase("channels");
    da.optionsInit();
    EXPECT_EQ(da.getParameterBase(0xFDE90001).getWidth(), 1u);

    for (double bad : { -3.0, std::nan(""), 1e12, std::numeric_limits<double>::infinity() }) {
        da.setInstanceProperty("channels", ZynValue(bad));
        EXPECT_THROW(da.optionsInit(), VornException) << bad;
        EXPECT_EQ(da.getParameterBase(0xFDE90001).getWidth(), 1u);
    }
    EXPECT_THROW(da.findParameter("nothing"), BadDAParameterException);
    EXPECT_THROW(da.getParameterBase(5), BadDAParameterException);
}

TEST(DeviceAbstraction, ElementsOfAllParametersTogetherAreBounded)
{
    installDoubles();
    auto definition = [](ZynDataType type, unsigned int id, unsigned int width, unsigned int height,
                         const ZynString& widthOption, const ZynString& heightOption, const ZynValue& value) {
        return makeDAParameterDefinition(type, id, "p", 0, width, height, widthOption, heightOption, 0, value, value,
                                         value);
    };
    DeviceAbstractionInterface interface(5, "Sized");
    for (unsigned int id = 1; id <= 3; ++id)
        interface.addParameterDefinition(definition(FLOAT64, id, 1, 1, "n", "", ZynValue(0.0)));
    interface.addParameterDefinition(definition(STRING, 4, 1, 1, "", "m", ZynValue(ZynString(std::string(100, 'x')))));
    DeviceAbstraction da(1, "Sized", interface, nullptr);

    struct Case {
        double n;
        double m;
        bool fits;
    };
    for (Case c : { Case { 1000, 1000, true }, Case { 400000, 1, false }, // 1.2 million elements
                    Case { 1, 300000, false }, // 300000 strings of 100 bytes
                    Case { 100000, 1, true } }) {
        da.setInstanceProperty("n", ZynValue(c.n));
        da.setInstanceProperty("m", ZynValue(c.m));
        const unsigned int width = da.getParameterBase(1).getWidth();
        const unsigned int height = da.getParameterBase(4).getHeight();
        if (c.fits) {
            EXPECT_NO_THROW(da.optionsInit()) << c.n << " " << c.m;
            EXPECT_EQ(da.getParameterBase(3).getWidth(), c.n);
            EXPECT_EQ(da.getParameterBase(4).getHeight(), c.m);
        } else {
            // Refused before any parameter changes.
            EXPECT_THROW(da.optionsInit(), VornException) << c.n << " " << c.m;
            EXPECT_EQ(da.getParameterBase(1).getWidth(), width);
            EXPECT_EQ(da.getParameterBase(4).getHeight(), height);
        }
    }

    // Definitions whose parameters hold too many elements together refuse the abstraction.
    DeviceAbstractionInterface large(6, "Large");
    for (unsigned int id = 1; id <= 3; ++id)
        large.addParameterDefinition(definition(UBYTE, id, 1024, 512, "", "", ZynValue(static_cast<unsigned char>(0))));
    EXPECT_THROW(DeviceAbstraction(2, "Large", large, nullptr), VornException);
}

TEST(DeviceAbstraction, PropertiesWithADefinitionAndStreamForm)
{
    installDoubles();
    DA_DSPSinksInterface sinks;
    TestDADefinition definition(3);
    definition.properties["channels"] = ZynValue(2u);
    DeviceAbstraction da(7, "Sinks", sinks, &definition);
    da.setInstanceProperty("channels", ZynValue(4u));
    std::map<ZynString, ZynValue> all;
    da.getProperties(all);
    EXPECT_EQ(all["channels"], ZynValue(2u));
    EXPECT_EQ(da.getProperty("channels", ZynValue(0u)), ZynValue(4u));
    da.optionsInit();
    Owner owner;
    EXPECT_THROW(da.setParameterFromString(0xFDEB0002, "left", DAParameterIndex(3, 0)), ParentPoNotSetException);
    da.setParentPO(&owner);
    da.setParameterFromString(0xFDEB0002, "left", DAParameterIndex(3, 0));
    ZynMemoryStream stream;
    EXPECT_THROW(da.setParameterFromString(0xFDEB0002, "x", DAParameterIndex(4, 0)), BadDAParameterIndexException);
    da.lock();
    da.serialize(stream);

    DeviceAbstraction back(&definition);
    back.setId(9);
    back.deserialize(stream);
    EXPECT_EQ(back.getType(), 65003u);
    EXPECT_EQ(back.getName(), "Sinks");
    EXPECT_EQ(back.getId(), 9u);
    EXPECT_EQ(back.getParameterAsString(0xFDEB0002, DAParameterIndex(3, 0)), "left");
    EXPECT_TRUE(back.isLocked());
    EXPECT_EQ(back.getInstanceProperties(), da.getInstanceProperties());
}

TEST(DAInterface, BuiltinsDuplicatesAndStreamForm)
{
    installDoubles();
    DA_SystemSourcesInterface sources;
    EXPECT_TRUE(sources.implementsType(65000));
    EXPECT_FALSE(sources.implementsType(65001));
    auto* duplicate = new TestDAParameterDefinition(STRING, 0xFDE80001, "again", 0, 1, 1, ZynValue(ZynString()),
                                                    ZynValue(ZynString()), ZynValue(ZynString()));
    try {
        sources.addParameterDefinition(duplicate);
        FAIL();
    } catch (const DuplicateDAParameterException& e) {
        EXPECT_STREQ(e.what(), "Duplicate control found. Control ID = 4259840001");
    }
    delete duplicate;
    EXPECT_EQ(sources.getDefinitions().size(), 1u);

    DA_SystemSinksInterface sinks;
    ZynMemoryStream stream;
    sinks.serialize(stream);
    DeviceAbstractionInterface back;
    back.deserialize(stream);
    EXPECT_EQ(back.getType(), 65001u);
    EXPECT_EQ(back.getName(), "SystemSinks");
    ASSERT_EQ(back.getDefinitions().size(), 2u);
    const DAParameterDefinitionBase& from = *back.getDefinitions().at(0xFDE90002);
    EXPECT_EQ(from.getName(), "p_from");
    EXPECT_EQ(from.getWidthOption(), "channels");
    EXPECT_EQ(back.getDefinitions().at(0xFDE90001)->getFlags(), 0x10u);
    EXPECT_EQ(back.getProperties().at("channels"), ZynValue(1u));

    DeviceAbstractionInterface empty(5, "");
    ZynMemoryStream bytes;
    empty.serialize(bytes);
    ZynMemoryStream expected;
    expected.writeZynULong(0);
    expected.writeZynULong(5);
    expected.writeZynString("");
    expected.writeZynULong(0);
    EXPECT_EQ(bytes.getData(), expected.getData());
}

TEST(DAFactory, InterfacesByTypeAndName)
{
    installDoubles();
    DeviceAbstractionFactory factory;
    const char* names[] = { "SystemSources", "SystemSinks", "DSPSources", "DSPSinks" };
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_EQ(factory.getInterface(65000 + i)->getName(), names[i]);
        EXPECT_EQ(factory.getInterface(ZynString(names[i]))->getType(), 65000 + i);
    }
    DeviceAbstractionInterface* unknown = factory.getInterface(42);
    EXPECT_EQ(unknown->getName(), "unknown");
    EXPECT_EQ(factory.getInterface(42), unknown);
    EXPECT_THROW(factory.getInterface(ZynString("unknown")), BadDeviceAbstractionTypeException);

    std::unique_ptr<DeviceAbstraction> byName(
        factory.CreateDeviceAbstraction(ZynString("DSPSinks"), 7, "S", nullptr, nullptr, {}));
    EXPECT_EQ(byName->getType(), 65003u);
    std::unique_ptr<DeviceAbstraction> unknownDA(factory.CreateDeviceAbstraction(42, 1, "U", nullptr, nullptr, {}));
    EXPECT_EQ(unknownDA->getParameterMap().size(), 1u); // only the lock parameter

    factory.addInterface(new DeviceAbstractionInterface(65000, "Replacement"));
    EXPECT_EQ(factory.getInterface(ZynString("SystemSources"))->getName(), "Replacement");
    factory.resetInterfaces();
    EXPECT_EQ(factory.getInterface(65000)->getName(), "SystemSources");
    EXPECT_THROW(factory.getInterface(ZynString("Replacement")), BadDeviceAbstractionTypeException);
}
