#pragma once
// The trace lines of the DSP browsers, each with its kind, so that a program whose clients
// can have them printed again and again can say each kind once a period.
#include <string>

namespace dspbrowser {

// Receives a line without its line feed, its kind, and whether it belongs on the standard
// error rather than the standard output.
using TraceSink = void (*)(const std::string& kind, const std::string& line, bool standardError);

// Where the lines go from now on; null: printed with a line feed, every time (the default),
// on the standard output or, where the line asks for it, the standard error.
void setTraceSink(TraceSink sink);
void trace(const std::string& kind, const std::string& line, bool standardError = false);

}
