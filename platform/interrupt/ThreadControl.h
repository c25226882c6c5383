#pragma once
// Scheduling of the calling thread.
#include <chrono>
#include <string>

namespace platform {

// Sets the calling thread to round-robin scheduling at `priority`. On a host where the
// process may not raise its priority the thread stays as it is; the refusal is printed
// on the standard error stream (once per process) and false is returned. Either way the
// thread keeps the processors it had: where the process may use several, the scheduler
// places its threads, so that units started side by side on one host spread over the
// processors instead of piling onto the same ones.
bool setRoundRobinPriority(int priority);

// Marks the calling thread as one that answers another thread's every request (the DSP
// interrupt thread). On the unit it runs at once when woken, as the higher priority on the
// one core; on a PC with several processors the two threads run apart, and a switch between
// threads, or a wake-up of a sleeping processor, costs many times what the answer does. So
// there the two watch for each other's hand-off for a moment (watchForHandOff) before they
// sleep, and a burst of exchanges passes without a system call. Needs no privilege: at
// normal priority too. Returns whether the process may use more than one processor; on
// one, nobody watches and the thread runs as before. The mark goes with the thread.
bool answerHandOffs();

// Whether the calling thread answers hand-offs (answerHandOffs).
bool answersHandOffs();

// Whether a thread of the process answers hand-offs on a host where the two sides run on
// different processors: a thread that hands it work may watch for the answer.
bool handOffsCrossProcessors();

// How long a waiting thread watches for a hand-off from another processor before it
// sleeps: longer than the gap between two exchanges of a burst, short beside anything a
// sleeping wait is for.
constexpr std::chrono::microseconds kHandOffWatch { 50 };

namespace detail {
bool startWatch();
void endWatch(bool seen);
}

// Watches `ready` (a test of atomics, no lock held) until it holds or kHandOffWatch has
// passed, where hand-offs cross processors; returns its last answer, or false at once where
// watching does not pay. After four watches in a row that saw nothing the calling thread
// watches in one wait of 16 only, until a watch sees its hand-off: where hand-offs do not
// come within the watch (an idle unit, or a busy host that keeps the other thread from
// running) watching takes next to nothing of the processor, while a single slow hand-off
// among fast ones changes nothing.
template <typename Ready>
bool watchForHandOff(Ready&& ready)
{
    if (!detail::startWatch())
        return false;
    const auto until = std::chrono::steady_clock::now() + kHandOffWatch;
    for (unsigned n = 1;; ++n) {
        if (ready()) {
            detail::endWatch(true);
            return true;
        }
        // The clock is read now and then: most hand-offs come within a few microseconds.
        if (n % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            const bool seen = ready();
            detail::endWatch(seen);
            return seen;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// While it lives, the calling thread runs time-shared at normal priority when it ran at a
// real-time priority (round-robin or first-in first-out): below every thread of the unit
// that does, so that long work of its own takes only the processor time they leave. Its
// end gives the priority back. A thread at normal priority stays as it is.
class NormalPriorityScope {
public:
    NormalPriorityScope();
    ~NormalPriorityScope();
    NormalPriorityScope(const NormalPriorityScope&) = delete;
    NormalPriorityScope& operator=(const NormalPriorityScope&) = delete;

private:
    int policy = 0;
    int priority = 0;
    bool lowered = false;
};

// For a thread a NormalPriorityScope lowered, while it holds something the unit's own threads
// may wait for (a DSP's turn): takeBack... runs it at the priority it had before, so that its
// hold is not drawn out by time-shared work; lowerAgain... ends that. Both do nothing for any
// other thread.
void takeBackPriorityWhileHolding();
void lowerAgainAfterHolding();

// The processor time the calling thread has taken since it started.
std::chrono::nanoseconds threadProcessorTime();

// The calling thread's present priority as the scheduler reports it (0 for a normal
// time-shared thread).
int currentPriority();

// A small number naming the calling thread in messages.
int currentThreadId();

}
