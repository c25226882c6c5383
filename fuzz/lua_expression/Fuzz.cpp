// Arbitrary text as the expression of a class file, through the three evaluation forms
// of the script manager. The machine's instruction budget and memory ceiling keep every
// input short; the Lua stack must be back at its height after each one.
#include "framework/scripting/ScriptManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

using namespace Vorn;

namespace {

class Context : public ScriptVariableContext {
public:
    ZynValue getVariable(const ZynString& name) override
    {
        auto it = values.find(name);
        return it == values.end() ? ScriptVariableContext::getVariable(name) : it->second;
    }
    bool hasVariable(const ZynString& name) override { return values.count(name) != 0; }
    ScriptVariableContext* getParentContext() override { return nullptr; }
    std::map<ZynString, ZynValue> values;
};

ScriptManager* startManager()
{
    ScriptManager* manager = ScriptManager::getScriptManager();
    manager->startup();
    // Tighter than the unit's own bounds, so every input stays short: a string function
    // such as string.rep builds its result in one call, all the way up to the ceiling.
    manager->getVm().setLimits(1000000, 1u << 20);
    return manager;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScriptManager* manager = startManager();
    static Context context = [] {
        Context c;
        c.values["gain"] = ZynValue(-6.5);
        c.values["index"] = ZynValue(static_cast<unsigned int>(3));
        c.values["label"] = ZynValue(ZynString("Left"));
        return c;
    }();
    lua_State* state = manager->getVm();
    int top = lua_gettop(state);
    ZynString expression(reinterpret_cast<const char*>(data), size);

    manager->evaluate(expression, &context, 0.0);
    ZynString text;
    manager->evaluate(expression, &context, text);
    double number = 0;
    manager->evaluate(expression, nullptr, text, number);

    if (lua_gettop(state) != top)
        std::abort();
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}
