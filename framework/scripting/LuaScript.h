#pragma once
// A script object on a Lua machine: selects a function of the global table RGM, pushes
// its arguments and calls it; and the guard that puts the Lua stack back to its height.
#include "framework/scripting/LuaVirtualMachine.h"

namespace Vorn {

class CLuaScript {
public:
    explicit CLuaScript(CLuaVirtualMachine& vm);
    CLuaScript(const CLuaScript&) = delete;
    CLuaScript& operator=(const CLuaScript&) = delete;
    virtual ~CLuaScript();

    // Receives the results of a call made with fGo (they are on top of the stack).
    virtual void vHandleReturns(CLuaVirtualMachine& vm, const char* functionName) = 0;

    // Pushes RGM[name] when it is a function and returns true; otherwise leaves the stack
    // as it was and returns false. The name is kept, not copied. A machine that is not
    // ready answers true and does nothing.
    bool fSelectScriptFunction(const char* name);
    void vAddParam(int value);
    void vAddParam(double value);
    void vAddParam(const char* value);
    // Calls the selected function with the arguments pushed since; with results, hands
    // them to vHandleReturns and pops them. A failed call leaves nothing on the stack.
    bool fGo(int resultCount);
    // Runs a chunk; whatever it returns or raises is removed from the stack.
    bool fCompileFile(const char* path);
    bool fCompileBuffer(const unsigned char* text, unsigned int length, const char* chunkName);
    // True when RGM[name] is a function; the stack is left as it was.
    bool fScriptHasFunction(const char* name);

    CLuaVirtualMachine& getVm() { return vm; }

protected:
    CLuaVirtualMachine& vm;
    int argumentCount = 0;
    const char* functionName = nullptr;
};

// Remembers the stack height of a ready machine and sets it back when destroyed.
class CLuaRestoreStack {
public:
    explicit CLuaRestoreStack(CLuaVirtualMachine& vm);
    CLuaRestoreStack(const CLuaRestoreStack&) = delete;
    CLuaRestoreStack& operator=(const CLuaRestoreStack&) = delete;
    virtual ~CLuaRestoreStack();

private:
    lua_State* state = nullptr;
    int top = 0;
};

// Pushes RGM[name] of the state without running any metamethod, or nil when RGM is not
// a table: never raises a Lua error.
void pushGlobalScriptField(lua_State* state, const char* name);

}
