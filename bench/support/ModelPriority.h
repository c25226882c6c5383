#pragma once
// How a running `model` schedules its main thread: at the unit's round-robin priority (on
// the host's grant, as root) or at normal priority. For the labels of the benches that
// boot it.
#include <pthread.h>
#include <sched.h>

#include <string>

namespace benchsupport {

inline std::string priorityMode(int pid)
{
    sched_param param {};
    if (::sched_getscheduler(pid) != SCHED_RR || ::sched_getparam(pid, &param) != 0)
        return "model at normal priority (the unit's priorities refused)";
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(pid, sizeof set, &set);
    return "model's main thread RR " + std::to_string(param.sched_priority) + " on " + std::to_string(CPU_COUNT(&set))
        + " processor(s)";
}

// While it lives, the calling thread (a bench's measuring client) runs at the round-robin
// priority of `model`'s main thread, as a client on a host of its own would not wait for the
// processors the unit leaves to its own time-shared work (its password checks, say); the
// floods, made before it, stay at normal priority. Nothing changes where `model` runs at
// normal priority or the host refuses.
class MeasuringPriority {
public:
    explicit MeasuringPriority(int pid)
    {
        sched_param param {};
        if (::sched_getscheduler(pid) != SCHED_RR || ::sched_getparam(pid, &param) != 0)
            return;
        raised = ::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) == 0;
    }
    ~MeasuringPriority()
    {
        if (!raised)
            return;
        sched_param normal {};
        ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &normal);
    }
    MeasuringPriority(const MeasuringPriority&) = delete;
    MeasuringPriority& operator=(const MeasuringPriority&) = delete;
    // A label's note of it.
    std::string note() const { return raised ? "; client at the same priority" : "; client at normal priority"; }

private:
    bool raised = false;
};

} // namespace benchsupport
