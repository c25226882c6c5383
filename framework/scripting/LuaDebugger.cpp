#include "framework/scripting/LuaDebugger.h"

#include <cstdio>
#include <cstring>

namespace Vorn {

CLuaDebugger::CLuaDebugger(CLuaVirtualMachine& vm)
    : vm(vm)
{
    if (vm.fOk()) {
        vm.setDebugger(this);
        vm.setTraceHook(nullptr, 0, hookCount);
    }
}

CLuaDebugger::~CLuaDebugger()
{
    if (vm.fOk())
        vm.setTraceHook(nullptr, 0, hookCount);
    // The machine must not keep reporting to a debugger that is gone.
    if (vm.getDebugger() == this)
        vm.setDebugger(nullptr);
}

bool CLuaDebugger::vSetHooksFlag(int mask)
{
    if (!vm.fOk())
        return true;
    vm.setTraceHook(LuaHook, mask & 0xFF, hookCount);
    return true;
}

void CLuaDebugger::vErrorRun(int) {}

void CLuaDebugger::LuaHook(lua_State* state, lua_Debug* record)
{
    switch (record->event) {
    case LUA_HOOKLINE:
    case LUA_HOOKCOUNT: {
        lua_Debug here;
        std::memset(&here, 0, sizeof here);
        if (lua_getstack(state, 0, &here) && lua_getinfo(state, "Sl", &here))
            std::printf("exe %s on line %d\n", here.short_src, here.currentline);
        break;
    }
    case LUA_HOOKCALL: {
        std::printf("---- Call Stack ----\n");
        lua_Debug level;
        for (int i = 0; std::memset(&level, 0, sizeof level), lua_getstack(state, i, &level); ++i) {
            if (lua_getinfo(state, "Snlu", &level))
                std::printf("\tLevel %d : name='%s' (%s), UPs=%d,    LINE %d, SRC='%s'\n", i,
                            level.name ? level.name : "", level.namewhat ? level.namewhat : "", level.nups,
                            level.linedefined, level.short_src);
        }
        std::printf("---------------------\n\n");
        break;
    }
    default:
        break;
    }
    std::fflush(stdout);
}

}
