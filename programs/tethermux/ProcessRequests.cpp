// Process launch with its termination notice, identity, network addresses and the
// end-point disconnect that shuts the unit down.
#include "platform/core/Paths.h"
#include "programs/tethermux/Connection.h"
#include "programs/tethermux/Console.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tethermux {

namespace {

// Starts the program at the unit path `path` with `arguments` as its argument vector,
// directly (no shell, no search list). Returns 0 with the id in `pid`, or an error number.
int spawnProgram(const std::string& path, const std::vector<std::string>& arguments, pid_t& pid)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The connection's threads hold back the signals that end a program; the program
    // started starts with none held back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int error = ::posix_spawn(&pid, platform::hostPath(path).c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// Waits until the child has ended, or also until it is stopped when `orStopped`; false
// when the wait fails.
bool waitForChange(pid_t pid, int& status, bool orStopped)
{
    for (;;) {
        pid_t r = ::waitpid(pid, &status, orStopped ? WUNTRACED : 0);
        if (r == pid && (WIFEXITED(status) || WIFSIGNALED(status) || (orStopped && WIFSTOPPED(status))))
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

}

void AmbervaultConnection::handleProcessLaunchRequest(const ProcessLaunchRequest& request)
{
    std::vector<std::string> arguments;
    arguments.push_back(request.path);
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    pid_t pid = 0;
    int error = spawnProgram(request.path, arguments, pid);
    if (error != 0) {
        SendFailureResponse(request, errorText(error, "unrecognized error trying to launch process."));
        return;
    }
    sendMessage(ProcessLaunchResponse(request.requestId, pid));
    startWorker([this, pid] { processMonitor(pid); });
}

void AmbervaultConnection::processMonitor(int pid)
{
    int status = 0;
    if (!waitForChange(pid, status, true)) {
        int error = errno;
        consolePrint("ProcessMonitorThread: error %d waiting for pid %lu: %s\n", error,
                     static_cast<unsigned long>(pid), std::strerror(error));
        return;
    }
    // A program that a signal ended is told apart from every exit status (0 to 255) by
    // the negative signal number; a stopped one is reported with its stop signal.
    int32_t exitStatus = WIFEXITED(status) ? WEXITSTATUS(status)
        : WIFSTOPPED(status)               ? WSTOPSIG(status)
                                           : -WTERMSIG(status);
    sendMessage(ProcessTerminatedNotification(pid, exitStatus));
    // The host hears nothing more of a stopped program, but it is reaped when it ends.
    if (WIFSTOPPED(status))
        waitForChange(pid, status, false);
}

void AmbervaultConnection::handleWhoAmIRequest(const WhoAmIRequest& request)
{
    sendMessage(WhoAmIResponse(request.requestId));
}

void AmbervaultConnection::handleGetMacAddressRequest(const GetMacAddressRequest& request)
{
    sendReply(request, GetMacAddressResponse(request.requestId, *network), "The MAC address could not be read.", false);
}

void AmbervaultConnection::handleGetIPAddressRequest(const GetIPAddressRequest& request)
{
    sendReply(request, GetIPAddressResponse(request.requestId, *network), "The IP address could not be read.", false);
}

void AmbervaultConnection::handleEndPointDisconnectRequest(int requestId)
{
    SuccessResponse reply(requestId);
    sendMessage(reply);
    startWorker([this] { shutdownCountdown(); });
}

void AmbervaultConnection::shutdownCountdown()
{
    consolePrint("\nshutting down in 3 ");
    for (const char* text : { "2 ", "1 ", "\nshutdown\n" }) {
        std::this_thread::sleep_for(std::chrono::milliseconds(countdownStepMs));
        consolePrint("%s", text);
    }
    pid_t pid = 0;
    if (spawnProgram(shutdownScript, { shutdownScript }, pid) == 0) {
        int status = 0;
        waitForChange(pid, status, false);
    }
}

}
