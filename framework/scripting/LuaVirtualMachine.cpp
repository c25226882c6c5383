#include "framework/scripting/LuaVirtualMachine.h"

#include "framework/scripting/LuaDebugger.h"

#include <cstdio>
#include <cstring>

namespace Vorn {

namespace {

// Runs inside lua_cpcall, so an allocation failure while the libraries open is reported
// as a failed call instead of reaching the panic handler.
int openLibraries(lua_State* state)
{
    luaL_openlibs(state);
    lua_pushcfunction(state, luaopen_bit);
    lua_pushstring(state, "bit");
    lua_call(state, 1, 0);
    lua_register(state, "trace", CLuaVirtualMachine::printMessage);
    return 0;
}

}

CLuaVirtualMachine::~CLuaVirtualMachine() { fDestroyVM(); }

bool CLuaVirtualMachine::fInitialiseVM()
{
    if (fOk() && state)
        fDestroyVM();
    lua_State* fresh = luaL_newstate();
    if (!fresh)
        return false;
    if (lua_cpcall(fresh, openLibraries, nullptr) != 0) {
        lua_close(fresh);
        return false;
    }
    lua_settop(fresh, 0);
    lua_atpanic(fresh, vPanic);
    state = fresh;
    ready = 1;
    return true;
}

bool CLuaVirtualMachine::fDestroyVM()
{
    if (state)
        lua_close(state);
    state = nullptr;
    ready = 0;
    return true;
}

int CLuaVirtualMachine::fOk() { return ready; }

void CLuaVirtualMachine::reportError(int code)
{
    if (debugger)
        debugger->vErrorRun(code);
}

bool CLuaVirtualMachine::fRunFile(const char* path)
{
    if (!fOk() || !path)
        return false;
    lua_checkstack(state, 2);
    int code = luaL_loadfile(state, path);
    if (code == 0)
        code = lua_pcall(state, 0, LUA_MULTRET, 0);
    if (code != 0) {
        reportError(code);
        return false;
    }
    return true;
}

bool CLuaVirtualMachine::fRunBuffer(const unsigned char* text, unsigned int length, const char* chunkName)
{
    if (!fOk())
        return false;
    lua_checkstack(state, 2);
    static const unsigned char empty = 0;
    if (!text) {
        text = &empty;
        length = 0;
    }
    int code = luaL_loadbuffer(state, reinterpret_cast<const char*>(text), length, chunkName);
    if (code == 0)
        code = lua_pcall(state, 0, LUA_MULTRET, 0);
    if (code != 0) {
        reportError(code);
        return false;
    }
    return true;
}

bool CLuaVirtualMachine::fCallFunction(int argumentCount, int resultCount)
{
    if (!fOk() || argumentCount < 0 || lua_gettop(state) < argumentCount + 1)
        return false;
    if (!lua_isfunction(state, -(argumentCount + 1)))
        return false;
    if (resultCount > 0)
        lua_checkstack(state, resultCount);
    int code = lua_pcall(state, argumentCount, resultCount, 0);
    if (code != 0) {
        reportError(code);
        return false;
    }
    return true;
}

int CLuaVirtualMachine::vPanic(lua_State*) { return 0; }

int CLuaVirtualMachine::printMessage(lua_State* state)
{
    size_t length = 0;
    const char* message = nullptr;
    switch (lua_type(state, 1)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        message = lua_tolstring(state, 1, &length);
        break;
    case LUA_TBOOLEAN:
        message = lua_toboolean(state, 1) ? "true" : "false";
        length = std::strlen(message);
        break;
    default:
        // No text to show: the argument's type name stands in for it.
        message = luaL_typename(state, 1);
        length = std::strlen(message);
        break;
    }
    lua_Debug record;
    std::memset(&record, 0, sizeof record);
    const char* source = "?";
    int line = -1;
    if (lua_getstack(state, 1, &record) && lua_getinfo(state, "Snl", &record)) {
        if (record.source)
            source = record.source;
        line = record.currentline;
    }
    std::fputs("SCRIPT: ", stdout);
    std::fwrite(message, 1, length, stdout);
    std::printf(" -- at %s line %d\n", source, line);
    std::fflush(stdout);
    return 0;
}

}
