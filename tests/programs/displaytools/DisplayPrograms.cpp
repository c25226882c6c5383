#include "tests/programs/displaytools/DisplayPrograms.h"

#include "platform/lcd/LcdBus.h"
#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace displaytest {

CaughtPanel::CaughtPanel()
{
    panel.setTrace(&trace);
    panel.setFrameObserver([this](platform::lcd::Panel const& p) { frames.push_back(p.toText()); });
    platform::lcd::connect(panel);
}

CaughtPanel::~CaughtPanel()
{
    platform::lcd::connectHostPanel();
}

std::string FrameSheet(std::vector<std::string> const& frames)
{
    std::string sheet;
    std::string last;
    int n = 0;
    for (auto const& f : frames) {
        if (f == last)
            continue;
        last = f;
        sheet += "frame " + std::to_string(++n) + "\n" + f;
    }
    return sheet;
}

namespace {

std::string TempFile(const char* tag)
{
    return ::testing::TempDir() + "/display-program-" + std::to_string(::getpid()) + "-" + tag;
}

pid_t Spawn(std::string const& path, std::vector<std::string> const& args, std::string const& outFile,
            std::string const& errFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to the deadline for the child; kills it past the deadline.
int Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, bool (*done)(void*), void* context,
         bool* reached)
{
    int status = 0;
    for (;;) {
        if (done && done(context)) {
            *reached = true;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}

Outcome RunProgram(std::string const& path, std::vector<std::string> const& args)
{
    Outcome outcome;
    RunProgramUntil(path, args, nullptr, nullptr, &outcome);
    return outcome;
}

bool RunProgramUntil(std::string const& path, std::vector<std::string> const& args, bool (*done)(void*),
                     void* context, Outcome* outcome)
{
    const std::string outFile = TempFile("out"), errFile = TempFile("err");
    const pid_t pid = Spawn(path, args, outFile, errFile);
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << path;
        return false;
    }
    bool reached = false;
    const int status = Reap(pid, std::chrono::steady_clock::now() + std::chrono::seconds(30), done, context, &reached);
    if (outcome) {
        outcome->status = status;
        outcome->out = gfxtest::ReadFile(outFile);
        outcome->err = gfxtest::ReadFile(errFile);
    }
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return reached;
}

HeldRoot::HeldRoot(std::string const& rootDir)
{
    // The lock platform::ownsRootDevices takes on the root.
    ::mkdir((rootDir + "/sim").c_str(), 0755);
    fd = ::open((rootDir + "/sim/owner.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(0, ::fcntl(fd, F_SETLK, &whole));
}

HeldRoot::~HeldRoot()
{
    if (fd >= 0)
        ::close(fd);
}

std::string PbmText(std::string const& pbm)
{
    const std::string header = "P4\n128 64\n";
    if (pbm.size() != header.size() + 1024 || pbm.compare(0, header.size(), header) != 0)
        return "";
    std::string text;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            const unsigned char byte = static_cast<unsigned char>(pbm[header.size() + y * 16 + x / 8]);
            text += (byte >> (7 - x % 8)) & 1 ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

}
