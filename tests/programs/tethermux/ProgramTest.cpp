// The tethermux program itself, run as a process against a temporary root.
#include "sim/desktop/DesktopTool.h"
#include "tests/support/TempRoot.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The program with its standard output on a pipe.
class Program {
public:
    explicit Program(const std::string& root)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::execl(TETHERMUX_BINARY, "tethermux", "-root", root.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Program()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // Reads the output until it holds `text` or the time is up.
    bool waitForOutput(const std::string& text, int timeoutMs = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (output_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p { out_, POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[512];
            ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // The exit status, waiting for the end.
    int exitStatus()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(out_, buffer, sizeof buffer)) > 0)
            output_.append(buffer, static_cast<size_t>(n));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& output() const { return output_; }
    void signal(int signalNumber) const { ::kill(pid_, signalNumber); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::string output_;
};

TEST(TethermuxProgram, StartsServesAndReportsTheHost)
{
    testsupport::TempRoot root;
    Program program(root.dir());
    ASSERT_TRUE(program.waitForOutput("-- USB Device CDC Serial Project --\n"));
    ASSERT_TRUE(program.waitForOutput(" --\n\n"));
    EXPECT_NE(std::string::npos, program.output().find("-- Compiled: "));

    sim::DesktopTool tool;
    ASSERT_TRUE(tool.connect(root.dir() + "/dev/usbcdc0"));
    ASSERT_TRUE(program.waitForOutput("USB Inserted\n"));
    auto props = tool.getProperties();
    ASSERT_TRUE(props);
    auto r = props->fields();
    EXPECT_EQ(10, r.u16());
    auto who = tool.whoAmI();
    ASSERT_TRUE(who);
    EXPECT_EQ(sim::msg::WhoAmIResponse, who->type());
    tool.disconnect();
    EXPECT_TRUE(program.waitForOutput("USB Removed\n"));
}

TEST(TethermuxProgram, TakesItsSocketAlongWhenASignalEndsIt)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        testsupport::TempRoot root;
        const std::string socket = root.dir() + "/dev/usbcdc0";
        Program program(root.dir());
        ASSERT_TRUE(program.waitForOutput("-- USB Device CDC Serial Project --\n"));
        struct stat before {};
        ASSERT_EQ(0, ::lstat(socket.c_str(), &before));
        program.signal(signalNumber);
        program.exitStatus();
        struct stat after {};
        EXPECT_NE(0, ::lstat(socket.c_str(), &after)) << "signal " << signalNumber;
    }
}

TEST(TethermuxProgram, EndsWithMinusOneWhenTheLinkCannotStart)
{
    testsupport::TempRoot root;
    root.write("/dev", "not a folder");
    Program program(root.dir());
    EXPECT_EQ(255, program.exitStatus());
    EXPECT_EQ(std::string::npos, program.output().find("USB Device"));
}

}
