#pragma once
// One Lua state with the standard libraries, the bit library and the global `trace`;
// runs chunks and protected calls on it.
//
// Scripts come from class and design files that peers can upload, so every run is bounded:
// a top-level run (with whatever it calls back into) gets an instruction budget, and while
// any run is in progress the state's memory may not grow beyond a ceiling. A run that
// spends its budget fails with "script instruction budget spent", one that reaches the
// ceiling with Lua's "not enough memory"; either fails like any other script error.
#include "framework/scripting/Lua.h"

#include <cstddef>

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

    // Changes the bounds of later runs (the defaults suit every script of the data files).
    void setLimits(long instructionBudget, size_t memoryCeiling);
    // The bytes the open state holds.
    size_t getMemoryInUse() const { return memoryInUse; }
    // Lets a debugger trace execution (mask and count as for lua_sethook; a null hook or a
    // zero mask stops tracing). The budget's own hook stays in place.
    void setTraceHook(lua_Hook hook, int mask, int count);

    static const long DEFAULT_INSTRUCTION_BUDGET = 10000000;
    static const size_t DEFAULT_MEMORY_CEILING = 64u << 20;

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
    // Loads the chunk (when given) and calls it within the bounds; the result of
    // lua_pcall or of the load.
    int boundedRun(const char* text, size_t length, const char* chunkName, bool load, int argumentCount,
                   int resultCount);
    void installHook();
    static void* allocate(void* self, void* block, size_t oldSize, size_t newSize);
    static void hook(lua_State* state, lua_Debug* record);

    lua_State* state = nullptr;
    int ready = 0;
    CLuaDebugger* debugger = nullptr;

    long instructionBudget = DEFAULT_INSTRUCTION_BUDGET;
    size_t memoryCeiling = DEFAULT_MEMORY_CEILING;
    long instructionsLeft = 0;
    size_t memoryInUse = 0;
    int runDepth = 0;
    lua_Hook traceHook = nullptr;
    int traceMask = 0;
    int traceCount = 0;
};

}
