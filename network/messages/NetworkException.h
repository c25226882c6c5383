// The protocol library's exception family and its debug trace.
#pragma once

#include "framework/core/PeriodicTrace.h"
#include "network/messages/Types.h"

#include <string>
#include <type_traits>

namespace zynbuslibrary {

class Exception {
public:
    virtual const STRING& getErrorText() const = 0;
    virtual ~Exception() = default;
};

class NetworkException : public Exception {
};

template <class Base>
class ExceptionImpl : public Base {
public:
    explicit ExceptionImpl(const STRING& text) : _text(text) {}
    const STRING& getErrorText() const override { return _text; }

private:
    STRING _text;
};

// The exception that the library throws; its constructor traces the text verbatim as one
// line (a line feed is added when the text has none).
class NetworkExceptionImpl : public ExceptionImpl<NetworkException> {
public:
    // The line's kind is the place that raises it.
    explicit NetworkExceptionImpl(const std::string& text, const char* file = __builtin_FILE(), int line = __builtin_LINE());
};

// printf-style trace on standard output; nothing is added to the text.
void debugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A trace line that input from outside the unit (a peer on port 3804, a datagram) can make
// it repeat: each kind is said at most once a minute, the next time with the count held back
// meanwhile; kinds past the trace's bound share one line a minute (Vorn::PeriodicTrace). The
// line's feed, if any, is dropped and one added; a long line is cut. `kind` is a fixed text;
// empty: the call's place in the code, never the text, which may hold what a peer sent.
void repeatedTrace(const Vorn::TraceKind& kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The trace behind repeatedTrace, for tests that need it anew.
void forgetRepeatedTraces();

// The same with the format held in a library string (taken by value).
template <class S, class... Args, class = typename std::enable_if<std::is_same<S, STRING>::value>::type>
void debugTrace(S format, Args... args)
{
    const char* text = format.c_str();
    debugTrace(text, args...);
}

// The texts raised by the decoders.
extern const char* const BUFFER_TOO_SHORT;

} // namespace zynbuslibrary
