#pragma once
// What a fuzz target does when an invariant of the code under test breaks: say which one
// and abort, so libFuzzer (and the corpus replay) reports the input.
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}
