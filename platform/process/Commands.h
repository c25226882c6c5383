#pragma once
// The programs the unit runs from its own code: file copies and archives (cp, tar, cksum,
// rm) and the unit's shutdown and reboot.
//
// A command is an argument vector: the program and its arguments, each passed as it
// stands, never through a shell, so no text in an argument can change what runs. Unit
// paths in arguments are mapped by the caller (platform::hostPath). Standard output can
// go to a file instead of the process's own output.
//
// Shutdown and reboot would end the whole unit. On the PC they end only this process,
// after one line that says so; the PC itself is never shut down.
//
// Tests install a recorder: every command is then recorded and answered by it instead
// of being run, shutdown and reboot included.
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct Command {
    std::vector<std::string> argv;
    // Host path that receives the standard output ("" keeps the process's own).
    std::string outputFile;
};

// Exit status of the program: 0 for success; a program ended by a signal gives
// 128 + the signal number; a program that could not be started gives 127.
int runCommand(const Command& command);
int runCommand(const std::vector<std::string>& argv);

// The unit powers down, or restarts. On the PC: prints "Unit shutdown requested: model
// ends" (or "Unit reboot requested: model ends") and ends the process with status 0.
// With a recorder installed the request is recorded as the command "shutdown" (or
// "reboot") and the call returns.
void shutdownUnit();
void rebootUnit();

// The command that writes the System V checksum of a file ("checksum blocks name"): the
// unit's "cksum -o2 FILE"; the PC's coreutils call it "sum -s FILE".
std::vector<std::string> systemVChecksumCommand(const std::string& hostFile);

// Records and answers commands instead of running them (an empty function removes it).
// The recorder's result is the command's exit status.
using CommandRecorder = std::function<int(const Command& command)>;
void setCommandRecorder(CommandRecorder recorder);

}
