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

bool setRoundRobinPriority(int priority)
{
    sched_param param {};
    param.sched_priority = priority;
    int rc = ::pthread_setschedparam(::pthread_self(), SCHED_RR, &param);
    if (rc == 0)
        return true;
    static std::atomic<bool> told {false};
    if (!told.exchange(true))
        std::fprintf(stderr, "Cannot set round-robin priority %d: %s; running at normal priority\n", priority,
                     std::strerror(rc));
    return false;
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
