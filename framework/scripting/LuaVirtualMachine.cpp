#include "framework/scripting/LuaVirtualMachine.h"

#include "framework/scripting/LuaDebugger.h"

#include <cstdio>
#include <cstdlib>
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

int collectAll(lua_State* state)
{
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

// Instructions between two charges of the budget.
const int BUDGET_STEP = 1000;

int maskOf(int event)
{
    switch (event) {
    case LUA_HOOKCALL: return LUA_MASKCALL;
    case LUA_HOOKRET:
    case LUA_HOOKTAILRET: return LUA_MASKRET;
    case LUA_HOOKLINE: return LUA_MASKLINE;
    default: return LUA_MASKCOUNT;
    }
}

}

const long CLuaVirtualMachine::DEFAULT_INSTRUCTION_BUDGET;
const size_t CLuaVirtualMachine::DEFAULT_MEMORY_CEILING;

CLuaVirtualMachine::~CLuaVirtualMachine() { fDestroyVM(); }

bool CLuaVirtualMachine::fInitialiseVM()
{
    if (fOk() && state)
        fDestroyVM();
    memoryInUse = 0;
    lua_State* fresh = lua_newstate(allocate, this);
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
    installHook();
    return true;
}

bool CLuaVirtualMachine::fDestroyVM()
{
    if (state)
        lua_close(state);
    state = nullptr;
    ready = 0;
    memoryInUse = 0;
    return true;
}

void CLuaVirtualMachine::setLimits(long budget, size_t ceiling)
{
    instructionBudget = budget;
    memoryCeiling = ceiling;
}

void CLuaVirtualMachine::setTraceHook(lua_Hook hook, int mask, int count)
{
    traceHook = mask != 0 ? hook : nullptr;
    traceMask = traceHook ? mask : 0;
    traceCount = count;
    if (state)
        installHook();
}

void CLuaVirtualMachine::installHook()
{
    int count = (traceMask & LUA_MASKCOUNT) && traceCount > 0 ? traceCount : BUDGET_STEP;
    lua_sethook(state, hook, traceMask | LUA_MASKCOUNT, count);
}

void* CLuaVirtualMachine::allocate(void* self, void* block, size_t oldSize, size_t newSize)
{
    auto* vm = static_cast<CLuaVirtualMachine*>(self);
    if (!block)
        oldSize = 0;
    if (newSize == 0) {
        std::free(block);
        vm->memoryInUse -= oldSize;
        return nullptr;
    }
    // Only a running script is refused memory: the host's own unprotected calls between
    // runs must not fail.
    if (newSize > oldSize && vm->runDepth > 0 && vm->memoryInUse + (newSize - oldSize) > vm->memoryCeiling)
        return nullptr;
    void* result = std::realloc(block, newSize);
    if (result)
        vm->memoryInUse = vm->memoryInUse - oldSize + newSize;
    return result;
}

void CLuaVirtualMachine::hook(lua_State* state, lua_Debug* record)
{
    void* self = nullptr;
    lua_getallocf(state, &self);
    auto* vm = static_cast<CLuaVirtualMachine*>(self);
    if (vm->traceHook && (vm->traceMask & maskOf(record->event)))
        vm->traceHook(state, record);
    if (record->event != LUA_HOOKCOUNT || vm->runDepth == 0)
        return;
    vm->instructionsLeft -= lua_gethookcount(state);
    if (vm->instructionsLeft < 0) {
        // From now on every instruction fails, so a script's own pcall cannot swallow the
        // error and carry on.
        lua_sethook(state, hook, vm->traceMask | LUA_MASKCOUNT, 1);
        luaL_error(state, "script instruction budget spent");
    }
}

int CLuaVirtualMachine::boundedRun(const char* text, size_t length, const char* chunkName, bool load,
                                   int argumentCount, int resultCount)
{
    if (runDepth == 0) {
        instructionsLeft = instructionBudget;
        installHook();
    }
    ++runDepth;
    int code = 0;
    if (load)
        code = text ? luaL_loadbuffer(state, text, length, chunkName) : luaL_loadfile(state, chunkName);
    if (code == 0)
        code = lua_pcall(state, argumentCount, resultCount, 0);
    --runDepth;
    if (runDepth == 0 && (code == LUA_ERRMEM || instructionsLeft < 0)) {
        // What the bounded script left behind goes now, while its error stays on top.
        installHook();
        if (lua_cpcall(state, collectAll, nullptr) != 0)
            lua_pop(state, 1);
    }
    return code;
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
    int code = boundedRun(nullptr, 0, path, true, 0, LUA_MULTRET);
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
    int code = boundedRun(reinterpret_cast<const char*>(text), length, chunkName, true, 0, LUA_MULTRET);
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
    int code = boundedRun(nullptr, 0, nullptr, false, argumentCount, resultCount);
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
