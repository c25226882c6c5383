#pragma once
// Attaches to a Lua machine, receives its errors and can trace execution through the
// state's hook.
#include "framework/scripting/LuaVirtualMachine.h"

namespace Vorn {

class CLuaDebugger {
public:
    explicit CLuaDebugger(CLuaVirtualMachine& vm);
    CLuaDebugger(const CLuaDebugger&) = delete;
    CLuaDebugger& operator=(const CLuaDebugger&) = delete;
    virtual ~CLuaDebugger();

    // 0 switches the hook off; otherwise the hook runs for the given events (call 1,
    // return 2, line 4, count 8) with the stored instruction count. Always true.
    bool vSetHooksFlag(int mask);
    // Told of every failed load or call; reports nothing.
    void vErrorRun(int code);

    int getHookCount() const { return hookCount; }

private:
    static void LuaHook(lua_State* state, lua_Debug* record);

    int hookCount = 10;
    CLuaVirtualMachine& vm;
};

}
