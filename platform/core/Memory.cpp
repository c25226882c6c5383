#include "platform/core/Memory.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTLE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VANTLE_OWN_ALLOCATOR 1
#endif
#endif

namespace platform {

#ifndef VANTLE_OWN_ALLOCATOR
namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePages = "glibc.malloc.hugetlb";

// Whether huge pages come only where a span is marked for them: the one mode where the
// allocator's setting changes anything.
bool hugePagesOnRequest()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(mode, line) && line.find("[madvise]") != std::string::npos;
}

}
#endif

void useLargePagesForHeap(char** argv)
{
#ifdef VANTLE_OWN_ALLOCATOR
    (void)argv;
#else
    const char* const tunables = std::getenv(kTunables);
    const std::string before = tunables ? tunables : "";
    // Named already: this is the program started again, or the user chose.
    if (before.find(kHugePages) != std::string::npos || std::getenv("LD_PRELOAD") || !argv || !hugePagesOnRequest())
        return;
    const std::string with = (before.empty() ? "" : before + ":") + kHugePages + "=1";
    if (::setenv(kTunables, with.c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not started again: on as before.
    if (tunables)
        ::setenv(kTunables, before.c_str(), 1);
    else
        ::unsetenv(kTunables);
#endif
}

}
