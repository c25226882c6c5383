// The clock of the protocol library's timers. It follows the steady clock; tests switch it
// to manual time and move it by hand, so that periods of seconds pass without waiting.
#pragma once

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>

namespace zynbuslibrary {

struct LibraryClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<LibraryClock, duration>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;

    // From now on the clock stands still until advance() moves it (true), or follows the
    // steady clock again (false).
    static void useManualTime(bool manual);
    static bool isManual() noexcept;
    static void advance(std::chrono::milliseconds step);
    // Blocks the calling thread for the time; in manual time the clock moves instead.
    static void sleepFor(std::chrono::milliseconds time);
};

// In manual time a waiting I/O service looks at the clock again every few milliseconds.
struct LibraryWaitTraits {
    static LibraryClock::duration to_wait_duration(const LibraryClock::duration& d);
    static LibraryClock::duration to_wait_duration(const LibraryClock::time_point& t);
};

using LibrarySteadyTimer = boost::asio::basic_waitable_timer<LibraryClock, LibraryWaitTraits>;
using io_service = boost::asio::io_context;

} // namespace zynbuslibrary
