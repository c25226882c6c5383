#include "network/messages/NetworkException.h"

#include "framework/core/PeriodicTrace.h"

#include <cstring>

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <string>

namespace zynbuslibrary {

const char* const BUFFER_TOO_SHORT = "Buffer too short for value";

NetworkExceptionImpl::NetworkExceptionImpl(const std::string& text)
    : ExceptionImpl<NetworkException>(STRING(text))
{
    // One line in the trace, whatever comes after it; a peer's junk raises the same texts
    // without end, so each is said once a minute with its count.
    repeatedTrace(std::string(), "%s", text.c_str());
}

namespace {

Vorn::PeriodicTrace& repeated()
{
    static Vorn::PeriodicTrace* trace = new Vorn::PeriodicTrace(std::chrono::minutes(1));
    return *trace;
}

// The kind of a line: its format, the values left out. A format that is only conversions
// ("%s", a text built beforehand) says nothing of the kind: the text's own, its values left
// out (Vorn::PeriodicTrace::kindOf), with the format before it so that it stays apart from
// the kinds of the formats.
std::string kindOfFormat(const char* format, const std::string& line)
{
    bool bare = true;
    for (const char* c = format; *c && bare; ++c) {
        if (*c == '%') {
            // The conversion: flags, width, precision and length, then its letter.
            ++c;
            while (*c && std::strchr("-+ #0123456789.hlLzjt", *c))
                ++c;
            if (!*c)
                break;
            continue;
        }
        bare = *c == '\n' || *c == '\r';
    }
    if (!bare)
        return format;
    return std::string(format) + "|" + Vorn::PeriodicTrace::kindOf(line);
}

} // namespace

void repeatedTrace(const std::string& kind, const char* format, ...)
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
    repeated().trace(kind.empty() ? kindOfFormat(format, line) : kind, line);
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
