#pragma once
// A mutex for the locks the simulated hardware takes on every DSP exchange.
//
// Taking and releasing it uncontended is one atomic instruction each, inline; a thread that
// finds it held sleeps on a futex and is woken by the release, as with std::mutex. Same
// hand-off between threads, same priorities: only the instructions around an uncontended
// lock are fewer (the C library's mutex spends some fifty per lock and unlock).
//
// FutexLock meets Lockable (std::lock_guard, std::unique_lock, std::condition_variable_any).
// RecursiveFutexLock may be taken again by the thread that holds it, as std::recursive_mutex.
#include <atomic>
#include <cstdint>

namespace platform {

class FutexLock {
public:
    FutexLock() = default;
    FutexLock(const FutexLock&) = delete;
    FutexLock& operator=(const FutexLock&) = delete;

    void lock()
    {
        int expected = kFree;
        if (!_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            lockContended(expected);
    }
    bool try_lock()
    {
        int expected = kFree;
        return _state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock()
    {
        if (_state.exchange(kFree, std::memory_order_release) == kContended)
            wakeOne();
    }

private:
    // Free, held with no one asleep on it, or held with sleepers (or possibly so).
    enum : int { kFree = 0, kHeld = 1, kContended = 2 };

    void lockContended(int seen);
    void wakeOne();

    std::atomic<int> _state { kFree };
};

class RecursiveFutexLock {
public:
    RecursiveFutexLock() = default;
    RecursiveFutexLock(const RecursiveFutexLock&) = delete;
    RecursiveFutexLock& operator=(const RecursiveFutexLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    FutexLock _lock;
    // The holder (0: none); read without the lock only to compare with the caller, which
    // only the holder itself can find equal.
    std::atomic<std::uintptr_t> _owner { 0 };
    unsigned _depth = 0;
};

}
