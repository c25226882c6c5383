#pragma once
// Shared by the scripting tests: a started script manager, variable contexts made of a
// table, and a way to run Lua text and read its result.
#include "framework/scripting/ScriptManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Vorn::test {

class MapContext : public ScriptVariableContext {
public:
    explicit MapContext(ScriptVariableContext* parent = nullptr)
        : parent(parent)
    {
    }
    ZynValue getVariable(const ZynString& name) override
    {
        ++reads;
        if (onRead)
            onRead(name);
        auto it = values.find(name);
        return it == values.end() ? ScriptVariableContext::getVariable(name) : it->second;
    }
    bool hasVariable(const ZynString& name) override { return values.count(name) != 0; }
    ScriptVariableContext* getParentContext() override { return parent; }

    std::map<ZynString, ZynValue> values;
    ScriptVariableContext* parent;
    std::function<void(const ZynString&)> onRead;
    int reads = 0;
};

inline ScriptManager& startedManager()
{
    ScriptManager* manager = ScriptManager::getScriptManager();
    manager->startup();
    return *manager;
}

// Runs Lua text in the manager's state and gives the text of its first result ("nil"
// and so on for values without one); "error: ..." when it fails. The stack is restored.
inline std::string luaResult(const std::string& text)
{
    CLuaVirtualMachine& vm = ScriptManager::getScriptManager()->getVm();
    CLuaRestoreStack restore(vm);
    int base = lua_gettop(vm);
    bool ok = vm.fRunBuffer(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "test");
    if (!ok)
        return std::string("error: ") + (lua_tostring(vm, -1) ? lua_tostring(vm, -1) : "?");
    if (lua_gettop(vm) == base)
        return "none";
    lua_getglobal(vm, "tostring");
    lua_pushvalue(vm, base + 1);
    lua_call(vm, 1, 1);
    return lua_tostring(vm, -1);
}

}
