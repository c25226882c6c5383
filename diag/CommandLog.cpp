#include "diag/CommandLog.h"

#include "framework/core/PeriodicTrace.h"

#include <string>

const char* const EOM = "\n";

namespace {

// The copies of a command's answers and the echofile steps, on the standard error. A client
// of a command server asks for these lines as often as it likes: each kind prints a short
// burst a minute, then the count of those held back. Used by the servers' threads until the
// process ends: never destroyed, flushed at the end.
Vorn::PeriodicTrace& errorTrace()
{
    static Vorn::PeriodicTrace* trace = new Vorn::PeriodicTrace(std::chrono::minutes(1), stderr);
    return *trace;
}

// A log's line: its kind is the place in the code that wrote it, never its text (names,
// paths, words a client sends).
void traceLogLine(const std::string& line, const char* file, int line_)
{
    errorTrace().trace(Vorn::PeriodicTrace::kindAt(file, line_), line);
}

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

void Logger::Write(Kelverstone::String const& text, const char* file, int at)
{
    std::string line(text.c_str(), text.length());
    if (line.empty() || line.back() != '\n')
        line += '\n';
    if (verbose)
        traceLogLine(line, file, at);
    *out << line;
}

void Logger::Warning(Kelverstone::String const& text, const char* file, int at)
{
    ++warningCount;
    Write(Kelverstone::String(context, "warning: ", text), file, at);
}

void Logger::Error(Kelverstone::String const& text, const char* file, int at)
{
    ++errorCount;
    Write(Kelverstone::String(context, "error: ", text), file, at);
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
    failed = false;
    putReturnCode = false;
    verbose = false;
    entryText.str("");
    entryText.clear();
}

bool OneEntryLog::Supersede()
{
    if (!written || failed)
        return false;
    written = false;
    entryText.str("");
    entryText.clear();
    return true;
}

void OneEntryLog::Retell(Kelverstone::String const& text)
{
    written = false;
    failed = false;
    Error(text);
}

void OneEntryLog::EmptyCommandLog()
{
    if (commandLog) {
        commandLog->str("");
        commandLog->clear();
    }
}

void OneEntryLog::Entry(const char* code, Kelverstone::String const& text, bool failure)
{
    // The first success stays the answer; a failure takes the place of a success.
    if (written && (failed || !failure))
        return;
    entryText.str("");
    entryText.clear();
    written = true;
    failed = failure;
    if (putReturnCode)
        entryText << code;
    entryText.write(text.c_str(), text.length());
    entryText << EOM;
    EmptyCommandLog();
}

void OneEntryLog::Write(Kelverstone::String const& text, const char* file, int at)
{
    if (verbose)
        traceLogLine(std::string(text.c_str(), text.length()), file, at);
    Entry("00: ", text, false);
}

void OneEntryLog::Error(Kelverstone::String const& text, const char* file, int at)
{
    if (verbose)
        traceLogLine("error: " + std::string(text.c_str(), text.length()), file, at);
    Entry("80: ", text, true);
}

void OneEntryLog::Warning(Kelverstone::String const& text, const char* file, int at)
{
    if (verbose)
        traceLogLine("warning: " + std::string(text.c_str(), text.length()), file, at);
}

void traceCommandLine(const char* kind, const std::string& line) { errorTrace().trace(kind, line); }

void traceBrowserLine(const std::string& kind, const std::string& line, bool standardError)
{
    // Traced by the browsers as the program ends (a driver's destructor): never destroyed.
    static Vorn::PeriodicTrace* out = new Vorn::PeriodicTrace(std::chrono::minutes(1));
    (standardError ? errorTrace() : *out).trace(kind, line);
}
