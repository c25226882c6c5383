#pragma once
// The Lua 5.1 C library and its bit-operation module, both built as C: a Lua error is a
// longjmp, so no C++ object with a destructor may be live in a frame that an error can
// leave, and no C++ exception may leave a function that Lua calls.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
// The module's header declares its entry point without C linkage.
#include <lua-bitop.h>
}
