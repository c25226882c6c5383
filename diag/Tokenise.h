#pragma once
// Splits one DSP command line into words: separators are space, bell, backspace, tab,
// vertical tab, form feed and carriage return; double or single quotes make one word of
// what they enclose (no escapes); a line feed ends the command.
#include <string>
#include <vector>

// Appends the words of `line` to `tokens`, after what it already holds.
void tokenise(const std::string& line, std::vector<std::string>& tokens);
