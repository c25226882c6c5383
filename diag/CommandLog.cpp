#include "diag/CommandLog.h"

#include "framework/core/PeriodicTrace.h"

#include <string>

const char* const EOM = "\n";

namespace {

// A client of a command server asks for these lines as often as it likes: each kind is
// said once a minute, with the count of those held back. `kind` null: the line's first
// words, its values (names, paths, numbers a client sends) left out.
void traceOn(Vorn::PeriodicTrace& trace, const char* kind, const std::string& line)
{
    trace.trace(kind ? std::string(kind) : "line|" + Vorn::PeriodicTrace::kindOf(line), line);
}

// The copies of a command's answers and the echofile steps, on the standard error.
Vorn::PeriodicTrace& errorTrace()
{
    static Vorn::PeriodicTrace trace(std::chrono::minutes(1), stderr);
    return trace;
}

void traceLine(const char* kind, const std::string& line) { traceOn(errorTrace(), kind, line); }

void writeCount(Logger& log, uint32_t count, const char* word)
{
    std::string line = std::to_string(count) + " " + word + (count > 1 ? "s." : ".");
    log.Write(Kelverstone::String(line.c_str()));
}

}

Logger::~Logger()
{
    if (warningCount != 0)
        writeCount(*this, warningCount, "warning");
    if (errorCount != 0)
        writeCount(*this, errorCount, "error");
}

void Logger::Write(Kelverstone::String const& text)
{
    std::string line(text.c_str(), text.length());
    if (line.empty() || line.back() != '\n')
        line += '\n';
    if (verbose)
        traceLine(nullptr, line);
    *out << line;
}

void Logger::Warning(Kelverstone::String const& text)
{
    ++warningCount;
    Write(Kelverstone::String(context, "warning: ", text));
}

void Logger::Error(Kelverstone::String const& text)
{
    ++errorCount;
    Write(Kelverstone::String(context, "error: ", text));
}

void Logger::SetContext(Kelverstone::String const& text)
{
    context = text;
    if (!context.empty() && context.c_str()[context.length() - 1] != ' ')
        context = Kelverstone::String(context, " ");
}

void OneEntryLog::Reset()
{
    written = false;
    putReturnCode = false;
    verbose = false;
    entryText.str("");
    entryText.clear();
}

void OneEntryLog::Entry(const char* code, Kelverstone::String const& text)
{
    if (written)
        return;
    written = true;
    if (putReturnCode)
        entryText << code;
    entryText.write(text.c_str(), text.length());
    entryText << EOM;
}

void OneEntryLog::Write(Kelverstone::String const& text)
{
    if (verbose)
        traceLine(nullptr, std::string(text.c_str(), text.length()));
    Entry("00: ", text);
}

void OneEntryLog::Error(Kelverstone::String const& text)
{
    if (verbose)
        traceLine(nullptr, "error: " + std::string(text.c_str(), text.length()));
    Entry("80: ", text);
}

void OneEntryLog::Warning(Kelverstone::String const& text)
{
    if (verbose)
        traceLine(nullptr, "warning: " + std::string(text.c_str(), text.length()));
}

void traceCommandLine(const char* kind, const std::string& line) { traceLine(kind, line); }

void traceBrowserLine(const std::string& kind, const std::string& line, bool standardError)
{
    static Vorn::PeriodicTrace out(std::chrono::minutes(1));
    traceOn(standardError ? errorTrace() : out, kind.c_str(), line);
}
