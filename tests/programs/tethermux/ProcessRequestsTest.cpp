// Process launch and termination notices through the simulated desktop tool.
#include "platform/core/DeviceNodes.h"
#include "tests/programs/tethermux/BridgeFixture.h"

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tethermuxtest::Bridge;
namespace msg = sim::msg;

// Waits until the process is stopped by a signal.
bool waitUntilStopped(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits until the process has been reaped (its entry is gone, not even a zombie).
bool waitUntilGone(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Launch : public Bridge {
protected:
    // Writes an executable shell script at a unit path.
    void script(const std::string& unitPath, const std::string& body)
    {
        root_.write(unitPath, "#!/bin/sh\n" + body);
        ::chmod(platform::hostPath(unitPath).c_str(), 0755);
    }

    // Launches and returns the process id (-1 when refused).
    int64_t launch(const std::string& path, const std::vector<std::string>& args = {})
    {
        auto reply = tool_.launch(path, args);
        if (!reply || reply->type() != msg::ProcessLaunchResponse)
            return -1;
        return reply->fields().i64();
    }

    // The next termination notice as (pid, status).
    std::pair<int64_t, int32_t> notice()
    {
        auto n = tool_.nextNotification(5000);
        if (!n || n->type != msg::ProcessTerminatedNotification)
            return { -1, -1 };
        sim::FrameReader r(n->payload);
        int64_t pid = r.i64();
        return { pid, r.i32() };
    }
};

TEST_F(Launch, AnExitStatusIsNoticedAfterTheLaunchReply)
{
    script("/mnt/nandfs/usr/exit3", "exit 3\n");
    int64_t pid = launch("/mnt/nandfs/usr/exit3");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(std::make_pair(pid, 3), notice());
}

TEST_F(Launch, ArgumentsArePassedAsTheyAreWithoutAShell)
{
    std::string out = root_.dir() + "/args.txt";
    script("/mnt/nandfs/usr/args", "for a in \"$@\"; do echo \"[$a]\"; done > '" + out + "'\n");
    int64_t pid = launch("/mnt/nandfs/usr/args", { "one two", "$(touch " + root_.dir() + "/hacked)", "" });
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, notice().second);
    EXPECT_EQ("[one two]\n[$(touch " + root_.dir() + "/hacked)]\n[]\n",
              root_.read("/args.txt"));
    EXPECT_EQ("", root_.read("/hacked"));

    int64_t bare = launch("/mnt/nandfs/usr/args");
    ASSERT_GT(bare, 0);
    EXPECT_EQ(0, notice().second);
    EXPECT_EQ("", root_.read("/args.txt"));
}

TEST_F(Launch, AMissingProgramIsRefusedAndNothingIsNoticed)
{
    EXPECT_EQ("No such file or directory", failureOf(tool_.launch("/mnt/nandfs/usr/none", {})));
    // Programs are not looked up on a search path.
    EXPECT_EQ("No such file or directory", failureOf(tool_.launch("sh", { "-c", "exit 0" })));
    EXPECT_FALSE(tool_.nextNotification(200));
}

TEST_F(Launch, AProgramEndedByASignalIsToldApartFromAnExit)
{
    script("/mnt/nandfs/usr/killed", "kill -9 $$\n");
    script("/mnt/nandfs/usr/exit9", "exit 9\n");
    int64_t killed = launch("/mnt/nandfs/usr/killed");
    ASSERT_GT(killed, 0);
    EXPECT_EQ(std::make_pair(killed, -9), notice());
    int64_t exited = launch("/mnt/nandfs/usr/exit9");
    EXPECT_EQ(std::make_pair(exited, 9), notice());
}

// The program's threads hold back the signals that end a program (so that they reach its
// main thread); a program it launches starts with none held back.
// (Held before the fixture starts the bridge's threads.)
class LaunchFromHeldThreads : public Launch {
protected:
    static void SetUpTestSuite() { platform::holdEndSignals(); }
    static void TearDownTestSuite()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signal);
        pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    }
};

TEST_F(LaunchFromHeldThreads, TheLaunchedProgramHoldsNoSignalBack)
{
    // The mask as the program was given it: read before the shell could change its own.
    script("/mnt/nandfs/usr/mask", "exec grep SigBlk /proc/self/status > '" + root_.dir() + "/mask.txt'\n");
    int64_t pid = launch("/mnt/nandfs/usr/mask");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, notice().second);
    EXPECT_EQ("SigBlk:\t0000000000000000\n", root_.read("/mask.txt"));
}

TEST_F(Launch, AStoppedProgramIsReportedWithItsStopSignalAndReapedSilently)
{
    script("/mnt/nandfs/usr/stops", "kill -STOP $$\nexit 4\n");
    int64_t pid = launch("/mnt/nandfs/usr/stops");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(std::make_pair(pid, static_cast<int>(SIGSTOP)), notice());
    EXPECT_TRUE(waitUntilStopped(static_cast<pid_t>(pid)));
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    // It ends with 4: no second notice, and no zombie stays behind.
    EXPECT_TRUE(waitUntilGone(static_cast<pid_t>(pid)));
    EXPECT_FALSE(tool_.nextNotification(100));
}

TEST_F(Launch, TwoProgramsAreNoticedInTheOrderTheyEnd)
{
    std::string gate = root_.dir() + "/gate";
    // The slow one waits for the gate, at most about ten seconds.
    script("/mnt/nandfs/usr/slow",
           "n=0\nwhile [ ! -e '" + gate + "' ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done\nexit 1\n");
    script("/mnt/nandfs/usr/fast", "exit 2\n");
    int64_t slow = launch("/mnt/nandfs/usr/slow");
    int64_t fast = launch("/mnt/nandfs/usr/fast");
    ASSERT_GT(slow, 0);
    ASSERT_GT(fast, 0);
    EXPECT_EQ(std::make_pair(fast, 2), notice());
    root_.write("/gate", "");
    EXPECT_EQ(std::make_pair(slow, 1), notice());
}

}
