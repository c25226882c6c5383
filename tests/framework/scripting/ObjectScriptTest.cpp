#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/SVBase.h"
#include "framework/scripting/ObjectScript.h"
#include "tests/framework/objects/Fixture.h"
#include "tests/framework/scripting/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// A state variable whose writes fail with an exception from outside the framework.
class FailingSV : public TestSV {
public:
    using TestSV::TestSV;
    void setValueFromUnits(double, const GlobalAddress&, bool) override { throw std::runtime_error("disk on fire"); }
};

// An interface with a float control of two elements and a float meter.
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

// The tree's "Strip" (class 200) known to the scripts as a scripted object of its class.
class ObjectScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        manager = &startedManager();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(luaResult("RGM.AddObjectClass(200) return 1"), "1");
        auto* failing = new FailingSV(tree.strip, 50, FLOAT32);
        failing->initBase("Failing", "");
        tree.strip->addSV(failing, "Failing");
        manager->objectCreated(tree.strip, true);
        self = "RGM.ObjectInstances[" + std::to_string(manager->findScriptId(tree.strip)) + "]";
    }
    void TearDown() override { EXPECT_EQ(lua_gettop(manager->getVm()), 0); }

    // Runs statements with `o` standing for the strip's table; gives what they print.
    std::string run(const std::string& statements, const std::string& expected = "done")
    {
        testing::internal::CaptureStdout();
        std::string result = luaResult("local o = " + self + "\n" + statements + "\nreturn 'done'");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, expected) << statements;
        return out;
    }
    double gain() { return tree.sv(tree.strip, 1).getValueAsUnits(Admin, false); }

    Tree tree;
    ScriptManager* manager = nullptr;
    std::string self;
};

}

TEST_F(ObjectScriptTest, CompilingLearnsWhichClassFunctionsExist)
{
    ObjectScript script(200, manager->getVm());
    EXPECT_FALSE(script.hasInit() || script.hasOnSvChange() || script.hasValidateSvChange() ||
                 script.hasOnParameterChange());

    script.compileScript("RGM.ObjectClasses[200].onSvChange = function(self, sv, value) end");
    EXPECT_FALSE(script.hasInit());
    EXPECT_TRUE(script.hasOnSvChange());
    EXPECT_FALSE(script.hasValidateSvChange());
    EXPECT_FALSE(script.runInitfunction(tree.strip)) << "no init function: Lua is not called";

    // Anything but nil counts as present; an init that is no function then fails.
    script.compileScript("RGM.ObjectClasses[200].init = false RGM.ObjectClasses[200].onParameterChange = 1");
    EXPECT_TRUE(script.hasInit());
    EXPECT_TRUE(script.hasOnParameterChange());
    EXPECT_FALSE(script.runInitfunction(tree.strip));

    // A text that fails, or a class table that does not exist, keeps the flags.
    script.compileScript("RGM.ObjectClasses[200].init = nil error('stop')");
    EXPECT_TRUE(script.hasInit());
    ObjectScript unknown(201, manager->getVm());
    unknown.compileScript("x = 1");
    EXPECT_FALSE(unknown.hasInit() || unknown.hasOnSvChange());
    EXPECT_FALSE(unknown.getFunctions());

    script.compileScript("RGM.ObjectClasses[200].init = function(self) initialised = self.id end");
    EXPECT_TRUE(script.runInitfunction(tree.strip));
    EXPECT_EQ(luaResult("return initialised"), std::to_string(manager->findScriptId(tree.strip)));

    ZynObject stranger(5);
    EXPECT_FALSE(script.runInitfunction(&stranger)) << "an object the scripts do not know";
}

TEST_F(ObjectScriptTest, HostFunctionsReadAndChangeStateVariables)
{
    EXPECT_EQ(run("o:setSv(1, 0.5)"), "");
    EXPECT_EQ(gain(), 0.5);
    EXPECT_EQ(run("o:setSv('Gain', '-6')"), "");
    EXPECT_EQ(gain(), -6.0);
    EXPECT_EQ(run("o:setSv('1', 2)"), "") << "a text that reads as a number is an id";
    EXPECT_EQ(gain(), 2.0);
    EXPECT_EQ(run("o:setSv(1, {}) o:setSv({}, 3)"), "");
    EXPECT_EQ(gain(), 2.0);
    run("assert(o:getSv('Gain') == 2 and o:getSv(1) == 2 and o:getSv({}) == 0)");

    EXPECT_EQ(run("assert(o:getSv(99) == nil)"), "Open architecture exception! SV not found. SV id = 99\n");
    EXPECT_EQ(run("o:setSv('gain', 1)"), "Open architecture exception! SV not found. SV name = gain\n")
        << "names are exact";

    struct Case {
        const char* state;
        bool enabled;
    };
    for (const Case& c : { Case { "'enable'", true }, Case { "'1'", false }, Case { "1", true }, Case { "0", false },
                           Case { "true", true }, Case { "false", false }, Case { "'enable'", true },
                           Case { "nil", false } }) {
        run(std::string("o:enableSv('Gain', ") + c.state + ")");
        EXPECT_EQ(tree.sv(tree.strip, 1).isEnabled(), c.enabled) << c.state;
    }

    // A table that is no live object does nothing; a non-table ends the script function.
    EXPECT_EQ(run("RGM.ObjectMetatable.setSv({ id = 987654 }, 1, 9) assert(CgetSv({ id = 987654 }, 1) == nil)"), "");
    std::string failed = luaResult("CsetSv(5, 1, 9)");
    EXPECT_NE(failed.find("bad argument #1"), std::string::npos) << failed;
    EXPECT_EQ(luaResult("return pcall(CgetSv, nil, 1)"), "false");
    EXPECT_EQ(gain(), 2.0);
}

TEST_F(ObjectScriptTest, HostFunctionsStopEveryException)
{
    EXPECT_EQ(run("o:setSv('Failing', 1) o:setSv(1, 4)"), "Exception! disk on fire\n")
        << "the script goes on after a foreign exception";
    EXPECT_EQ(gain(), 4.0);
    EXPECT_EQ(run("o:setParameter(4, 2, 1.5) assert(o:getParameter(4, 2) == nil) o:startSensorRead(4, 2)"),
              "Open architecture exception! Missing device abstraction. Id = 4\n"
              "Open architecture exception! Missing device abstraction. Id = 4\n"
              "Open architecture exception! Missing device abstraction. Id = 4\n");

    // Numbers bind by ids; a mix of numbers and texts by names; a table binds nothing.
    std::string byIds = run("o:bind(1, 7, 3)");
    EXPECT_EQ(byIds, "Open architecture exception! Missing device abstraction. Id = 7\n");
    std::string byNames = run("o:bind('Gain', 'Amp', 3, 'x * 2')");
    EXPECT_EQ(byNames.rfind("Open architecture exception! ", 0), 0u);
    EXPECT_NE(byNames, byIds);
    EXPECT_EQ(run("o:bind(1, {}, 3) o:bind(1, 7)"), "");
}

TEST_F(ObjectScriptTest, ThousandsOfFailingChangeScriptsLeaveNothingOnTheStack)
{
    ObjectScript script(200, manager->getVm());
    script.compileScript("RGM.ObjectClasses[200].onSvChange = function(self, sv, value) error('always') end");
    SVBase* gainSv = tree.strip->findSV(1, Admin);
    ASSERT_EQ(luaResult("RGM.AddEvent(" + self + ", 1, function() error('event') end) return 1"), "1");
    for (int i = 0; i < 5000; ++i) {
        EXPECT_FALSE(script.runOnSvChange(tree.strip, 1, gainSv));
        manager->onSvChange(tree.main, tree.strip, gainSv, Admin);
    }
    EXPECT_EQ(lua_gettop(manager->getVm()), 0);

    script.compileScript("RGM.ObjectClasses[200].onSvChange = function(self, sv, value) seen = sv .. '=' .. value end");
    tree.sv(tree.strip, 1).setValueFromUnits(1.5, Admin, false);
    EXPECT_TRUE(script.runOnSvChange(tree.strip, 1, gainSv));
    EXPECT_EQ(luaResult("return seen"), "1=1.5");

    // Events of a state variable run through TriggerEvents; sensors and strangers run none.
    ASSERT_EQ(luaResult("hits = 0 " + self + ".events[1] = { function(o, sv) hits = hits + sv end } return 1"), "1");
    manager->onSvChange(tree.main, tree.strip, gainSv, Admin);
    manager->onSvChange(tree.main, tree.strip, tree.strip->findSV(3, Admin), Admin);
    manager->onSvChange(tree.main, tree.eq, tree.eq->findSV(1, Admin), Admin);
    EXPECT_EQ(luaResult("return hits"), "1");
}

TEST_F(ObjectScriptTest, ValidationReplacesTheValueWithoutNotifying)
{
    Recorder recorder;
    tree.strip->addCallback(&recorder);
    ObjectScript script(200, manager->getVm());
    script.compileScript("RGM.ObjectClasses[200].validateSvChange = function(self, sv, value) return value * 2 end");
    ASSERT_TRUE(script.hasValidateSvChange());
    SVBase* gainSv = tree.strip->findSV(1, Admin);
    tree.sv(tree.strip, 1).setValueFromUnits(3, Admin, false);

    EXPECT_TRUE(script.runValidateSvChange(tree.strip, 1, gainSv));
    EXPECT_EQ(gain(), 6.0);
    EXPECT_EQ(script.getValidationResult(), 6.0);
    EXPECT_TRUE(recorder.changes.empty());

    script.compileScript("RGM.ObjectClasses[200].validateSvChange = function(self, sv, value) return value end");
    EXPECT_FALSE(script.runValidateSvChange(tree.strip, 1, gainSv)) << "unchanged";

    // A failing validation sets nothing, not even an earlier result.
    script.compileScript("RGM.ObjectClasses[200].validateSvChange = function() error('no') end");
    tree.sv(tree.strip, 1).setValueFromUnits(1, Admin, false);
    EXPECT_FALSE(script.runValidateSvChange(tree.strip, 1, gainSv));
    EXPECT_EQ(gain(), 1.0);
}

TEST_F(ObjectScriptTest, FindReachesObjectsOfTheNodeOnceOneIsSet)
{
    manager->setNode(tree.node);
    std::string id = luaResult("return RGM.Find(1, 7).id");
    ASSERT_NE(id, "nil");
    EXPECT_EQ(manager->getObjectsMap().at(std::stoul(id)), tree.eq);
    EXPECT_EQ(luaResult("return getmetatable(RGM.Find(1, 7)) == RGM.ObjectMetatable"), "true");
    EXPECT_EQ(luaResult("return RGM.Find(1, 5) == " + self), "true") << "a known object keeps its table";

    EXPECT_EQ(run("assert(RGM.Find(1, 99) == nil) assert(RGM.Find(9, 5) == nil)"),
              "Open architecture exception! Object not found. Object id = 99\n"
              "Open architecture exception! VD not found. VD id = 9\n");
    manager->setNode(nullptr);
    EXPECT_EQ(luaResult("return RGM.Find(1, 7)"), "none");
}

TEST_F(ObjectScriptTest, ScriptsDriveParametersAndBindThroughRealExpressions)
{
    BlockInterface block;
    auto* da = new DeviceAbstraction(4, "Amp", block, nullptr);
    da->setParentPO(tree.strip);
    tree.strip->addDeviceAbstractionReference(4, "Amp", da, true);
    auto element = [&] { return da->getParameterAsDouble(0x160001, DAParameterIndex(0, 0)); };

    EXPECT_EQ(run("o:setParameter(4, 0x160001, 2.5) assert(o:getParameter(4, 0x160001) == 2.5)"), "");
    EXPECT_EQ(element(), 2.5);

    // By ids, with a conversion that the manager evaluates with the binding as context.
    EXPECT_EQ(run("o:bind(1, 4, 0x160001, 'floor(sv * 3)')"), "");
    tree.sv(tree.strip, 1).setValueFromUnits(2.5, Admin, true);
    EXPECT_EQ(element(), 7.0);

    // By names: the number 1 stands for the name "1", which no SV has.
    EXPECT_EQ(run("o:bind('Mute', 'Amp', 'gain')"), "");
    tree.sv(tree.strip, 2).setValueFromUnits(9, Admin, true);
    EXPECT_EQ(element(), 9.0);
    EXPECT_EQ(run("o:bind(1, 'Amp', 'gain')"), "Open architecture exception! SV not found. SV name = 1\n");
}

TEST_F(ObjectScriptTest, RunawayClassScriptsFailLikeAnyOtherError)
{
    ObjectScript script(200, manager->getVm());
    SVBase* gainSv = tree.strip->findSV(1, Admin);
    for (const char* body : { "while true do end", "local t = {} while true do t[#t + 1] = {} end" }) {
        script.compileScript(std::string("RGM.ObjectClasses[200].onSvChange = function(self, sv, value) ") + body
                             + " end");
        EXPECT_FALSE(script.runOnSvChange(tree.strip, 1, gainSv)) << body;
        EXPECT_EQ(lua_gettop(manager->getVm()), 0);
    }
    // A class file whose body itself never ends is refused, and the manager goes on.
    script.compileScript("while true do end");
    script.compileScript("RGM.ObjectClasses[200].onSvChange = function(self, sv, value) seen = value end");
    tree.sv(tree.strip, 1).setValueFromUnits(2.5, Admin, false);
    EXPECT_TRUE(script.runOnSvChange(tree.strip, 1, gainSv));
    EXPECT_EQ(luaResult("return seen"), "2.5");
}
