#include "programs/tethermux/Console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace tethermux {

namespace {
std::mutex consoleMutex;
ConsoleSink consoleSink;
}

void setConsoleSink(ConsoleSink sink)
{
    std::lock_guard<std::mutex> lock(consoleMutex);
    consoleSink = std::move(sink);
}

void consolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(size));
    }
    va_end(args);

    std::lock_guard<std::mutex> lock(consoleMutex);
    if (consoleSink) {
        consoleSink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}
