#include "platform/interrupt/ThreadControl.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> chosenProcessor {-1};
// Another processor the process may use, seen when the real-time processor was chosen (-1:
// none); and whether a thread has taken it.
std::atomic<int> spareProcessor {-1};
std::atomic<bool> spareTaken {false};
// Gives the spare processor back when the thread that took it ends.
struct OwnProcessor {
    bool held = false;
    ~OwnProcessor()
    {
        if (held)
            spareTaken.store(false);
    }
};
thread_local OwnProcessor ownProcessor;

bool pinTo(int processor)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) == 0;
}

// The first processor other than `taken` that the calling thread may run on; -1 if none.
int otherAllowedProcessor(int taken)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed) != 0)
        return -1;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (processor != taken && CPU_ISSET(processor, &allowed))
            return processor;
    return -1;
}

// Keeps the calling thread on the process's real-time processor, choosing it on first use:
// the processor the thread runs on now, which its allowed set therefore holds. Where the
// thread may not be moved it runs on as it was; its priority is what the unit needs.
void keepOnRealTimeProcessor()
{
    int processor = chosenProcessor.load();
    if (processor < 0) {
        const int here = ::sched_getcpu();
        if (here < 0)
            return;
        // Seen before this thread is pinned: its allowed set is still the process's.
        const int spare = otherAllowedProcessor(here);
        if (chosenProcessor.compare_exchange_strong(processor, here)) {
            processor = here;
            spareProcessor.store(spare);
        }
    }
    pinTo(processor);
}

}

bool setRoundRobinPriority(int priority)
{
    sched_param param {};
    param.sched_priority = priority;
    int rc = ::pthread_setschedparam(::pthread_self(), SCHED_RR, &param);
    if (rc == 0) {
        keepOnRealTimeProcessor();
        return true;
    }
    static std::atomic<bool> told {false};
    if (!told.exchange(true))
        std::fprintf(stderr, "Cannot set round-robin priority %d: %s; running at normal priority\n", priority,
                     std::strerror(rc));
    return false;
}

int realTimeProcessor()
{
    return chosenProcessor.load();
}

bool takeProcessorOfItsOwn()
{
    const int spare = spareProcessor.load();
    if (ownProcessor.held || currentPriority() == 0 || spare < 0 || spareTaken.exchange(true))
        return false;
    if (!pinTo(spare)) {
        spareTaken.store(false);
        return false;
    }
    ownProcessor.held = true;
    return true;
}

bool onProcessorOfItsOwn()
{
    return ownProcessor.held;
}

bool handOffsCrossProcessors()
{
    return spareTaken.load();
}

int currentPriority()
{
    int policy = 0;
    sched_param param {};
    if (::pthread_getschedparam(::pthread_self(), &policy, &param) != 0)
        return 0;
    return param.sched_priority;
}

int currentThreadId()
{
    return static_cast<int>(::syscall(SYS_gettid));
}

}
