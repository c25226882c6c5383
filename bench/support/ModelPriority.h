#pragma once
// How a running `model` schedules its main thread: at the unit's round-robin priority (on
// the host's grant, as root) or at normal priority. For the labels of the benches that
// boot it.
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

} // namespace benchsupport
