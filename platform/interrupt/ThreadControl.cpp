#include "platform/interrupt/ThreadControl.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Threads that answer hand-offs, and whether the process could use more than one processor
// when the last of them was marked.
std::atomic<int> answering {0};
std::atomic<bool> severalProcessors {false};
// The mark of the calling thread; taken back when the thread ends.
struct Answering {
    bool marked = false;
    ~Answering()
    {
        if (marked)
            answering.fetch_sub(1);
    }
};
thread_local Answering answeringHere;
// The calling thread's watches in a row that saw nothing, and the waits it still lets pass
// without watching.
thread_local unsigned missesInARow = 0;
thread_local unsigned watchesToSkip = 0;
// The real-time scheduling a NormalPriorityScope of the calling thread lowered it from.
struct Lowered {
    bool active = false;
    int policy = 0;
    int priority = 0;
};
thread_local Lowered loweredHere;
constexpr unsigned kMissesBeforeSkipping = 4;
constexpr unsigned kWaitsPerWatchWhileMissing = 16;

// The processors the process may use, as the first thread placed here found them (its
// own set, not yet narrowed by a placement).
const cpu_set_t& processProcessors()
{
    static const cpu_set_t processors = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) != 0)
            CPU_ZERO(&set);
        return set;
    }();
    return processors;
}

// Keeps the calling thread on one of two halves of the process's processors, taken in turn
// in their order: the first, third and so on (`answering` false), or the second, fourth and
// so on. Where the process has a single processor the thread stays as it is. Returns
// whether the process has several.
bool placeOnHalf(bool answering)
{
    const cpu_set_t& all = processProcessors();
    if (CPU_COUNT(&all) < 2)
        return false;
    cpu_set_t half;
    CPU_ZERO(&half);
    int index = 0;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &all) && (index++ % 2 == 1) == answering)
            CPU_SET(processor, &half);
    ::pthread_setaffinity_np(::pthread_self(), sizeof half, &half);
    return true;
}

}

bool setRoundRobinPriority(int priority)
{
    placeOnHalf(false);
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

bool answerHandOffs()
{
    const bool several = placeOnHalf(true);
    severalProcessors.store(several);
    if (!answeringHere.marked) {
        answeringHere.marked = true;
        answering.fetch_add(1);
    }
    return several;
}

bool answersHandOffs()
{
    return answeringHere.marked;
}

bool handOffsCrossProcessors()
{
    return answering.load(std::memory_order_relaxed) > 0 && severalProcessors.load(std::memory_order_relaxed);
}

namespace detail {

bool startWatch()
{
    if (!handOffsCrossProcessors())
        return false;
    if (watchesToSkip > 0) {
        --watchesToSkip;
        return false;
    }
    return true;
}

void endWatch(bool seen)
{
    if (seen) {
        missesInARow = 0;
        return;
    }
    if (++missesInARow >= kMissesBeforeSkipping)
        watchesToSkip = kWaitsPerWatchWhileMissing - 1;
}

}

NormalPriorityScope::NormalPriorityScope()
{
    sched_param param {};
    if (::pthread_getschedparam(::pthread_self(), &policy, &param) != 0
        || (policy != SCHED_RR && policy != SCHED_FIFO))
        return;
    priority = param.sched_priority;
    sched_param normal {};
    lowered = ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &normal) == 0;
    if (lowered)
        loweredHere = Lowered { true, policy, priority };
}

NormalPriorityScope::~NormalPriorityScope()
{
    if (!lowered)
        return;
    loweredHere = Lowered {};
    // The thread had its priority by the process's own right, which it still holds.
    sched_param param {};
    param.sched_priority = priority;
    ::pthread_setschedparam(::pthread_self(), policy, &param);
}

void takeBackPriorityWhileHolding()
{
    if (!loweredHere.active)
        return;
    sched_param param {};
    param.sched_priority = loweredHere.priority;
    ::pthread_setschedparam(::pthread_self(), loweredHere.policy, &param);
}

void lowerAgainAfterHolding()
{
    if (!loweredHere.active)
        return;
    sched_param normal {};
    ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &normal);
}

std::chrono::nanoseconds threadProcessorTime()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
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
