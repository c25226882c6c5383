#pragma once
// Interrupt lines as a thread of the unit sees them.
//
// A thread attaches an event to a line, then waits for it. When the line is asserted
// while the attachment is unmasked, the event is delivered once and the line is masked
// until the thread unmasks it again; a line still asserted at that moment delivers the
// next event at once. On the PC the lines are driven by simulated hardware (the pins
// register file raises the line of PIO controllers A and B); a wait is a sleep on a
// futex with a time-out, and wake() ends a pending wait so a thread can be stopped.
#include <chrono>

namespace platform {
namespace interrupt {

// The shared line of PIO controllers A and B.
constexpr int kPioAB = 2;

// Attach flag values the drivers pass (kept for the record; the stand-in counts masks
// in every case and orders nothing).
constexpr unsigned kFlagEnd = 0x1;
constexpr unsigned kFlagTrackMask = 0x8;

enum class WaitResult {
    Event,     // the line fired
    TimedOut,  // nothing before the time-out
    Woken,     // wake() ended the wait
    Failed,    // no such attachment
};

// Attaches an event on `line` for the calling thread. Returns an attachment id >= 0, or
// -1 when the line does not exist, attaching was made to fail or 64 attachments are live.
int attachEvent(int line, unsigned flags);
// Removes an attachment; a thread waiting on it returns Failed.
void detach(int id);
// Waits for the next event of the attachment.
WaitResult wait(int id, std::chrono::milliseconds timeout);
// Unmasks the attachment after an event.
void unmask(int id);
// Ends the pending (or the next) wait of the attachment with Woken.
void wake(int id);

// --- Simulated hardware ---
// Drives the level of a line (true: asserted).
void setLine(int line, bool asserted);
// While one lives on a thread, the events that thread delivers are recorded at once but
// wake their waiters only when the outermost one ends: simulated hardware that raises a
// line while it holds locks of its own lets the woken thread in once they are released.
class DeferredWakeups {
public:
    DeferredWakeups();
    ~DeferredWakeups();
    DeferredWakeups(const DeferredWakeups&) = delete;
    DeferredWakeups& operator=(const DeferredWakeups&) = delete;
};

// --- Test control ---
// Makes every later attachEvent fail (or succeed again).
void setAttachFailure(bool fail);
// Number of live attachments on a line.
int attachments(int line);

}
}
