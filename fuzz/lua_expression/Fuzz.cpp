// Arbitrary text as the expression of a class file, through the three evaluation forms
// of the script manager. An instruction budget and a memory ceiling keep every input
// short; the Lua stack must be back at its height after each one.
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

const long INSTRUCTION_BUDGET = 1000000;
const size_t MEMORY_CEILING = 8u << 20;

long instructionsLeft = 0;
size_t memoryInUse = 0;
lua_Alloc baseAllocator = nullptr;
void* baseAllocatorData = nullptr;

void countInstructions(lua_State* state, lua_Debug*)
{
    instructionsLeft -= 1000;
    if (instructionsLeft < 0)
        luaL_error(state, "instruction budget spent");
}

void* limitedAllocator(void* data, void* block, size_t oldSize, size_t newSize)
{
    if (block == nullptr)
        oldSize = 0;
    if (newSize > oldSize && memoryInUse + (newSize - oldSize) > MEMORY_CEILING)
        return nullptr;
    void* result = baseAllocator(data, block, oldSize, newSize);
    if (result != nullptr || newSize == 0)
        memoryInUse = memoryInUse - oldSize + newSize;
    return result;
}

ScriptManager* startManager()
{
    ScriptManager* manager = ScriptManager::getScriptManager();
    manager->startup();
    lua_State* state = manager->getVm();
    memoryInUse = static_cast<size_t>(lua_gc(state, LUA_GCCOUNT, 0)) * 1024 + lua_gc(state, LUA_GCCOUNTB, 0);
    baseAllocator = lua_getallocf(state, &baseAllocatorData);
    lua_setallocf(state, limitedAllocator, baseAllocatorData);
    lua_sethook(state, countInstructions, LUA_MASKCOUNT, 1000);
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

    instructionsLeft = INSTRUCTION_BUDGET;
    manager->evaluate(expression, &context, 0.0);
    instructionsLeft = INSTRUCTION_BUDGET;
    ZynString text;
    manager->evaluate(expression, &context, text);
    instructionsLeft = INSTRUCTION_BUDGET;
    double number = 0;
    manager->evaluate(expression, nullptr, text, number);

    if (lua_gettop(state) != top)
        std::abort();
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}
