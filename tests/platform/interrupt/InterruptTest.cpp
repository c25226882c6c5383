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
// thread runs where the host allows (round-robin 20 on a processor of its own), watches for
// them before it sleeps.
void takeEveryEventInTurn(int line, bool asInterruptThread)
{
    Attached a(line);
    constexpr int kRounds = 2000;
    std::atomic<int> taken { 0 };
    std::atomic<bool> idle { false };
    std::thread waiter([&] {
        if (asInterruptThread && platform::setRoundRobinPriority(20))
            platform::takeProcessorOfItsOwn();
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

TEST(ThreadControl, RealTimeThreadsShareOneProcessorAsOnTheUnit)
{
    const std::vector<int> before = allowedProcessors();
    ASSERT_FALSE(before.empty());
    struct Seen {
        bool raised = false;
        int priority = -1;
        std::vector<int> processors;
    };
    auto look = [](bool raised) {
        return Seen { raised, platform::currentPriority(), allowedProcessors() };
    };
    // A thread raised to the main program's priority, a thread it starts (inheriting), that
    // thread raised further, and a thread raised on its own elsewhere in the process.
    Seen program, child, childRaised, other;
    std::thread a([&] {
        program = look(platform::setRoundRobinPriority(11));
        std::thread c([&] {
            child = look(program.raised);
            childRaised = look(platform::setRoundRobinPriority(20));
        });
        c.join();
    });
    a.join();
    std::thread b([&] { other = look(platform::setRoundRobinPriority(99)); });
    b.join();

    if (!program.raised) {
        // Refused: nothing moves, nothing is chosen.
        for (const Seen* seen : { &program, &child, &childRaised, &other }) {
            EXPECT_FALSE(seen->raised);
            EXPECT_EQ(seen->priority, 0);
            EXPECT_EQ(seen->processors, before);
        }
        EXPECT_EQ(platform::realTimeProcessor(), -1);
        return;
    }
    const int chosen = platform::realTimeProcessor();
    EXPECT_NE(std::find(before.begin(), before.end(), chosen), before.end());
    const std::vector<int> one { chosen };
    EXPECT_EQ(program.priority, 11);
    EXPECT_EQ(child.priority, 11);
    EXPECT_EQ(childRaised.priority, 20);
    EXPECT_EQ(other.priority, 99);
    for (const Seen* seen : { &program, &child, &childRaised, &other })
        EXPECT_EQ(seen->processors, one);
    // The thread that started them is left as it was.
    EXPECT_EQ(platform::currentPriority(), 0);
    EXPECT_EQ(allowedProcessors(), before);
}

TEST(ThreadControl, OneRealTimeThreadAtATimeTakesAProcessorOfItsOwn)
{
    const std::vector<int> before = allowedProcessors();
    // Not a real-time thread: it stays where it is.
    std::thread([] { EXPECT_FALSE(platform::takeProcessorOfItsOwn()); }).join();
    bool raised = false;
    std::thread([&] { raised = platform::setRoundRobinPriority(11); }).join();
    if (!raised) {
        EXPECT_FALSE(platform::handOffsCrossProcessors());
        return;
    }
    const int chosen = platform::realTimeProcessor();
    const bool spare = before.size() > 1;
    std::promise<void> tookIt, triedAgain;
    std::thread owner([&] {
        // Whatever it finds, it signals and waits its turn: the test thread waits on it.
        EXPECT_TRUE(platform::setRoundRobinPriority(20));
        EXPECT_EQ(platform::takeProcessorOfItsOwn(), spare);
        EXPECT_EQ(platform::onProcessorOfItsOwn(), spare);
        const std::vector<int> here = allowedProcessors();
        EXPECT_EQ(here.size(), 1u);
        if (here.size() == 1) {
            EXPECT_EQ(here[0] != chosen, spare);
            EXPECT_NE(std::find(before.begin(), before.end(), here[0]), before.end());
        }
        tookIt.set_value();
        triedAgain.get_future().wait();
    });
    tookIt.get_future().wait();
    EXPECT_EQ(platform::handOffsCrossProcessors(), spare);
    // A second one while the first holds it gets none.
    std::thread([] {
        ASSERT_TRUE(platform::setRoundRobinPriority(20));
        EXPECT_FALSE(platform::takeProcessorOfItsOwn());
        EXPECT_FALSE(platform::onProcessorOfItsOwn());
    }).join();
    triedAgain.set_value();
    owner.join();
    // Given back when its thread ends.
    EXPECT_FALSE(platform::handOffsCrossProcessors());
    std::thread([&] {
        ASSERT_TRUE(platform::setRoundRobinPriority(20));
        EXPECT_EQ(platform::takeProcessorOfItsOwn(), spare);
    }).join();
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

TEST(ThreadControl, ARefusedPriorityLeavesTheThreadOnItsProcessors)
{
    // In a child process, so that the rights this test takes away stay taken.
    const std::vector<int> before = allowedProcessors();
    const int chosen = platform::realTimeProcessor();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!dropRealTimeRights())
            ::_exit(2);
        const bool raised = platform::setRoundRobinPriority(11);
        const bool kept = !raised && platform::currentPriority() == 0 && platform::realTimeProcessor() == chosen
            && allowedProcessors() == before;
        ::_exit(kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << (WEXITSTATUS(status) == 2 ? "the rights could not be dropped" : "");
}
