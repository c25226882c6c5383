#include "platform/core/Paths.h"

#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace platform {

namespace {
std::mutex rootMutex;
std::string rootDir;
}

void setRoot(const std::string& dir)
{
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed == "/")
        trimmed.clear();
    std::lock_guard<std::mutex> lock(rootMutex);
    rootDir = trimmed;
}

std::string root()
{
    std::lock_guard<std::mutex> lock(rootMutex);
    return rootDir;
}

std::string hostPath(const std::string& unitPath)
{
    std::lock_guard<std::mutex> lock(rootMutex);
    if (rootDir.empty() || unitPath.empty() || unitPath[0] != '/')
        return unitPath;
    return rootDir + unitPath;
}

bool takeRootOption(int& argc, char** argv, std::string& error)
{
    int out = 1;
    for (int in = 1; in < argc; ++in) {
        if (std::strcmp(argv[in], "-root") == 0) {
            if (in + 1 >= argc) {
                error = "-root needs a folder";
                return false;
            }
            const char* dir = argv[++in];
            struct stat st {};
            if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
                error = std::string("-root: no such folder: ") + dir;
                return false;
            }
            setRoot(dir);
            continue;
        }
        argv[out++] = argv[in];
    }
    argc = out;
    argv[argc] = nullptr;
    return true;
}

}
