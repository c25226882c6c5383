#include "platform/process/Commands.h"

#include "platform/core/QuickEnd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::mutex recorderMutex;
CommandRecorder recorder;

bool recorded(const Command& command, int& status)
{
    CommandRecorder current;
    {
        std::lock_guard<std::mutex> lock(recorderMutex);
        current = recorder;
    }
    if (!current)
        return false;
    status = current(command);
    return true;
}

void endProcess(const char* line)
{
    std::fflush(stdout);
    std::fprintf(stdout, "%s\n", line);
    // Other threads still run: no exit handler, no static destructor, but what the program
    // asked to do at such an end (its traces' held counts).
    endAtOnce(0);
}

}

int runCommand(const Command& command)
{
    int status = 0;
    if (recorded(command, status))
        return status;
    if (command.argv.empty())
        return 127;

    std::vector<char*> argv;
    for (const std::string& arg : command.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!command.outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, command.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::fflush(stdout);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return 127;

    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR)
            return 127;
    }
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return 127;
}

int runCommand(const std::vector<std::string>& argv)
{
    return runCommand(Command { argv, std::string() });
}

std::vector<std::string> systemVChecksumCommand(const std::string& hostFile)
{
    return { "sum", "-s", hostFile };
}

void shutdownUnit()
{
    int status = 0;
    if (recorded(Command { { "shutdown" }, std::string() }, status))
        return;
    endProcess("Unit shutdown requested: model ends");
}

void rebootUnit()
{
    int status = 0;
    if (recorded(Command { { "reboot" }, std::string() }, status))
        return;
    endProcess("Unit reboot requested: model ends");
}

void setCommandRecorder(CommandRecorder r)
{
    std::lock_guard<std::mutex> lock(recorderMutex);
    recorder = std::move(r);
}

}
