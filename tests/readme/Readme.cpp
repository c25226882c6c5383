#include "tests/readme/Readme.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace readme {

std::string text()
{
    std::ifstream in(std::string(VANTLE_SOURCE_DIR) + "/README.md", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<Example> examples(const std::string& text)
{
    const std::string open = "<!-- example: ";
    const std::string close = " -->";
    std::vector<Example> found;
    std::istringstream in(text);
    std::string line;
    Example* current = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind(open, 0) == 0 && line.size() > open.size() + close.size()
            && line.compare(line.size() - close.size(), close.size(), close) == 0) {
            const std::string marker = line.substr(open.size(), line.size() - open.size() - close.size());
            const size_t blank = marker.find(' ');
            found.push_back({ marker.substr(0, blank), blank == std::string::npos ? "" : marker.substr(blank + 1), {} });
            current = &found.back();
            continue;
        }
        if (!current)
            continue;
        // The block is the indented lines after the marker; the next prose line ends it.
        if (line.rfind("    ", 0) == 0)
            current->lines.push_back(line.substr(4));
        else if (!line.empty())
            current = nullptr;
    }
    return found;
}

std::vector<Example> examplesOf(const std::string& kind)
{
    std::vector<Example> all = examples(text());
    std::vector<Example> picked;
    for (Example& example : all)
        if (example.kind == kind)
            picked.push_back(std::move(example));
    return picked;
}

std::vector<std::string> onlyExample(const std::string& kind)
{
    std::vector<Example> found = examplesOf(kind);
    return found.size() == 1 ? found[0].lines : std::vector<std::string>();
}

std::string shell(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int ended = pclose(pipe);
    if (status)
        *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return output;
}

}
