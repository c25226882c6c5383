#pragma once
// One Lua state with the standard libraries, the bit library and the global `trace`;
// runs chunks and protected calls on it.
#include "framework/scripting/Lua.h"

namespace Vorn {

class CLuaDebugger;

class CLuaVirtualMachine {
public:
    CLuaVirtualMachine() = default;
    CLuaVirtualMachine(const CLuaVirtualMachine&) = delete;
    CLuaVirtualMachine& operator=(const CLuaVirtualMachine&) = delete;
    virtual ~CLuaVirtualMachine();

    // Opens a fresh state (closing the one open before); false when none can be made.
    bool fInitialiseVM();
    // Closes the state if one is open; always true.
    bool fDestroyVM();
    // 1 while a state opened by fInitialiseVM is open.
    virtual int fOk();

    // Load a chunk and run it with no arguments, every result kept on the stack. On a
    // failure the error value is left on the stack and false returned.
    bool fRunFile(const char* path);
    // A null chunk name shows as "?" in the state's messages.
    bool fRunBuffer(const unsigned char* text, unsigned int length, const char* chunkName);
    // Protected call of the function below the top argumentCount values. A slot that
    // holds no function is refused with the stack untouched; a failed call leaves its
    // error value in place of the function and its arguments.
    bool fCallFunction(int argumentCount, int resultCount);

    // The panic handler installed by fInitialiseVM: does nothing.
    static int vPanic(lua_State* state);
    // The global `trace(message)`: "SCRIPT: <message> -- at <source> line <n>".
    static int printMessage(lua_State* state);

    lua_State* getState() const { return state; }
    operator lua_State*() const { return state; }
    CLuaDebugger* getDebugger() const { return debugger; }
    void setDebugger(CLuaDebugger* attached) { debugger = attached; }

private:
    void reportError(int code);

    lua_State* state = nullptr;
    int ready = 0;
    CLuaDebugger* debugger = nullptr;
};

}
