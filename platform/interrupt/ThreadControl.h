#pragma once
// Scheduling of the calling thread.
#include <string>

namespace platform {

// Sets the calling thread to round-robin scheduling at `priority`. On a host where the
// process may not raise its priority the thread stays as it is; the refusal is printed
// on the standard error stream (once per process) and false is returned.
bool setRoundRobinPriority(int priority);

// The calling thread's present priority as the scheduler reports it (0 for a normal
// time-shared thread).
int currentPriority();

// A small number naming the calling thread in messages.
int currentThreadId();

}
