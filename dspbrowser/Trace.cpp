#include "dspbrowser/Trace.h"

#include <atomic>
#include <cstdio>

namespace dspbrowser {

namespace {

void printLine(const std::string&, const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::atomic<TraceSink> sink { nullptr };

}

void setTraceSink(TraceSink next) { sink = next; }

void trace(const std::string& kind, const std::string& line, bool standardError)
{
    if (TraceSink given = sink.load()) {
        given(kind, line);
    } else if (standardError) {
        std::fprintf(stderr, "%s\n", line.c_str());
    } else {
        printLine(kind, line);
    }
}

}
