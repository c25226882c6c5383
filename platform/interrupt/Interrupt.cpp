#include "platform/interrupt/Interrupt.h"

#include "platform/interrupt/ThreadControl.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace interrupt {

namespace {

constexpr int kLines = 64;

struct Attachment {
    int line = 0;
    bool pending = false;
    bool masked = false;
    bool woken = false;
};

// Waiters sleep on a futex word that every change of the attachments moves on, and are
// woken once the lock is free. A condition variable would do the same with a wake-up of
// the lock on each event as well: on the unit the interrupt thread is woken for every DSP
// reply, and the system calls of that hand-off are most of what it costs.
struct Controller {
    std::mutex mutex;
    std::atomic<std::uint32_t> generation { 0 };
    // Threads between their last look at the attachments and the end of their sleep.
    std::atomic<int> sleepers { 0 };
    std::map<int, Attachment> attachments;
    bool asserted[kLines] = {};
    int nextId = 1;
    bool failAttach = false;
};

Controller& controller()
{
    static Controller c;
    return c;
}

// The DeferredWakeups alive on this thread, and whether a wake-up waits for the last one.
thread_local int deferring = 0;
thread_local bool wakeOwed = false;

// Tells the waiters that the attachments changed. Caller holds the lock; the sleepers are
// woken by wakeSleepers once it is released.
void changed(Controller& c)
{
    c.generation.fetch_add(1);
}

void wakeSleepers(Controller& c)
{
    if (c.sleepers.load() > 0)
        ::syscall(SYS_futex, &c.generation, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Sleeps until the generation moves on from `seen`, a wake-up or `deadline` on the
// monotonic clock (steady_clock's); false when the deadline passed.
bool sleep(Controller& c, std::uint32_t seen, std::chrono::steady_clock::time_point deadline)
{
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec until {};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    // An absolute time-out on the monotonic clock, as FUTEX_WAIT_BITSET takes it.
    const long r = ::syscall(SYS_futex, &c.generation, FUTEX_WAIT_BITSET_PRIVATE, seen, &until, nullptr,
                             FUTEX_BITSET_MATCH_ANY);
    return r == 0 || errno != ETIMEDOUT;
}

// Delivers an event to every unmasked attachment of an asserted line; true when one was.
// Caller holds the lock, and wakes the sleepers (now or when the deferral ends) after it.
bool deliver(Controller& c, int line)
{
    if (!c.asserted[line])
        return false;
    bool any = false;
    for (auto& entry : c.attachments) {
        Attachment& a = entry.second;
        if (a.line == line && !a.masked) {
            a.pending = true;
            a.masked = true;
            any = true;
        }
    }
    if (!any)
        return false;
    changed(c);
    return true;
}

// Wakes the sleepers after a delivery, unless this thread defers its wake-ups.
void delivered(Controller& c)
{
    if (deferring > 0)
        wakeOwed = true;
    else
        wakeSleepers(c);
}

}

DeferredWakeups::DeferredWakeups()
{
    ++deferring;
}

DeferredWakeups::~DeferredWakeups()
{
    if (--deferring > 0 || !wakeOwed)
        return;
    wakeOwed = false;
    // The events were recorded under the lock: a waiter that has not seen them yet is
    // either still to check (and finds them) or already waiting (and is woken here).
    wakeSleepers(controller());
}

int attachEvent(int line, unsigned)
{
    Controller& c = controller();
    int id;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.failAttach || line < 0 || line >= kLines)
            return -1;
        id = c.nextId++;
        Attachment a;
        a.line = line;
        c.attachments[id] = a;
        if (!deliver(c, line))
            return id;
    }
    delivered(c);
    return id;
}

void detach(int id)
{
    Controller& c = controller();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.attachments.erase(id);
        changed(c);
    }
    wakeSleepers(c);
}

WaitResult wait(int id, std::chrono::milliseconds timeout)
{
    Controller& c = controller();
    std::unique_lock<std::mutex> lock(c.mutex);
    // Taken at the first sleep: an event already pending, the usual case for a busy line,
    // needs no clock.
    std::chrono::steady_clock::time_point deadline {};
    bool deadlineSet = false;
    for (;;) {
        auto it = c.attachments.find(id);
        if (it == c.attachments.end())
            return WaitResult::Failed;
        Attachment& a = it->second;
        if (a.woken) {
            a.woken = false;
            return WaitResult::Woken;
        }
        if (a.pending) {
            a.pending = false;
            return WaitResult::Event;
        }
        if (!deadlineSet) {
            deadline = std::chrono::steady_clock::now() + timeout;
            deadlineSet = true;
        }
        const std::uint32_t seen = c.generation.load();
        if (onProcessorOfItsOwn()) {
            // The event comes from a thread on another processor, in a burst within
            // microseconds: watched for, it needs neither a sleep nor a wake-up.
            lock.unlock();
            const bool moved =
                spinBriefly([&c, seen] { return c.generation.load(std::memory_order_acquire) != seen; });
            lock.lock();
            if (moved)
                continue;
        }
        c.sleepers.fetch_add(1);
        lock.unlock();
        const bool inTime = sleep(c, seen, deadline);
        c.sleepers.fetch_sub(1);
        lock.lock();
        if (!inTime) {
            auto again = c.attachments.find(id);
            if (again == c.attachments.end())
                return WaitResult::Failed;
            if (!again->second.pending && !again->second.woken)
                return WaitResult::TimedOut;
        }
    }
}

void unmask(int id)
{
    Controller& c = controller();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.attachments.find(id);
        if (it == c.attachments.end())
            return;
        it->second.masked = false;
        if (!deliver(c, it->second.line))
            return;
    }
    delivered(c);
}

void wake(int id)
{
    Controller& c = controller();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.attachments.find(id);
        if (it == c.attachments.end())
            return;
        it->second.woken = true;
        changed(c);
    }
    wakeSleepers(c);
}

void setLine(int line, bool asserted)
{
    if (line < 0 || line >= kLines)
        return;
    Controller& c = controller();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.asserted[line] = asserted;
        if (!deliver(c, line))
            return;
    }
    delivered(c);
}

void setAttachFailure(bool fail)
{
    Controller& c = controller();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.failAttach = fail;
}

int attachments(int line)
{
    Controller& c = controller();
    std::lock_guard<std::mutex> lock(c.mutex);
    int n = 0;
    for (auto& entry : c.attachments)
        if (entry.second.line == line)
            ++n;
    return n;
}

}
}
