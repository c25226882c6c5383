#include "network/messages/NetworkException.h"

#include "framework/core/PeriodicTrace.h"

#include <cstring>

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <string>

namespace zynbuslibrary {

const char* const BUFFER_TOO_SHORT = "Buffer too short for value";

NetworkExceptionImpl::NetworkExceptionImpl(const std::string& text, const char* file, int line)
    : ExceptionImpl<NetworkException>(STRING(text))
{
    // One line in the trace, whatever comes after it; a peer's junk raises the same texts
    // without end, so each place that raises one has its burst a minute, then its count.
    repeatedTrace(Vorn::TraceKind(std::string(), file, line), "%s", text.c_str());
}

namespace {

Vorn::PeriodicTrace& repeated()
{
    static Vorn::PeriodicTrace* trace = new Vorn::PeriodicTrace(std::chrono::minutes(1));
    return *trace;
}

} // namespace

void repeatedTrace(const Vorn::TraceKind& kind, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(&line[0], line.size() + 1, format, again);
    va_end(again);
    repeated().trace(kind.text(), line);
}

void forgetRepeatedTraces()
{
    repeated().forget();
}

void debugTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // One finished text per event: it reaches a pipe or log file as it happens.
    std::fflush(stdout);
}

} // namespace zynbuslibrary
