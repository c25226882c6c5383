#include "platform/interrupt/Interrupt.h"

#include "platform/interrupt/ThreadControl.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <mutex>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace interrupt {

namespace {

constexpr int kLines = 64;
// Attachments live in a fixed table, found from their id without a lock: the slot is the
// low bits of the id.
constexpr int kSlotBits = 6;
constexpr int kSlots = 1 << kSlotBits;

// An attachment is one word, so that its flags are changed together with the test that it
// is still the same attachment: the id in the upper half (0: a free slot), the line in bits
// 8 to 15 and the flags below.
constexpr std::uint64_t kPending = 0x1;
constexpr std::uint64_t kMasked = 0x2;
constexpr std::uint64_t kWoken = 0x4;

std::uint64_t attachment(int id, int line)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 32 | static_cast<std::uint64_t>(line) << 8;
}

int idOf(std::uint64_t a)
{
    return static_cast<int>(a >> 32);
}

int lineOf(std::uint64_t a)
{
    return static_cast<int>((a >> 8) & 0xFF);
}

// The line levels and the attachments' flags are atomic words, so that the calls of every
// event (a line raised and lowered, a wait that finds its event, an unmask) take no lock.
// Waiters sleep on a futex word that every delivery moves on. The lock only orders attaching
// and detaching.
struct Controller {
    std::mutex mutex;
    std::atomic<std::uint32_t> generation { 0 };
    // Threads between their last look at their attachment and the end of their sleep.
    std::atomic<int> sleepers { 0 };
    std::atomic<std::uint64_t> slots[kSlots];
    // The slots in use, one bit each.
    std::atomic<std::uint64_t> used { 0 };
    std::atomic<bool> asserted[kLines];
    std::uint32_t nextSerial = 1;
    bool failAttach = false;

    Controller()
    {
        for (auto& slot : slots)
            slot.store(0);
        for (auto& line : asserted)
            line.store(false);
    }
};

Controller& controller()
{
    static Controller c;
    return c;
}

// The slot of an attachment id; null for an id no attachment could have.
std::atomic<std::uint64_t>* slotOf(Controller& c, int id)
{
    if (id < kSlots)
        return nullptr;
    return &c.slots[id & (kSlots - 1)];
}

// Sets and clears flags of the attachment `id` in one step; false, changing nothing, when
// no such attachment is there. `before` receives the word as it was.
bool changeFlags(Controller& c, int id, std::uint64_t set, std::uint64_t clear, std::uint64_t* before = nullptr)
{
    std::atomic<std::uint64_t>* slot = slotOf(c, id);
    if (!slot)
        return false;
    std::uint64_t a = slot->load();
    do {
        if (idOf(a) != id)
            return false;
    } while (!slot->compare_exchange_weak(a, (a | set) & ~clear));
    if (before)
        *before = a;
    return true;
}

// The DeferredWakeups alive on this thread, and whether a wake-up waits for the last one.
thread_local int deferring = 0;
thread_local bool wakeOwed = false;

void wakeSleepers(Controller& c)
{
    if (c.sleepers.load() > 0)
        ::syscall(SYS_futex, &c.generation, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Tells the waiters that an attachment changed; they are woken by wakeSleepers.
void changed(Controller& c)
{
    c.generation.fetch_add(1);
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

// Delivers an event to the attachment in `slot` when it is on `line` and unmasked: the
// event is recorded and the attachment masked in one step, so that an unmask and a raised
// line that meet deliver one event, not two.
// With an id, only to that attachment.
bool deliverTo(std::atomic<std::uint64_t>& slot, int line, int id = 0)
{
    std::uint64_t a = slot.load();
    for (;;) {
        if (idOf(a) == 0 || (id != 0 && idOf(a) != id) || lineOf(a) != line || (a & kMasked))
            return false;
        if (slot.compare_exchange_weak(a, a | kMasked | kPending))
            return true;
    }
}

// Delivers an event to every unmasked attachment of `line`; true when one was. The caller
// wakes the sleepers (now or when the deferral ends) after it.
bool deliver(Controller& c, int line)
{
    bool any = false;
    for (std::uint64_t bits = c.used.load(); bits; bits &= bits - 1)
        any |= deliverTo(c.slots[__builtin_ctzll(bits)], line);
    if (any)
        changed(c);
    return any;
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
    // The events were recorded already: a waiter that has not seen them yet is either
    // still to check (and finds them) or already waiting (and is woken here).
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
        const std::uint64_t used = c.used.load();
        if (used == ~std::uint64_t(0)) {
            errno = EAGAIN;
            return -1;
        }
        const int slot = __builtin_ctzll(~used);
        // Ids are not given twice (until the serial wraps), so a stale id finds its slot
        // free or another attachment's.
        if (c.nextSerial >= (1u << (31 - kSlotBits)))
            c.nextSerial = 1;
        id = static_cast<int>(c.nextSerial++ << kSlotBits) | slot;
        c.slots[slot].store(attachment(id, line));
        c.used.fetch_or(std::uint64_t(1) << slot);
    }
    if (c.asserted[line].load() && deliver(c, line))
        delivered(c);
    return id;
}

void detach(int id)
{
    Controller& c = controller();
    std::atomic<std::uint64_t>* slot = slotOf(c, id);
    if (!slot)
        return;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        std::uint64_t a = slot->load();
        if (idOf(a) != id)
            return;
        slot->store(0);
        c.used.fetch_and(~(std::uint64_t(1) << (id & (kSlots - 1))));
        changed(c);
    }
    wakeSleepers(c);
}

WaitResult wait(int id, std::chrono::milliseconds timeout)
{
    Controller& c = controller();
    std::atomic<std::uint64_t>* slot = slotOf(c, id);
    if (!slot)
        return WaitResult::Failed;
    // Taken at the first sleep: an event already pending, the usual case for a busy line,
    // needs no clock.
    std::chrono::steady_clock::time_point deadline {};
    bool deadlineSet = false;
    std::uint64_t a = slot->load();
    for (;;) {
        if (idOf(a) != id)
            return WaitResult::Failed;
        if (a & kWoken) {
            if (slot->compare_exchange_weak(a, a & ~kWoken))
                return WaitResult::Woken;
            continue;
        }
        if (a & kPending) {
            if (slot->compare_exchange_weak(a, a & ~kPending))
                return WaitResult::Event;
            continue;
        }
        if (!deadlineSet) {
            deadline = std::chrono::steady_clock::now() + timeout;
            deadlineSet = true;
            if (answersHandOffs()) {
                // The event comes from a thread on another processor, in a burst within
                // microseconds: watched for, it needs neither a sleep nor a wake-up.
                const std::uint64_t was = a;
                if (watchForHandOff([slot, was] { return slot->load(std::memory_order_acquire) != was; })) {
                    a = slot->load();
                    continue;
                }
            }
        }
        // Counted as a sleeper before the last look: a delivery after it then either is
        // seen here or moves the generation on and sees this sleeper to wake.
        c.sleepers.fetch_add(1);
        const std::uint32_t seen = c.generation.load();
        const std::uint64_t again = slot->load();
        if (again != a) {
            c.sleepers.fetch_sub(1);
            a = again;
            continue;
        }
        const bool inTime = sleep(c, seen, deadline);
        c.sleepers.fetch_sub(1);
        a = slot->load();
        if (!inTime && idOf(a) == id && !(a & (kPending | kWoken)))
            return WaitResult::TimedOut;
    }
}

void unmask(int id)
{
    Controller& c = controller();
    std::uint64_t a = 0;
    if (!changeFlags(c, id, 0, kMasked, &a))
        return;
    // The line is looked at after the unmask, and a raising of the line looks at the
    // attachments after it: one of the two delivers the event.
    const int line = lineOf(a);
    if (!c.asserted[line].load() || !deliverTo(*slotOf(c, id), line, id))
        return;
    changed(c);
    delivered(c);
}

void wake(int id)
{
    Controller& c = controller();
    if (!changeFlags(c, id, kWoken, 0))
        return;
    changed(c);
    wakeSleepers(c);
}

void setLine(int line, bool asserted)
{
    if (line < 0 || line >= kLines)
        return;
    Controller& c = controller();
    c.asserted[line].store(asserted);
    if (asserted && deliver(c, line))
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
    int n = 0;
    for (auto& slot : c.slots) {
        const std::uint64_t a = slot.load();
        if (idOf(a) != 0 && lineOf(a) == line)
            ++n;
    }
    return n;
}

}
}
