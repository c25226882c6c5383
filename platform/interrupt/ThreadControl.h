#pragma once
// Scheduling of the calling thread.
#include <chrono>
#include <string>

namespace platform {

// Sets the calling thread to round-robin scheduling at `priority`. On a host where the
// process may not raise its priority the thread stays as it is; the refusal is printed
// on the standard error stream (once per process) and false is returned.
//
// The unit has one processor, so its real-time threads hand work to each other on one
// core: a higher-priority thread woken by a lower one runs at once, on the same core. A PC
// with several would place them apart, and every hand-off would then wake another
// processor. So a thread given its priority here also runs on one processor from then on:
// the processor the first such thread of the process was running on, the same for all of
// them. Threads they start inherit both the priority and the processor, as on the unit.
// A thread whose priority is refused keeps the processors it had.
bool setRoundRobinPriority(int priority);

// The processor the process's real-time threads run on; -1 while none has been given its
// priority.
int realTimeProcessor();

// Moves the calling real-time thread to a processor of its own, apart from the others,
// when the process may use one more than theirs; one thread of the process may. For the
// thread that answers the main thread's every request (the DSP interrupt thread): on the
// unit it runs at once when woken, as the higher priority on the one core; on a PC a
// switch between threads, or a wake-up of a sleeping processor, costs many times what
// the answer does. So on two processors the two watch for each other's hand-off for a
// moment (spinBriefly) before they sleep, and a burst of exchanges passes without a
// system call. Returns false, and the thread stays where it was, when the thread has no
// real-time priority, the process has a single processor or another thread took it.
bool takeProcessorOfItsOwn();

// Whether the calling thread runs on a processor of its own (takeProcessorOfItsOwn).
bool onProcessorOfItsOwn();

// Whether a thread of the process runs on a processor of its own: a thread that hands it
// work may watch for the answer before it sleeps.
bool handOffsCrossProcessors();

// How long a waiting thread watches for a hand-off from another processor before it
// sleeps: longer than the gap between two exchanges of a burst, short beside anything a
// sleeping wait is for.
constexpr std::chrono::microseconds kHandOffWatch { 50 };

// Watches `ready` (a test of atomics, no lock held) until it holds or kHandOffWatch has
// passed; returns its last answer.
template <typename Ready>
bool spinBriefly(Ready&& ready)
{
    const auto until = std::chrono::steady_clock::now() + kHandOffWatch;
    for (unsigned n = 1;; ++n) {
        if (ready())
            return true;
        // The clock is read now and then: most hand-offs come within a few microseconds.
        if (n % 64 == 0 && std::chrono::steady_clock::now() >= until)
            return ready();
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// The calling thread's present priority as the scheduler reports it (0 for a normal
// time-shared thread).
int currentPriority();

// A small number naming the calling thread in messages.
int currentThreadId();

}
