#pragma once
// The two logs of the DSP command utility: Logger, the command log, writes whole lines to
// a stream (copied to standard error in verbose mode) and counts warnings and errors;
// OneEntryLog keeps a command line's reply: its first success text, unless a failure or a
// change made later in the line takes its place (a line answers its failure, and never
// with what was read before it changed something).
#include "dspbrowser/IModuleBrowser.h"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

// Ends every reply entry.
extern const char* const EOM;

class Logger : public ILog {
public:
    explicit Logger(std::ostream& out) : out(&out) {}
    ~Logger() override;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void Write(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) override;
    void Warning(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) override;
    void Error(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) override;
    void SetContext(Kelverstone::String const& text) override;
    bool IsVerbose() const override { return verbose; }
    // The stream behind the log, for callers that format more than whole lines.
    virtual std::ostream& Out() { return *out; }

    std::ostream* const out;
    Kelverstone::String context;
    uint32_t errorCount = 0;
    uint32_t warningCount = 0;
    bool verbose = false;
};

class OneEntryLog : public ILog {
public:
    void Write(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) override;
    void Warning(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) override;
    void Error(Kelverstone::String const& text, const char* file = __builtin_FILE(), int line = __builtin_LINE()) override;
    void SetContext(Kelverstone::String const&) override {}
    bool IsVerbose() const override { return verbose; }

    // Starts a new command line: no entry, no return code, not verbose.
    void Reset();
    // Drops a success entry, which a later entry or the line's own end then replaces (the
    // line failed, or changed what the entry told). Returns whether one was dropped.
    bool Supersede();
    // Makes `text` the line's failure, in place of whatever entry it had.
    void Retell(Kelverstone::String const& text);

    bool written = false;
    bool failed = false;  // the entry is a failure: nothing replaces it
    bool putReturnCode = false;
    std::ostringstream entryText;
    bool verbose = false;
    // Emptied whenever an entry is made: what is logged from then on belongs to
    // what the line does after it (the text a line without an entry answers with).
    std::stringstream* commandLog = nullptr;

private:
    void Entry(const char* code, Kelverstone::String const& text, bool failure);
    void EmptyCommandLog();
};

// Prints a line a command server's client can have printed as often as it likes: each kind
// (a fixed name) a short burst a minute, then with the count of those held back; the line
// feed is added. On the standard error.
void traceCommandLine(const char* kind, const std::string& line);
// The same for the DSP browsers' lines, on the standard output unless `standardError`.
void traceBrowserLine(const std::string& kind, const std::string& line, bool standardError);
