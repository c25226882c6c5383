#include "network/messages/NetworkException.h"

#include <cstdarg>
#include <cstdio>

namespace zynbuslibrary {

const char* const BUFFER_TOO_SHORT = "Buffer too short for value";

NetworkExceptionImpl::NetworkExceptionImpl(const std::string& text)
    : ExceptionImpl<NetworkException>(STRING(text))
{
    debugTrace("%s", text.c_str());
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
