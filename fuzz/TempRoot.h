#pragma once
// The platform root of a fuzz target: one fresh temporary folder per process, set as the
// root on every call and removed when the process ends.
#include "platform/core/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzcheck {

inline const std::string& temporaryRoot()
{
    // Never destroyed, so that it is still there when the folder is removed at exit.
    static const std::string* const dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantle-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return new std::string(pattern);
    }();
    static const bool removed = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(*dir, ec);
    }) == 0;
    (void)removed;
    platform::setRoot(*dir);
    return *dir;
}

}
