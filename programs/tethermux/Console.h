#pragma once
// The program's console output (standard output, flushed at every line), which tests
// can take over to read what was printed.
#include <functional>
#include <string>

namespace tethermux {

using ConsoleSink = std::function<void(const std::string& text)>;

// Sends every later console text to `sink`; an empty sink restores standard output.
void setConsoleSink(ConsoleSink sink);

void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}
