#include "framework/objects/ZynObject.h"
#include "tests/framework/scripting/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vorn;
using namespace Vorn::test;

namespace {

class ScriptManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        manager = &startedManager();
        startupOutput = testing::internal::GetCapturedStdout();
    }
    int top() { return lua_gettop(manager->getVm()); }

    ScriptManager* manager = nullptr;
    std::string startupOutput;
};

}

TEST_F(ScriptManagerTest, StartupRunsTheBootstrapAndRegistersTheHostFunctions)
{
    EXPECT_EQ(startupOutput, "Global script compiled ok! \n");
    EXPECT_EQ(ScriptEngine::getScriptEngine(), manager);
    ASSERT_NE(manager->getDebugger(), nullptr);
    EXPECT_EQ(manager->getVm().getDebugger(), manager->getDebugger());
    for (const char* name : { "CsetSv", "CenableSv", "CgetSv", "CsetParameter", "CgetParameter", "CstartSensorRead",
                              "Cbind", "CfindPO", "CgetVariable", "Cprint", "trace" })
        EXPECT_EQ(luaResult(std::string("return type(") + name + ")"), "function") << name;
    EXPECT_EQ(luaResult("return type(RGM.__node__)"), "userdata");
    EXPECT_EQ(ScriptManager::getNode(manager->getVm()), nullptr);
    EXPECT_EQ(luaResult("return RGM.NumObjectClasses + RGM.NumDeviceAbstractionClasses"), "0");
    EXPECT_EQ(luaResult("return RGM.DeviceAbstractionMetatable.get == CgetParameter"), "true");
    EXPECT_EQ(luaResult("return RGM.DeviceAbstractionMetatable.createByteControl"), "nil");
    EXPECT_EQ(luaResult("return RGM.Find(1, 5)"), "none") << "no node, so nothing is found";
    EXPECT_EQ(top(), 0);

    // Script output through print goes nowhere; trace reaches the standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(luaResult("print('hidden', 1) RGM.Print('also hidden') return 1"), "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ScriptManagerTest, ExpressionResultsOfEveryKindInTheThreeForms)
{
    struct Case {
        const char* expression;
        double number;      // numeric form, default -1
        const char* text;   // text form, starting from "keep"
        bool dual;          // dual form result
        const char* dualText;
        double dualNumber;  // starting from "keep" and -1
    };
    const Case cases[] = {
        { "12", 12, "12", true, "keep", 12 },
        { "1.5 * 2", 3, "3", true, "keep", 3 },
        { "1/3", 1.0 / 3, "0.33333333333333", true, "keep", 1.0 / 3 },
        { "'12'", 12, "12", false, "12", -1 },
        { "' 0x10 '", 16, " 0x10 ", false, " 0x10 ", -1 },
        { "'abc'", -1, "abc", false, "abc", -1 },
        { "true", 1, "true", true, "keep", 1 },
        { "2 > 3", 0, "false", true, "keep", 0 },
        { "nil", -1, "keep", false, "keep", -1 },
        { "noSuchName", -1, "keep", false, "keep", -1 },
        { "{}", -1, "keep", false, "keep", -1 },
        { "1 +", -1, "keep", false, "keep", -1 },
        { "error('x')", -1, "keep", false, "keep", -1 },
        // A list: the numeric form takes the last value; parenthesised it does not compile.
        { "1, 2", 2, "keep", false, "keep", -1 },
        { "sin(0)", 0, "0", true, "keep", 0 },
        { "floor(2.7) + band(12, 10) + bor(1, 2)", 13, "13", true, "keep", 13 },
        { "string.format('%d-%s', 3, 'x')", -1, "3-x", false, "3-x", -1 },
        { "(function() end)()", -1, "keep", false, "keep", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        double number = manager->evaluate(c.expression, nullptr, -1.0);
        EXPECT_NEAR(number, c.number, 1e-12);
        ZynString text = "keep";
        manager->evaluate(c.expression, nullptr, text);
        EXPECT_EQ(text, c.text);
        ZynString dualText = "keep";
        double dualNumber = -1;
        EXPECT_EQ(manager->evaluate(c.expression, nullptr, dualText, dualNumber), c.dual);
        EXPECT_EQ(dualText, c.dualText);
        EXPECT_NEAR(dualNumber, c.dualNumber, 1e-12);
        EXPECT_EQ(top(), 0);
    }
    EXPECT_EQ(manager->evaluate("7", 0.0), 7.0);
}

TEST_F(ScriptManagerTest, NamesResolveThroughTheContextChainThenTheLibraries)
{
    MapContext root;
    root.values["gain"] = ZynValue(2.5);
    root.values["sin"] = ZynValue(int(42));
    root.values["zero"] = ZynValue(int(0));
    root.values["label"] = ZynValue(ZynString("Left"));
    MapContext leaf(&root);
    leaf.values["gain"] = ZynValue(int(4));
    leaf.values["index"] = ZynValue(static_cast<unsigned int>(3));

    EXPECT_EQ(manager->evaluate("gain * 2 + index", &leaf, -1.0), 11.0) << "the nearest context wins";
    EXPECT_EQ(manager->evaluate("gain * 2", &root, -1.0), 5.0);
    EXPECT_EQ(manager->evaluate("sin", &leaf, -1.0), 42.0) << "a context variable hides the math function";
    EXPECT_EQ(manager->evaluate("sin(0)", nullptr, -1.0), 0.0);
    EXPECT_EQ(manager->evaluate("zero", &leaf, -1.0), 0.0) << "0 is found: it is true in Lua";
    ZynString text;
    manager->evaluate("label .. '-' .. index", &leaf, text);
    EXPECT_EQ(text, "Left-3");
    EXPECT_EQ(manager->evaluate("type(label) == 'string' and type(index) == 'number'", &leaf, -1.0), 1.0);
    EXPECT_EQ(manager->evaluate("gain", nullptr, -1.0), -1.0) << "no context: only libraries and globals";
    EXPECT_EQ(manager->evaluate("pi", nullptr, -1.0), std::acos(-1.0));
}

TEST_F(ScriptManagerTest, ANestedEvaluationHandsTheOuterOneItsContextBack)
{
    MapContext other;
    other.values["b"] = ZynValue(100.0);
    MapContext outer;
    outer.values["a"] = ZynValue(1.0);
    outer.values["b"] = ZynValue(2.0);
    // Reading a runs another evaluation with its own context, as a binding's conversion does.
    outer.onRead = [&](const ZynString& name) {
        if (name == "a") {
            EXPECT_EQ(manager->evaluate("b", &other, -1.0), 100.0);
        }
    };
    EXPECT_EQ(manager->evaluate("a + b", &outer, -1.0), 3.0);

    // Once the evaluation is over no context is left for scripts to reach.
    EXPECT_EQ(ScriptManager::getContext(manager->getVm()), nullptr);
    EXPECT_EQ(luaResult("return CgetVariable('a')"), "none");
    EXPECT_EQ(top(), 0);
}

TEST_F(ScriptManagerTest, ExpressionsCannotReachFilesProcessesOrLoaders)
{
    for (const char* expression :
         { "os", "io", "loadfile", "dofile", "require", "package", "debug", "loadstring", "load", "getfenv",
           "setfenv", "_G", "RGM", "newproxy", "(function() return os end)()", "string.format('%s', io)" }) {
        ZynString text = "keep";
        manager->evaluate(std::string("type(") + expression + ")", nullptr, text);
        EXPECT_TRUE(text == "nil" || text == "keep") << expression << " gave " << text;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager->evaluate("os.exit(3)", nullptr, -1.0), -1.0);
    EXPECT_EQ(manager->evaluate("io.write('leak')", nullptr, -1.0), -1.0);
    EXPECT_EQ(manager->evaluate("dofile('/etc/passwd')", nullptr, -1.0), -1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The harmless globals and the class scripts' world stay as they were.
    EXPECT_EQ(manager->evaluate("string.len('abc') + tonumber('2')", nullptr, -1.0), 5.0);
    EXPECT_EQ(luaResult("return type(os) .. type(io) .. type(RGM)"), "tabletabletable");
}

TEST_F(ScriptManagerTest, TraceInsideAnExpressionShowsTheUnnamedChunkOnLineTwo)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager->evaluate("trace('x') or 5", nullptr, -1.0), 5.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SCRIPT: x -- at ? line 2\n");
}

TEST_F(ScriptManagerTest, RegisteredObjectsReachTheirScriptsUntilDestroyed)
{
    ASSERT_EQ(luaResult("removed = {} local remove = RGM.RemoveObject "
                        "RGM.RemoveObject = function(id) table.insert(removed, id) remove(id) end return 1"),
              "1");
    auto* plain = new ZynObject(77);
    // Never registered: destroying it calls no script.
    delete plain;
    EXPECT_EQ(luaResult("return #removed"), "0");

    auto* object = new ZynObject(78);
    manager->objectCreated(object, false);
    uint32_t id = manager->findScriptId(object);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(manager->getObjectsMap().at(id), object);
    std::string instance = "RGM.ObjectInstances[" + std::to_string(id) + "]";
    EXPECT_EQ(luaResult("return " + instance + ".id"), std::to_string(id));
    EXPECT_EQ(luaResult("return getmetatable(" + instance + ") == RGM.ObjectMetatable"), "true");
    EXPECT_EQ(luaResult("return " + instance + ".setSv == CsetSv"), "true");

    delete object;  // the object model tells the installed engine
    EXPECT_EQ(luaResult("return #removed .. ':' .. removed[1]"), "1:" + std::to_string(id));
    EXPECT_EQ(luaResult("return " + instance), "nil");
    EXPECT_EQ(manager->getObjectsMap().count(id), 0u);
    manager->objectDestroyed(object);
    EXPECT_EQ(luaResult("return #removed"), "1");

    // A scripted object of an unknown class gets a table without a metatable.
    ZynObject scripted(79);
    manager->objectCreated(&scripted, true);
    EXPECT_EQ(luaResult("return getmetatable(RGM.ObjectInstances[" + std::to_string(manager->findScriptId(&scripted)) +
                        "])"),
              "nil");
    EXPECT_EQ(top(), 0);
}

TEST_F(ScriptManagerTest, MissingOrFailingScriptFunctionsLeaveTheStackAsItWas)
{
    ZynObject object(80);
    ASSERT_EQ(luaResult("RGM.AddObject = function() error('no') end RGM.RemoveObject = 5 return 1"), "1");
    manager->objectCreated(&object, false);
    manager->objectDestroyed(&object);
    EXPECT_EQ(top(), 0);

    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(manager->evaluate("missing()", nullptr, -2.0), -2.0);
        ZynString text;
        manager->evaluate("+", nullptr, text);
    }
    EXPECT_EQ(top(), 0);
    EXPECT_LT(lua_gc(manager->getVm(), LUA_GCCOUNT, 0), 4096) << "the evaluations keep memory bounded";
}

TEST(ScriptManagerService, FrameworkStartupStartsTheManager)
{
    testing::internal::CaptureStdout();
    Vorn::startup();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Global script compiled ok! \n");
    EXPECT_EQ(ScriptManager::getScriptManager()->evaluate("band(6, 3)", 0.0), 2.0);
    Vorn::shutdown();
    EXPECT_TRUE(ScriptManager::getScriptManager()->getVm().fOk()) << "shut-down leaves the state open";
}

TEST_F(ScriptManagerTest, RunawayExpressionsGiveTheFailureResult)
{
    for (const char* runaway : { "(function() while true do end end)()",
                                 "(function() local t = {} while true do t[#t + 1] = {} end end)()",
                                 "(function() local s = 'x' while true do s = s .. s end end)()" }) {
        EXPECT_EQ(manager->evaluate(runaway, nullptr, -3.0), -3.0) << runaway;
        ZynString text = "unchanged";
        manager->evaluate(runaway, nullptr, text);
        EXPECT_EQ(text, "unchanged") << runaway;
        EXPECT_EQ(top(), 0);
    }
    EXPECT_EQ(manager->evaluate("band(6, 3) + 1", nullptr, 0.0), 3.0);
}
