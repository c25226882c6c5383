#include "framework/scripting/LuaScript.h"

namespace Vorn {

void pushGlobalScriptField(lua_State* state, const char* name)
{
    lua_checkstack(state, 3);
    lua_pushstring(state, "RGM");
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        lua_pushnil(state);
        return;
    }
    lua_pushstring(state, name);
    lua_rawget(state, -2);
    lua_remove(state, -2);
}

CLuaScript::CLuaScript(CLuaVirtualMachine& vm)
    : vm(vm)
{
}

CLuaScript::~CLuaScript() = default;

bool CLuaScript::fSelectScriptFunction(const char* name)
{
    if (!vm.fOk())
        return true;
    pushGlobalScriptField(vm, name);
    if (!lua_isfunction(vm, -1)) {
        lua_pop(vm, 1);
        return false;
    }
    functionName = name;
    argumentCount = 0;
    return true;
}

void CLuaScript::vAddParam(int value)
{
    if (!vm.fOk())
        return;
    lua_checkstack(vm, 1);
    lua_pushnumber(vm, value);
    ++argumentCount;
}

void CLuaScript::vAddParam(double value)
{
    if (!vm.fOk())
        return;
    lua_checkstack(vm, 1);
    lua_pushnumber(vm, value);
    ++argumentCount;
}

void CLuaScript::vAddParam(const char* value)
{
    if (!vm.fOk())
        return;
    lua_checkstack(vm, 1);
    lua_pushstring(vm, value ? value : "");
    ++argumentCount;
}

bool CLuaScript::fGo(int resultCount)
{
    int count = argumentCount;
    argumentCount = 0;
    if (!vm.fOk())
        return false;
    // Height below the function: a failed or refused call goes back to it.
    int base = lua_gettop(vm) - count - 1;
    if (!vm.fCallFunction(count, resultCount)) {
        if (base >= 0)
            lua_settop(vm, base);
        return false;
    }
    if (resultCount > 0) {
        vHandleReturns(vm, functionName);
        lua_pop(vm, resultCount);
    }
    return true;
}

bool CLuaScript::fCompileFile(const char* path)
{
    CLuaRestoreStack restore(vm);
    return vm.fRunFile(path);
}

bool CLuaScript::fCompileBuffer(const unsigned char* text, unsigned int length, const char* chunkName)
{
    CLuaRestoreStack restore(vm);
    return vm.fRunBuffer(text, length, chunkName);
}

bool CLuaScript::fScriptHasFunction(const char* name)
{
    if (!vm.fOk())
        return false;
    CLuaRestoreStack restore(vm);
    pushGlobalScriptField(vm, name);
    return lua_isfunction(vm, -1);
}

CLuaRestoreStack::CLuaRestoreStack(CLuaVirtualMachine& vm)
{
    if (vm.fOk()) {
        state = vm.getState();
        top = lua_gettop(state);
    }
}

CLuaRestoreStack::~CLuaRestoreStack()
{
    if (state)
        lua_settop(state, top);
}

}
