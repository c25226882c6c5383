#pragma once
// What a fuzz target does when an invariant of the code under test breaks: say which one
// and abort, so libFuzzer (and the corpus replay) reports the input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

// Where the findings are written: the standard error stream, or the copy of it that a
// fuzzer keeps while the output of the code under test is discarded (fuzz/Quiet.cpp).
inline int& findingsFd()
{
    static int fd = STDERR_FILENO;
    return fd;
}

inline void check(bool condition, const char* what)
{
    if (!condition) {
        ::dprintf(findingsFd(), "invariant broken: %s\n", what);
        std::abort();
    }
}

}
