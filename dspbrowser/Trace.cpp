#include "dspbrowser/Trace.h"

#include <atomic>
#include <cstdio>

namespace dspbrowser {

namespace {

void printLine(const std::string&, const std::string& line, bool standardError)
{
    std::FILE* out = standardError ? stderr : stdout;
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

std::atomic<TraceSink> sink { &printLine };

}

void setTraceSink(TraceSink next) { sink = next ? next : &printLine; }

void trace(const std::string& kind, const std::string& line, bool standardError)
{
    sink.load()(kind, line, standardError);
}

}
