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
        processor = chosenProcessor.compare_exchange_strong(processor, here) ? here : processor;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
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
