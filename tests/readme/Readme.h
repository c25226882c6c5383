#pragma once
// The examples of the README, as a test reads them: each is an indented code block after
// a marker line `<!-- example: KIND ARGUMENTS -->`, one example line a block line.
#include <string>
#include <vector>

namespace readme {

struct Example {
    std::string kind;        // "console", "udp", "login", "stopped" ...
    std::string arguments;   // the rest of the marker
    std::vector<std::string> lines;
};

// The README of the tree, whole.
std::string text();
// Its examples in order.
std::vector<Example> examples(const std::string& text);
std::vector<Example> examplesOf(const std::string& kind);
// The lines of the one example of a kind; none when there is not exactly one.
std::vector<std::string> onlyExample(const std::string& kind);

// Runs `command` with sh and returns its standard output; `status` gets its exit status.
std::string shell(const std::string& command, int* status = nullptr);

}
