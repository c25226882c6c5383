#pragma once
// The password checks of a console server's logins, held back by where they come from: a
// source address whose login failed gets at most one check a spacing, and one check at a
// time; a source that has not failed is checked when it asks. So a guesser slows itself,
// not the users of other addresses. Times are given by the caller.
#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

namespace Vorn {

class LoginGuard {
public:
    using Clock = std::chrono::steady_clock;
    using Address = boost::asio::ip::address;

    struct Limits {
        // After a failed check, the source's next check runs this long after it at the
        // earliest.
        std::chrono::milliseconds spacing { 1000 };
        // A source whose check failed within this long counts as guessing.
        std::chrono::milliseconds memory { 10000 };
        // Sources kept apart; further sources share one record, as if one source.
        std::size_t maxSources = 256;
        // Not zero: while any check failed within `spacing`, the checks of all sources
        // together take one of `burst` tokens each, given back one per this long.
        std::chrono::milliseconds overallSpacing { 0 };
        unsigned int burst = 4;
    };

    struct Record;
    // A check under way; null for none.
    using Check = Record*;

    explicit LoginGuard(const Limits& limits);

    // Asks for a check of a login from `source` at `now`. Not null: the check begins, and
    // must be ended with end(). Null: not now; `retryAt` is the earliest time worth asking
    // again (a check that ends meanwhile wakes wait()).
    Check begin(const Address& source, Clock::time_point now, Clock::time_point& retryAt);
    // A check that begin() allowed has ended at `now`: it failed, or it succeeded or never
    // ran (`failed` false).
    void end(Check check, bool failed, Clock::time_point now);
    // A login of `source` failed within the memory before `now`.
    bool guessing(const Address& source, Clock::time_point now);
    // Sources with a record.
    std::size_t sources();

    // The generation of ends: changes whenever a check ends or wakeAll() is called.
    unsigned long generation();
    // Waits until `until`, or until the generation is no longer `seen`.
    void wait(unsigned long seen, Clock::time_point until);
    // Ends every wait (a waiter's connection was closed).
    void wakeAll();

    struct Record {
        unsigned int checking = 0;
        bool failed = false;
        Clock::time_point lastFailure;
        Clock::time_point nextCheck;
    };

private:

    // The record of a source, made when `make`; the shared one when the table is full. Null
    // when there is none and `make` is false.
    Record* find(const Address& source, Clock::time_point now, bool make);
    bool idle(const Record& record, Clock::time_point now) const;
    bool takeToken(Clock::time_point now);

    const Limits limits;
    std::mutex mutex;
    std::condition_variable ended;
    unsigned long ends = 0;
    std::map<Address, Record> records;
    Record shared;
    // The overall tokens.
    bool anyFailed = false;
    Clock::time_point lastFailure;
    unsigned int tokens = 0;
    Clock::time_point refilled;
};

}
