#include "network/transport/LibraryClock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace zynbuslibrary {

namespace {

std::atomic<bool> manualTime{false};
// Manual time in clock ticks; it starts where the steady clock stood when it was switched on.
std::atomic<LibraryClock::rep> manualNow{0};


} // namespace

LibraryClock::time_point LibraryClock::now() noexcept
{
    if (manualTime.load())
        return time_point(duration(manualNow.load()));
    return time_point(std::chrono::steady_clock::now().time_since_epoch());
}

void LibraryClock::useManualTime(bool manual)
{
    if (manual)
        manualNow.store(std::chrono::steady_clock::now().time_since_epoch().count());
    manualTime.store(manual);
}

bool LibraryClock::isManual() noexcept
{
    return manualTime.load();
}

void LibraryClock::advance(std::chrono::milliseconds step)
{
    manualNow.fetch_add(std::chrono::duration_cast<duration>(step).count());
}

void LibraryClock::sleepFor(std::chrono::milliseconds time)
{
    if (manualTime.load())
        advance(time);
    else
        std::this_thread::sleep_for(time);
}

LibraryClock::duration LibraryWaitTraits::to_wait_duration(const LibraryClock::duration& d)
{
    // In manual time the clock moves by itself only through advance(): the service looks
    // at it again every time it runs.
    if (LibraryClock::isManual())
        return LibraryClock::duration::zero();
    return d;
}

LibraryClock::duration LibraryWaitTraits::to_wait_duration(const LibraryClock::time_point& t)
{
    return to_wait_duration(t - LibraryClock::now());
}

} // namespace zynbuslibrary
