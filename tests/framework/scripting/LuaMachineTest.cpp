#include "framework/scripting/LuaDebugger.h"
#include "framework/scripting/LuaScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Vorn;

namespace {

bool run(CLuaVirtualMachine& vm, const std::string& text, const char* name = "chunk")
{
    return vm.fRunBuffer(reinterpret_cast<const unsigned char*>(text.data()), text.size(), name);
}

// Records what a call hands back.
class RecordingScript : public CLuaScript {
public:
    using CLuaScript::CLuaScript;
    void vHandleReturns(CLuaVirtualMachine& vm, const char* functionName) override
    {
        name = functionName;
        seen.clear();
        for (int i = 4; i >= 1; --i)
            seen.push_back(lua_isnil(vm, -i) ? "nil" : lua_tostring(vm, -i));
        top = lua_gettop(vm);
    }
    std::string name;
    std::vector<std::string> seen;
    int top = 0;
};

}

TEST(LuaMachine, OpensTheLibrariesAndRunsChunks)
{
    CLuaVirtualMachine vm;
    EXPECT_EQ(vm.fOk(), 0);
    ASSERT_TRUE(vm.fInitialiseVM());
    EXPECT_EQ(vm.fOk(), 1);

    ASSERT_TRUE(run(vm, "return bit.band(12, 10), math.floor(2.5), type(trace), type(os), type(io), 'x'"));
    ASSERT_EQ(lua_gettop(vm), 6);
    EXPECT_EQ(lua_tonumber(vm, 1), 8);
    EXPECT_EQ(lua_tonumber(vm, 2), 2);
    EXPECT_STREQ(lua_tostring(vm, 3), "function");
    EXPECT_STREQ(lua_tostring(vm, 4), "table");
    lua_settop(vm, 0);

    // A failed load or run leaves the error value behind.
    EXPECT_FALSE(run(vm, "return +"));
    EXPECT_FALSE(run(vm, "error('boom')"));
    EXPECT_EQ(lua_gettop(vm), 2);
    EXPECT_NE(std::string(lua_tostring(vm, 2)).find("boom"), std::string::npos);

    // A second start gives a fresh state.
    ASSERT_TRUE(run(vm, "leftover = 1"));
    ASSERT_TRUE(vm.fInitialiseVM());
    ASSERT_TRUE(run(vm, "return leftover"));
    EXPECT_TRUE(lua_isnil(vm, -1));

    EXPECT_TRUE(vm.fDestroyVM());
    EXPECT_EQ(vm.fOk(), 0);
    EXPECT_FALSE(run(vm, "return 1"));
}

TEST(LuaMachine, ProtectedCallsKeepTheStackShapeTheyPromise)
{
    CLuaVirtualMachine vm;
    ASSERT_TRUE(vm.fInitialiseVM());

    // A number where the function should be: refused, all three values stay.
    lua_pushnumber(vm, 1);
    lua_pushnumber(vm, 2);
    lua_pushnumber(vm, 3);
    EXPECT_FALSE(vm.fCallFunction(2, 0));
    EXPECT_EQ(lua_gettop(vm), 3);
    lua_settop(vm, 0);

    // Fewer values than the call needs: refused.
    EXPECT_FALSE(vm.fCallFunction(4, 0));

    ASSERT_TRUE(run(vm, "return function(a, b) return a + b end"));
    lua_pushnumber(vm, 2);
    lua_pushnumber(vm, 5);
    ASSERT_TRUE(vm.fCallFunction(2, 1));
    ASSERT_EQ(lua_gettop(vm), 1);
    EXPECT_EQ(lua_tonumber(vm, 1), 7);
    lua_settop(vm, 0);

    ASSERT_TRUE(run(vm, "return function() error('no') end"));
    lua_pushnumber(vm, 2);
    EXPECT_FALSE(vm.fCallFunction(1, 3));
    EXPECT_EQ(lua_gettop(vm), 1) << "the error value replaces the function and its arguments";
}

TEST(LuaMachine, TraceNamesTheMessageSourceAndLine)
{
    CLuaVirtualMachine vm;
    ASSERT_TRUE(vm.fInitialiseVM());
    std::string script;
    for (int line = 1; line < 12; ++line)
        script += "\n";
    script += "trace('x')\ntrace(42)\ntrace(nil)";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run(vm, script, "GlobalScript.lua"));
    ASSERT_TRUE(run(vm, "\ntrace('e')", nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SCRIPT: x -- at GlobalScript.lua line 12\n"
              "SCRIPT: 42 -- at GlobalScript.lua line 13\n"
              "SCRIPT: nil -- at GlobalScript.lua line 14\n"
              "SCRIPT: e -- at ? line 2\n");
}

TEST(LuaMachine, DebuggerTracesLinesAndCallsOnlyWhileHooked)
{
    CLuaVirtualMachine vm;
    ASSERT_TRUE(vm.fInitialiseVM());
    {
        CLuaDebugger debugger(vm);
        EXPECT_EQ(vm.getDebugger(), &debugger);
        EXPECT_EQ(debugger.getHookCount(), 10);

        testing::internal::CaptureStdout();
        debugger.vSetHooksFlag(4);
        ASSERT_TRUE(run(vm, "local a = 1\nlocal b = 2", "lines"));
        debugger.vSetHooksFlag(0);
        ASSERT_TRUE(run(vm, "local c = 3", "quiet"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "exe [string \"lines\"] on line 1\nexe [string \"lines\"] on line 2\n");

        ASSERT_TRUE(run(vm, "function named() return 1 end", "calls"));
        testing::internal::CaptureStdout();
        debugger.vSetHooksFlag(1);
        ASSERT_TRUE(run(vm, "named()", "calls"));
        debugger.vSetHooksFlag(0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("---- Call Stack ----\n", 0), 0u);
        EXPECT_NE(out.find("\tLevel 0 : name='named' (global), UPs=0,    LINE 1, SRC='[string \"calls\"]'\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("---------------------\n\n"), std::string::npos);
    }
    EXPECT_EQ(vm.getDebugger(), nullptr) << "a destroyed debugger is no longer told of errors";
    EXPECT_FALSE(run(vm, "error('after')"));
}

TEST(LuaScript, SelectsCallsAndBalancesTheStack)
{
    CLuaVirtualMachine vm;
    ASSERT_TRUE(vm.fInitialiseVM());
    ASSERT_TRUE(run(vm, "RGM = { Two = function(a) return a, 'b' end, Fail = function() error('x') end, NotFn = 5 }"));
    lua_settop(vm, 0);
    RecordingScript script(vm);

    EXPECT_FALSE(script.fSelectScriptFunction("Missing"));
    EXPECT_FALSE(script.fSelectScriptFunction("NotFn"));
    EXPECT_EQ(lua_gettop(vm), 0);
    EXPECT_TRUE(script.fScriptHasFunction("Two"));
    EXPECT_FALSE(script.fScriptHasFunction("NotFn"));
    EXPECT_EQ(lua_gettop(vm), 0);

    // Four results asked of a function that returns two: the missing ones are nil.
    ASSERT_TRUE(script.fSelectScriptFunction("Two"));
    script.vAddParam(7);
    ASSERT_TRUE(script.fGo(4));
    EXPECT_EQ(script.name, "Two");
    EXPECT_EQ(script.seen, (std::vector<std::string> { "7", "b", "nil", "nil" }));
    EXPECT_EQ(script.top, 4);
    EXPECT_EQ(lua_gettop(vm), 0);

    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(script.fSelectScriptFunction("Fail"));
        script.vAddParam(1.5);
        script.vAddParam("text");
        EXPECT_FALSE(script.fGo(1));
    }
    EXPECT_EQ(lua_gettop(vm), 0);

    EXPECT_FALSE(script.fCompileBuffer(reinterpret_cast<const unsigned char*>("error('c')"), 10, "c"));
    EXPECT_TRUE(script.fCompileBuffer(reinterpret_cast<const unsigned char*>("return 1, 2"), 11, "c"));
    EXPECT_EQ(lua_gettop(vm), 0);

    // Without RGM nothing is selected and nothing raises.
    ASSERT_TRUE(run(vm, "RGM = nil"));
    EXPECT_FALSE(script.fSelectScriptFunction("Two"));
    EXPECT_EQ(lua_gettop(vm), 0);
}

TEST(LuaScript, NothingTouchesAMachineThatIsNotReady)
{
    CLuaVirtualMachine vm;
    {
        CLuaRestoreStack restore(vm);
    }
    RecordingScript script(vm);
    EXPECT_TRUE(script.fSelectScriptFunction("Any"));
    script.vAddParam(1);
    EXPECT_FALSE(script.fGo(0));
    EXPECT_FALSE(script.fScriptHasFunction("Any"));
    CLuaDebugger debugger(vm);
    EXPECT_EQ(vm.getDebugger(), nullptr);
    EXPECT_TRUE(debugger.vSetHooksFlag(4));

    ASSERT_TRUE(vm.fInitialiseVM());
    lua_pushnumber(vm, 1);
    {
        CLuaRestoreStack restore(vm);
        lua_pushnumber(vm, 2);
        lua_pushnumber(vm, 3);
    }
    EXPECT_EQ(lua_gettop(vm), 1);
}

TEST(LuaMachine, RunawayScriptsEndAtTheirBounds)
{
    CLuaVirtualMachine vm;
    vm.setLimits(200000, 4u << 20);
    ASSERT_TRUE(vm.fInitialiseVM());
    struct Case {
        const char* script;
        const char* error;
    };
    for (const Case& c : {
             Case { "(function() while true do end end)()", "script instruction budget spent" },
             Case { "while true do pcall(function() while true do end end) end", "script instruction budget spent" },
             Case { "local co = coroutine.wrap(function() while true do end end) while true do pcall(co) end",
                    "script instruction budget spent" },
             Case { "local t = {} while true do t[#t + 1] = string.rep('x', 4096) .. #t end", "not enough memory" },
             Case { "local s = 'x' while true do s = s .. s end", "not enough memory" },
             Case { "return string.rep('x', 100000000)", "not enough memory" },
         }) {
        ASSERT_FALSE(run(vm, c.script)) << c.script;
        const char* error = lua_tostring(vm, -1);
        EXPECT_NE(std::strstr(error ? error : "", c.error), nullptr) << c.script << ": " << (error ? error : "");
        lua_settop(vm, 0);
        EXPECT_LT(vm.getMemoryInUse(), 1u << 20) << "what the script built is collected: " << c.script;

        // The next run has its full budget again.
        ASSERT_TRUE(run(vm, "local n = 0 for i = 1, 50000 do n = n + i end return n"));
        EXPECT_EQ(lua_tonumber(vm, -1), 1250025000.0);
        lua_settop(vm, 0);
    }
    // Between runs the host itself is never refused memory.
    lua_pushstring(vm, std::string(8u << 20, 'h').c_str());
    EXPECT_EQ(lua_objlen(vm, -1), 8u << 20);
    lua_settop(vm, 0);
}
