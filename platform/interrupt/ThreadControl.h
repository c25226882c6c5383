#pragma once
// Scheduling of the calling thread.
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

// The calling thread's present priority as the scheduler reports it (0 for a normal
// time-shared thread).
int currentPriority();

// A small number naming the calling thread in messages.
int currentThreadId();

}
