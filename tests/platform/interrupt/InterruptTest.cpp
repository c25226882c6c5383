#include "platform/interrupt/Interrupt.h"
#include "platform/interrupt/ThreadControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace interrupt = platform::interrupt;
using namespace std::chrono_literals;

namespace {

// Each test uses a line of its own: the controller is process-wide.
struct Attached {
    explicit Attached(int line) : line(line), id(interrupt::attachEvent(line, 0)) {}
    ~Attached()
    {
        interrupt::setLine(line, false);
        interrupt::detach(id);
    }
    int line;
    int id;
};

}

TEST(Interrupt, AssertedLineDeliversOneEventUntilUnmasked)
{
    Attached a(40);
    ASSERT_GE(a.id, 0);
    EXPECT_EQ(interrupt::wait(a.id, 10ms), interrupt::WaitResult::TimedOut);

    interrupt::setLine(40, true);
    EXPECT_EQ(interrupt::wait(a.id, 1s), interrupt::WaitResult::Event);
    // Masked after the event: the line still asserted delivers nothing more...
    EXPECT_EQ(interrupt::wait(a.id, 10ms), interrupt::WaitResult::TimedOut);
    // ...until the thread unmasks it.
    interrupt::unmask(a.id);
    EXPECT_EQ(interrupt::wait(a.id, 1s), interrupt::WaitResult::Event);

    interrupt::setLine(40, false);
    interrupt::unmask(a.id);
    EXPECT_EQ(interrupt::wait(a.id, 10ms), interrupt::WaitResult::TimedOut);
}

TEST(Interrupt, WakeEndsAPendingWait)
{
    Attached a(41);
    std::thread waker([&] {
        std::this_thread::sleep_for(20ms);
        interrupt::wake(a.id);
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(interrupt::wait(a.id, 10s), interrupt::WaitResult::Woken);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    waker.join();
}

TEST(Interrupt, DeferredWakeupsRecordAtOnceAndWakeTheWaiterWhenTheLastEnds)
{
    Attached a(43);
    Attached b(44);
    std::thread waiter([&] { EXPECT_EQ(interrupt::wait(a.id, 10s), interrupt::WaitResult::Event); });
    {
        interrupt::DeferredWakeups outer;
        {
            interrupt::DeferredWakeups inner;
            interrupt::setLine(43, true);
            interrupt::setLine(44, true);
        }
        // Recorded already: a wait finds the event without being woken.
        EXPECT_EQ(interrupt::wait(b.id, 0ms), interrupt::WaitResult::Event);
    }
    // The waiter, asleep or not yet waiting, gets its event without its time-out.
    waiter.join();
}

TEST(Interrupt, DetachedOrFailedAttachments)
{
    interrupt::setAttachFailure(true);
    EXPECT_EQ(interrupt::attachEvent(42, interrupt::kFlagEnd | interrupt::kFlagTrackMask), -1);
    interrupt::setAttachFailure(false);
    EXPECT_EQ(interrupt::attachEvent(999, 0), -1);

    int id = interrupt::attachEvent(42, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(interrupt::attachments(42), 1);
    interrupt::detach(id);
    EXPECT_EQ(interrupt::attachments(42), 0);
    EXPECT_EQ(interrupt::wait(id, 10ms), interrupt::WaitResult::Failed);
}

TEST(Interrupt, AStaleIdDoesNotReachTheAttachmentThatTookItsPlace)
{
    // Attachments come and go in a small table: the ids of gone ones must stay dead even
    // where a newer attachment sits in the same place.
    std::vector<int> gone;
    for (int i = 0; i < 70; ++i) {
        int id = interrupt::attachEvent(45, 0);
        ASSERT_GE(id, 0);
        gone.push_back(id);
        interrupt::detach(id);
    }
    Attached now(45);
    for (int id : gone) {
        ASSERT_NE(id, now.id);
        interrupt::wake(id);
        interrupt::unmask(id);
        EXPECT_EQ(interrupt::wait(id, 0ms), interrupt::WaitResult::Failed);
    }
    EXPECT_EQ(interrupt::wait(now.id, 10ms), interrupt::WaitResult::TimedOut);
    interrupt::setLine(45, true);
    EXPECT_EQ(interrupt::wait(now.id, 1s), interrupt::WaitResult::Event);
    EXPECT_EQ(interrupt::attachments(45), 1);
}

namespace {

// The hand-off of every DSP reply: one thread raises the line, the waiter takes the event,
// lowers the line and unmasks, and the next rise comes only after. A lost wake-up shows as
// a wait that times out. The waiter sleeps between events, or, run as the DSP interrupt
// thread runs (round-robin 20 where the host grants it, answering hand-offs), watches for
// them before it sleeps where the process has several processors.
void takeEveryEventInTurn(int line, bool asInterruptThread)
{
    Attached a(line);
    constexpr int kRounds = 2000;
    std::atomic<int> taken { 0 };
    std::atomic<bool> idle { false };
    std::thread waiter([&] {
        if (asInterruptThread) {
            platform::setRoundRobinPriority(20);
            platform::answerHandOffs();
        }
        int events = 0;
        for (int i = 0; i < kRounds; ++i) {
            if (interrupt::wait(a.id, 10s) != interrupt::WaitResult::Event)
                break;
            ++events;
            interrupt::setLine(line, false);
            interrupt::unmask(a.id);
            taken.store(i + 1);
        }
        EXPECT_EQ(events, kRounds);
        taken.store(kRounds);
        // With nothing more the wait times out, and a wake ends the next one.
        EXPECT_EQ(interrupt::wait(a.id, 5ms), interrupt::WaitResult::TimedOut);
        idle.store(true);
        EXPECT_EQ(interrupt::wait(a.id, 10s), interrupt::WaitResult::Woken);
    });
    for (int i = 0; i < kRounds; ++i) {
        while (taken.load() < i)
            std::this_thread::yield();
        interrupt::setLine(line, true);
    }
    while (!idle.load())
        std::this_thread::yield();
    interrupt::wake(a.id);
    waiter.join();
}

}

TEST(Interrupt, NoEventIsLostBetweenARaisingThreadAndASleepingWaiter)
{
    takeEveryEventInTurn(46, false);
}

TEST(Interrupt, NoEventIsLostBetweenARaisingThreadAndAWatchingWaiter)
{
    takeEveryEventInTurn(47, true);
}

TEST(ThreadControl, PriorityRefusalIsReportedNotFatal)
{
    // Either the host lets the thread run round-robin, or the refusal comes back as false;
    // the thread goes on in both cases.
    std::thread t([] {
        bool raised = platform::setRoundRobinPriority(20);
        if (raised)
            EXPECT_EQ(platform::currentPriority(), 20);
        else
            EXPECT_EQ(platform::currentPriority(), 0);
        EXPECT_GT(platform::currentThreadId(), 0);
    });
    t.join();
}

// Long work of a real-time thread runs below every real-time thread and gets its priority
// back afterwards; a thread at normal priority is left as it is.
TEST(ThreadControl, NormalPriorityScopeLowersARealTimeThreadForItsLife)
{
    std::thread t([] {
        {
            platform::NormalPriorityScope scope;
            EXPECT_EQ(platform::currentPriority(), 0);
        }
        EXPECT_EQ(platform::currentPriority(), 0);
        if (!platform::setRoundRobinPriority(20))
            return;
        {
            platform::NormalPriorityScope scope;
            int policy = -1;
            sched_param param {};
            ASSERT_EQ(::pthread_getschedparam(::pthread_self(), &policy, &param), 0);
            EXPECT_EQ(policy, SCHED_OTHER);
        }
        EXPECT_EQ(platform::currentPriority(), 20);
    });
    t.join();
}

std::vector<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (::pthread_getaffinity_np(::pthread_self(), sizeof set, &set) != 0)
        return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            processors.push_back(cpu);
    return processors;
}

// Takes from the calling thread the right to real-time priorities, root or not: no
// CAP_SYS_NICE and no real-time limit. Returns false when that could not be done.
bool dropRealTimeRights()
{
    const rlimit none { 0, 0 };
    if (::setrlimit(RLIMIT_RTPRIO, &none) != 0)
        return false;
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << (CAP_SYS_NICE % 32);
    data[CAP_SYS_NICE / 32].effective &= ~bit;
    data[CAP_SYS_NICE / 32].permitted &= ~bit;
    data[CAP_SYS_NICE / 32].inheritable &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Where the threads of the unit and the one that answers hand-offs run, and whether hand-offs
// are watched for: run as the test runs, and again in a child process without the right to
// real-time priorities. 0 when all is as it should be, else the number of the first check
// that failed.
int placementAndWatching()
{
    const std::vector<int> all = allowedProcessors();
    if (all.empty())
        return 1;
    std::vector<int> even, odd;
    for (std::size_t i = 0; i < all.size(); ++i)
        (i % 2 == 0 ? even : odd).push_back(static_cast<int>(all[i]));
    const bool several = all.size() > 1;
    int failed = 0;
    auto check = [&failed](int number, bool good) {
        if (!good && failed == 0)
            failed = number;
    };
    std::vector<int> unit, started, answering;
    int startedPriority = -1;
    bool crossed = false, watched = false;
    std::thread main([&] {
        const bool raised = platform::setRoundRobinPriority(11);
        check(2, raised == (platform::currentPriority() == 11));
        unit = allowedProcessors();
        // A thread it starts inherits its place; the one that answers hand-offs moves to the
        // other half.
        std::thread([&] {
            started = allowedProcessors();
            startedPriority = platform::currentPriority();
            check(3, platform::answerHandOffs() == several);
            check(4, platform::answersHandOffs());
            answering = allowedProcessors();
            crossed = platform::handOffsCrossProcessors();
            watched = platform::watchForHandOff([] { return true; });
        }).join();
        check(5, raised ? startedPriority == 11 : startedPriority == 0);
    });
    main.join();
    check(6, unit == (several ? even : all));
    check(7, started == unit);
    check(8, answering == (several ? odd : all));
    // The mark went with the thread.
    check(9, !platform::handOffsCrossProcessors());
    check(10, crossed == several && watched == several);
    // The test's own thread was left as it was.
    check(11, allowedProcessors() == all && platform::currentPriority() == 0);
    return failed;
}

TEST(ThreadControl, TheUnitsThreadsAndTheAnsweringThreadRunOnTwoHalvesOfTheProcessorsAndWatch)
{
    EXPECT_EQ(0, placementAndWatching());
}

TEST(ThreadControl, PlacementAndWatchingNeedNoPrivilege)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!dropRealTimeRights())
            ::_exit(100);
        // Refused now, whoever runs the test.
        bool raised = true;
        std::thread([&raised] { raised = platform::setRoundRobinPriority(11); }).join();
        if (raised)
            ::_exit(101);
        ::_exit(placementAndWatching());
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << (WEXITSTATUS(status) == 100 ? "the rights could not be dropped" : "check failed");
}

TEST(ThreadControl, AfterFourWatchesThatSawNothingAThreadWatchesInOneWaitOfSixteen)
{
    std::thread([] {
        if (!platform::answerHandOffs())
            GTEST_SKIP() << "one processor: nobody watches";
        const auto now = [] { return true; };
        // Watches for a hand-off that never comes, each one timing out.
        const auto miss = [](int times) {
            for (int i = 0; i < times; ++i)
                EXPECT_FALSE(platform::watchForHandOff([] { return false; }));
        };
        // Waits that do not watch: false at once although the hand-off is there.
        const auto skipped = [&now](int times) {
            for (int i = 0; i < times; ++i)
                EXPECT_FALSE(platform::watchForHandOff(now)) << i;
        };
        // Three in a row that see nothing change nothing.
        miss(3);
        EXPECT_TRUE(platform::watchForHandOff(now));
        // Four do: the next 15 waits do not watch, the 16th does, and seeing its hand-off
        // ends the skipping.
        miss(4);
        skipped(15);
        EXPECT_TRUE(platform::watchForHandOff(now));
        EXPECT_TRUE(platform::watchForHandOff(now));
        // A watch that sees nothing while skipping starts 15 more.
        miss(4);
        skipped(15);
        miss(1);
        skipped(15);
        EXPECT_TRUE(platform::watchForHandOff(now));
    }).join();
}
