#include "platform/interrupt/Interrupt.h"
#include "platform/interrupt/ThreadControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
