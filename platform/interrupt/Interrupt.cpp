#include "platform/interrupt/Interrupt.h"

#include <condition_variable>
#include <map>
#include <mutex>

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

struct Controller {
    std::mutex mutex;
    std::condition_variable changed;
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

// Delivers an event to every unmasked attachment of an asserted line. Caller holds the lock.
void deliver(Controller& c, int line)
{
    if (!c.asserted[line])
        return;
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
        return;
    if (deferring > 0)
        wakeOwed = true;
    else
        c.changed.notify_all();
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
    controller().changed.notify_all();
}

int attachEvent(int line, unsigned)
{
    Controller& c = controller();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.failAttach || line < 0 || line >= kLines)
        return -1;
    int id = c.nextId++;
    Attachment a;
    a.line = line;
    c.attachments[id] = a;
    deliver(c, line);
    return id;
}

void detach(int id)
{
    Controller& c = controller();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.attachments.erase(id);
    c.changed.notify_all();
}

WaitResult wait(int id, std::chrono::milliseconds timeout)
{
    Controller& c = controller();
    std::unique_lock<std::mutex> lock(c.mutex);
    auto deadline = std::chrono::steady_clock::now() + timeout;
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
        if (c.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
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
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.attachments.find(id);
    if (it == c.attachments.end())
        return;
    it->second.masked = false;
    deliver(c, it->second.line);
}

void wake(int id)
{
    Controller& c = controller();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.attachments.find(id);
    if (it == c.attachments.end())
        return;
    it->second.woken = true;
    c.changed.notify_all();
}

void setLine(int line, bool asserted)
{
    if (line < 0 || line >= kLines)
        return;
    Controller& c = controller();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.asserted[line] = asserted;
    deliver(c, line);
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
