#pragma once
// The password checks of console logins, held back by where they come from. After a login
// of a source address failed, its next check runs a spacing after that failure at the
// earliest; a source with `failingAfter` failures within the memory (each within the memory
// of the one before) is failing: a typo or two makes no guesser. An address has one check at a time, and the
// logins of one address that wait for its turn are served in the order they arrived. The
// checks of all failing addresses together share a budget of processor time, one at a
// time, and, with `unitFailures` set, while checks fail across the unit (from any addresses,
// as thousands of addresses guessing once each do) so do those of every address not known to
// have logged in, ahead of the failing ones; an address that logged in lately, or any that
// has not failed while the unit does not fail, is checked when it asks. So guessers slow
// themselves, not the users of other addresses. Times are given by the caller.
//
// The failures are kept in a table of `maxSources` addresses (an IPv6 address by its /64
// network, the part one host can choose freely): 24-byte entries, at most half of them
// used, grown as addresses fail. An address past a
// full table is not recorded: it counts as an address that has not failed.
#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Vorn {

class LoginGuard {
public:
    using Clock = std::chrono::steady_clock;
    using Address = boost::asio::ip::address;

    struct Limits {
        // After a failed check, the source's next check runs this long after it at the
        // earliest.
        std::chrono::milliseconds spacing { 1000 };
        // A source whose checks failed this many times, each within `memory` of the one
        // before and the last within `memory`, is failing.
        unsigned int failingAfter = 3;
        std::chrono::milliseconds memory { 10000 };
        // Failing sources kept in the table.
        std::size_t maxSources = 16384;
        // Not zero: the checks of failing sources together take at most this share of one
        // processor (the time they ran, as given to end()), one at a time.
        double failingShare = 0;
        // Not zero: while any check failed within `spacing`, the checks of all sources
        // together take one of `burst` tokens each, given back one per this long.
        std::chrono::milliseconds overallSpacing { 0 };
        unsigned int burst = 4;
        // Not zero, with a budget: while this many checks failed within `spacing`, from any
        // sources, the checks of every source not known to have logged in run on the budget
        // too, ahead of the failing ones and in the order they came. 0: only failing sources
        // are budgeted.
        unsigned int unitFailures = 0;
        // The sources whose successful logins are kept: those used least recently give
        // their places up.
        std::size_t knownSources = 1024;
    };

    // A check under way, or none (false). A check that goes out of scope before end() ends
    // then, as one that did not fail: whatever happens between its begin and its end, its
    // source's turn and the budget are given back.
    class Check {
    public:
        Check() = default;
        Check(Check&& other) noexcept { *this = std::move(other); }
        Check& operator=(Check&& other) noexcept;
        Check(const Check&) = delete;
        Check& operator=(const Check&) = delete;
        ~Check();
        explicit operator bool() const { return begun; }
        // It runs on the budget of the failing sources (and those not known to log in, while
        // checks fail across the unit).
        bool isBudgeted() const { return budgeted; }

    private:
        friend class LoginGuard;
        Check(LoginGuard* guard, std::uint64_t key, bool budgeted)
            : guard(guard)
            , key(key)
            , begun(true)
            , budgeted(budgeted)
        {
        }
        LoginGuard* guard = nullptr;
        std::uint64_t key = 0;
        bool begun = false;
        bool budgeted = false;
    };

    // One login waiting for its source's turn: it joins the end of the source's line when
    // made and leaves it when its check begins or when it is destroyed. Used by one thread,
    // but for wake().
    class Waiter {
    public:
        Waiter(LoginGuard& guard, const Address& source);
        ~Waiter();
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;
        // The check begins when the waiter is first in its source's line and the source may
        // have a check now; else `retryAt` is the latest time worth asking again (anything
        // that may let it begin sooner wakes wait()).
        Check begin(Clock::time_point now, Clock::time_point& retryAt);
        // Waits until `until`, or until woken.
        void wait(Clock::time_point until);
        // Ends the current or next wait at once (from any thread).
        void wake();

    private:
        friend class LoginGuard;
        LoginGuard& guard;
        const std::uint64_t key;
        // The host within the source's network (0 for an IPv4 address).
        const std::uint64_t host;
        std::condition_variable woken;
        bool signalled = false;
        bool inLine = true;
        // When it came, in the order logins came to the guard.
        std::uint64_t arrival = 0;
    };

    explicit LoginGuard(const Limits& limits);

    // Asks for a check of a login from `source` at `now`, without waiting in line (a
    // datagram's login): begun, or not now (`retryAt` is the earliest time worth asking
    // again).
    Check begin(const Address& source, Clock::time_point now, Clock::time_point& retryAt);
    // A check that was begun has ended at `now`: it failed, or it succeeded or never ran
    // (`failed` false); `loggedIn` when it succeeded. `cost` is the processor time it took.
    void end(Check& check, bool failed, Clock::time_point now, Clock::duration cost = Clock::duration::zero(),
             bool loggedIn = false);
    // A login from `source` succeeded lately (one of the last `knownSources` that did).
    bool known(const Address& source);
    // `source` is failing at `now` (see failingAfter).
    bool guessing(const Address& source, Clock::time_point now);
    // Failing sources recorded.
    std::size_t sources();

    // The key of a source's record: an IPv4 address (also one mapped into IPv6) whole, an
    // IPv6 address by its /64 network.
    static std::uint64_t keyOf(const Address& source);
    // The host part of an IPv6 address (its low 64 bits), 0 for an IPv4 address.
    static std::uint64_t hostOf(const Address& source);

private:
    // The logins of one source that wait or are checked. The hosts of one IPv6 network
    // share its turns: each host's logins in the order they arrived, the hosts in turn, the
    // one served least lately first, so that one host's logins do not hold another's back.
    struct Line {
        std::deque<Waiter*> waiters;
        bool checking = false;
        // When each host of the line was last served, in turns of the line.
        std::unordered_map<std::uint64_t, std::uint64_t> served;
        std::uint64_t turns = 0;
        // The waiter whose turn is next, or null.
        Waiter* next() const;
    };
    struct Slot {
        std::uint64_t key = 0;
        // The last failure, in ticks of the clock; `empty` for a free slot.
        Clock::rep failedAt = 0;
        // The failures in a row, each within the memory of the one before; a login that
        // succeeded ends the row.
        std::uint32_t failures = 0;
    };
    static constexpr Clock::rep empty = INT64_MIN;

    // Where the table holds a source, whatever the age of its failure; npos when nowhere.
    std::size_t find(std::uint64_t key) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The last failure of a source within the memory, or null.
    const Slot* failure(std::uint64_t key, Clock::time_point now) const;
    // The source is failing at `now`.
    bool failingAt(std::uint64_t key, Clock::time_point now) const;
    void recordFailure(std::uint64_t key, Clock::time_point now);
    // The table again with the slots given, without the failures past the memory.
    void rebuild(std::size_t slotCount, Clock::time_point now);
    std::size_t slotOf(std::uint64_t key) const;
    // The source may have a check begun now (turn, spacing, budget or tokens aside from the
    // line); else sets `retryAt`. `budgeted` tells whether it runs on the budget.
    bool mayBegin(std::uint64_t key, Line& line, Clock::time_point now, Clock::time_point& retryAt,
                  bool& budgeted, Waiter* waiter);
    bool takeToken(Clock::time_point now);
    void refill(Clock::time_point now);
    void leave(Waiter& waiter);
    // Wakes the first waiter of the line, and the first waiting for the budget.
    void wakeNext(std::uint64_t key);
    // The waiter whose turn of the budget is next, as the sources stand at `latest`: those
    // of sources not failing first, each in the order their logins came; null when none.
    Waiter* budgetNext() const;
    void dropLineIfIdle(std::uint64_t key);

    const Limits limits;
    const std::uint64_t seed;
    std::mutex mutex;
    std::unordered_map<std::uint64_t, Line> lines;
    std::vector<Slot> slots;
    std::size_t used = 0;
    Clock::time_point lastRebuild;
    // The failing sources' budget: processor time left, in ticks, refilled at the share.
    double budget = 0;
    Clock::time_point budgetAt;
    bool budgetBusy = false;
    // The check on the budget is of a source not failing (budgeted as the unit failed).
    bool budgetUnitWide = false;
    // Waiters first in their lines whose sources wait for the budget; which goes next is
    // read at each decision (budgetNext).
    std::deque<Waiter*> budgetWaiters;
    std::uint64_t arrivals = 0;
    // The latest time given.
    Clock::time_point latest;
    // The unit fails checks: `unitFailures` failed within the spacing before `now`.
    bool unitFailing(Clock::time_point now) const;
    bool isKnown(std::uint64_t key) const;
    void recordSuccess(std::uint64_t key);

    // The times of the last `unitFailures` failures, a ring.
    std::vector<Clock::time_point> recentFailures;
    std::size_t nextFailure = 0;
    // The sources that logged in, the most recent last, and where each is in that list.
    std::list<std::uint64_t> knownOrder;
    std::unordered_map<std::uint64_t, std::list<std::uint64_t>::iterator> knownSources;
    // The overall tokens.
    bool anyFailed = false;
    Clock::time_point lastFailure;
    unsigned int tokens = 0;
    Clock::time_point refilled;
};

}
