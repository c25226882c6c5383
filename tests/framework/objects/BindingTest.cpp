#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "tests/framework/objects/Fixture.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// An interface of class 22 with a float control (22 << 16 | 1) and a float meter (| 2).
class BlockInterface : public DeviceAbstractionInterface {
public:
    BlockInterface()
        : DeviceAbstractionInterface(22, "Block")
    {
        addParameterDefinition(new TestDAParameterDefinition(FLOAT32, 0x160001, "gain", 0, 2, 1, ZynValue(-100.0f),
                                                             ZynValue(100.0f), ZynValue(0.0f)));
        addParameterDefinition(new TestDAParameterDefinition(FLOAT32, 0x160002, "meter", DAParameterBase::SENSOR, 1,
                                                             1, ZynValue(-100.0f), ZynValue(100.0f), ZynValue(0.0f)));
    }
};

struct BoundTree : Tree {
    BoundTree()
    {
        da = new DeviceAbstraction(4, "Amp", block, nullptr);
        da->setParentPO(strip);
        strip->addDeviceAbstractionReference(4, "Amp", da, true);
        ScriptEngine::setScriptEngine(&scripts);
    }
    ~BoundTree() { ScriptEngine::setScriptEngine(nullptr); }
    float element(unsigned int column)
    {
        return da->getParameterAsZynValue(0x160001, DAParameterIndex(column, 0)).get<float>();
    }
    BlockInterface block;
    DeviceAbstraction* da;
    TestScriptEngine scripts;
};

}

TEST(Bindings, UnitsRawScriptAndOnChangeCopies)
{
    BoundTree t;
    t.strip->bind(1, 4, 0x160001, "", false, true, DAParameterIndex(0, 0));
    t.strip->bind(2, 4, ZynString("gain"), "sv*2", false, false, DAParameterIndex(1, 0));
    EXPECT_EQ(t.strip->getBindings().size(), 2u);

    t.sv(t.strip, 1).setValueFromUnits(7, Admin, true);
    EXPECT_EQ(t.element(0), 7.0f);
    t.da->setParameterFromDouble(0x160001, 1, DAParameterIndex(0, 0));
    t.sv(t.strip, 1).setValueFromUnits(7, Admin, true); // unchanged: the on-change binding copies nothing
    EXPECT_EQ(t.element(0), 1.0f);

    t.sv(t.strip, 2).setValueFromUnits(3, Admin, true);
    EXPECT_EQ(t.element(1), 6.0f);
    t.da->setParameterFromDouble(0x160001, 0, DAParameterIndex(1, 0));
    t.sv(t.strip, 2).setValueFromUnits(3, Admin, true); // without on-change every set is copied
    EXPECT_EQ(t.element(1), 6.0f);

    t.strip->pushSVs(false);
    EXPECT_EQ(t.element(0), 7.0f);
}

TEST(Bindings, RawCopyAndFailingScript)
{
    BoundTree t;
    t.strip->bind(1, 4, 0x160001, "", true, false, DAParameterIndex(0, 0));
    t.strip->bind(2, 4, 0x160001, "broken(", false, false, DAParameterIndex(1, 0));
    t.sv(t.strip, 1).setValueFromUnits(2.5, Admin, true);
    EXPECT_EQ(t.element(0), 2.5f);
    t.sv(t.strip, 2).setValueFromUnits(4, Admin, true);
    EXPECT_EQ(t.element(1), 4.0f);
}

TEST(Bindings, WrongClassOrMissingMembersCreateNothing)
{
    BoundTree t;
    EXPECT_STREQ(
        [&] {
            try {
                t.strip->bind(1, 4, (23u << 16) | 1, "", false, false, DAParameterIndex());
            } catch (const BadDeviceAbstractionException& e) {
                static std::string text;
                text = e.what();
                return text.c_str();
            }
            return "";
        }(),
        "Incorrect device abstraction. Id = 4. Required 23. Actual 22.");
    EXPECT_THROW(t.strip->bind(99, 4, 0x160001, "", false, false, DAParameterIndex()), BadSVException);
    EXPECT_THROW(t.strip->bind(1, 9, 0x160001, "", false, false, DAParameterIndex()), BadDeviceAbstractionException);
    EXPECT_THROW(t.strip->bind(1, 4, ZynString("nope"), "", false, false, DAParameterIndex()),
                 BadDAParameterException);
    EXPECT_TRUE(t.strip->getBindings().empty());
}

TEST(Bindings, SensorReadsComeBackThroughTheBinding)
{
    BoundTree t;
    size_t callbacksBefore = t.strip->getCallbacks().size();
    t.strip->bind(ZynString("Meter"), ZynString("Amp"), ZynString("meter"), "sv+1", false, false,
                  DAParameterIndex(0, 0));
    EXPECT_EQ(t.strip->getBindings().size(), 1u);
    EXPECT_EQ(t.strip->getCallbacks().size(), callbacksBefore); // a sensor gets no change callback

    // The sensor read of the state variable marks the element and the next tick reads it.
    t.sv(t.strip, 3).startSensorRead();
    EXPECT_TRUE(t.da->isDirty(0x160002, DAParameterIndex(0, 0), false));
    t.da->getParameterBase(0x160002).setValueFromDouble(41, DAParameterIndex(0, 0));
    EXPECT_EQ(t.sv(t.strip, 3).value.toDouble(), 42.0); // through "sv+1"

    // A change of another element does not touch the state variable.
    t.strip->bind(2, 4, 0x160001, "", false, false, DAParameterIndex(0, 0));
    t.da->setParameterFromDouble(0x160001, 9, DAParameterIndex(1, 0));
    EXPECT_EQ(t.sv(t.strip, 2).value.toDouble(), 0.0);
}

TEST(Bindings, DescriptionStreamForm)
{
    SVBindingInfo info(3, 4, 0x160001, "sv*2", true, false, DAParameterIndex(1, 2));
    ZynMemoryStream stream;
    info.serialize(stream);
    SVBindingInfo back;
    back.deserialize(stream);
    EXPECT_TRUE(back == info);

    ZynMemoryStream flags;
    SVBindingInfo().serialize(flags);
    std::vector<unsigned char> bytes = flags.getData();
    bytes[bytes.size() - 1] = 2;
    ZynMemoryStream patched;
    patched.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    SVBindingInfo read;
    read.deserialize(patched);
    EXPECT_TRUE(read.onChange);
}

TEST(Bindings, BindingVariables)
{
    BoundTree t;
    t.strip->bind(1, 4, 0x160001, "", false, false, DAParameterIndex(0, 0));
    SVBinding& binding = t.strip->getBindings().front()->getBinding();
    EXPECT_TRUE(binding.hasVariable("sv"));
    EXPECT_FALSE(binding.hasVariable("SV"));
    t.sv(t.strip, 1).setValueFromUnits(6, Admin, false);
    EXPECT_EQ(binding.getVariable("anything").toDouble(), 6.0);
    EXPECT_EQ(binding.getParentContext(), t.strip);
    EXPECT_EQ(t.strip->getBindings().front()->toString(), "Binding callback to 1");
}
