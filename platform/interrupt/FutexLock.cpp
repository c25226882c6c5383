#include "platform/interrupt/FutexLock.h"

#include <climits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

int* word(std::atomic<int>& state)
{
    return reinterpret_cast<int*>(&state);
}

// An address no other running thread has.
std::uintptr_t self()
{
    thread_local char marker;
    return reinterpret_cast<std::uintptr_t>(&marker);
}

}

void FutexLock::lockContended(int seen)
{
    // Marked contended before sleeping, so that the release wakes a sleeper; the thread that
    // takes it this way keeps the mark, as it cannot know whether others still sleep.
    if (seen != kContended)
        seen = _state.exchange(kContended, std::memory_order_acquire);
    while (seen != kFree) {
        ::syscall(SYS_futex, word(_state), FUTEX_WAIT_PRIVATE, kContended, nullptr, nullptr, 0);
        seen = _state.exchange(kContended, std::memory_order_acquire);
    }
}

void FutexLock::wakeOne()
{
    ::syscall(SYS_futex, word(_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void RecursiveFutexLock::lock()
{
    const std::uintptr_t me = self();
    if (_owner.load(std::memory_order_relaxed) == me) {
        ++_depth;
        return;
    }
    _lock.lock();
    _owner.store(me, std::memory_order_relaxed);
    _depth = 1;
}

bool RecursiveFutexLock::try_lock()
{
    const std::uintptr_t me = self();
    if (_owner.load(std::memory_order_relaxed) == me) {
        ++_depth;
        return true;
    }
    if (!_lock.try_lock())
        return false;
    _owner.store(me, std::memory_order_relaxed);
    _depth = 1;
    return true;
}

void RecursiveFutexLock::unlock()
{
    if (--_depth > 0)
        return;
    _owner.store(0, std::memory_order_relaxed);
    _lock.unlock();
}

}
