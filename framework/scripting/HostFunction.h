#pragma once
// Helpers for the functions that scripts call into the host. The Lua library is C: a
// Lua error longjmps out of the host function, so the C++ work of a host function runs
// inside guardHostWork, which stops every exception, and Lua API calls that may raise
// are made only where no C++ object with a destructor is live.
#include "framework/core/VornException.h"
#include "framework/scripting/Lua.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace Vorn {

// Writes the report of an exception stopped in a host function to the standard output.
inline void reportHostException(const std::exception& error, bool framework) noexcept
{
    std::printf("%s%s\n", framework ? "Open architecture exception! " : "Exception! ", error.what());
    std::fflush(stdout);
}

// Runs work(); true when it returned, false when an exception was stopped and reported.
template <typename Work>
bool guardHostWork(Work&& work) noexcept
{
    try {
        work();
        return true;
    } catch (const VornException& error) {
        reportHostException(error, true);
    } catch (const std::exception& error) {
        reportHostException(error, false);
    } catch (...) {
        std::printf("Exception! unknown\n");
        std::fflush(stdout);
    }
    return false;
}

// A Lua number as unsigned 32 bits, wrapping like an integer conversion; not a finite
// number gives 0.
inline uint32_t luaNumberToU32(double value)
{
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

// The text of a host function's result, kept outside the host function's frame so the
// push that follows has no destructor to skip. Filled just before the push.
inline std::string& hostResultText()
{
    static std::string text;
    return text;
}

}
