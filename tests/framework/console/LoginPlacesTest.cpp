// The place policy of the console servers, proven whole: thousands of random schedules of
// users, silent holders, guessers, slow typists and resets, from one address to thousands
// (so that users share addresses with others, as behind a NAT), run against the policy and
// the login guard that orders the checks, on a clock of the test's. Every decision is held
// to the rules the README states:
// - age: a connection alone at its address that gives way to a newcomer of another address
//   is never younger than an idle connection of another address;
// - share: the address giving way holds the most among those that may give way, more than
//   the newcomer's (one more for a failing newcomer's address); a newcomer is refused, or
//   its own address gives way, only when no other address that may give way holds more;
// - under way: a login that has had its turn is never asked to give way, one waiting for
//   its turn only after every idle connection and only when its address's logins failed
//   lately (a fresh user's login waiting for the budget is served, not closed), and the login
//   time closes neither; without room, a newcomer waits for a place exactly while logins
//   are under way;
// - places: the server never holds more connections than its places, and once a connection
//   goes its place is free again;
// - turns: the logins of one address that wait are checked in the order they arrived;
// - no order of addresses: the plan is the same whatever the order the connections are
//   given in and whatever their addresses are, as long as the same ones are the same.
#include "framework/console/LoginPlaces.h"
#include "framework/console/LoginGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>

using namespace Vorn;
namespace LP = Vorn::LoginPlaces;
using std::chrono::milliseconds;

namespace {

enum class Kind { user, silent, guesser };

struct Connection {
    LP::Holder holder;
    Kind kind = Kind::silent;
    // When its (next) login line arrives; max for none.
    LP::Clock::time_point loginAt = LP::Clock::time_point::max();
    std::unique_ptr<LoginGuard::Waiter> waiter;
    LoginGuard::Check check;
    // The order its login joined its address's line.
    std::uint64_t queuedAs = 0;
};

boost::asio::ip::address v4(std::uint32_t value)
{
    return boost::asio::ip::make_address_v4(value);
}

// Pending connections of each address.
std::map<LP::Address, std::size_t> pendingOf(const std::vector<LP::Holder>& holders)
{
    std::map<LP::Address, std::size_t> counts;
    for (const auto& holder : holders)
        if (holder.standing != LP::Standing::in)
            ++counts[holder.address];
    return counts;
}

const LP::Holder* find(const std::vector<LP::Holder>& holders, std::uint64_t id)
{
    for (const auto& holder : holders)
        if (holder.id == id)
            return &holder;
    return nullptr;
}

// Holds a plan to the rules; `what` names the schedule in a failure.
void checkPlan(const std::vector<LP::Holder>& holders, const LP::Newcomer& newcomer, const LP::Limits& limits,
    LP::Clock::time_point now, const LP::Plan& plan, std::mt19937& random, const std::string& what)
{
    const auto young = [&](const LP::Holder& h) {
        return h.standing == LP::Standing::idle && !h.failing && now - h.openedAt < limits.grace;
    };
    const auto counts = pendingOf(holders);
    std::size_t pending = 0;
    for (const auto& entry : counts)
        pending += entry.second;
    ASSERT_EQ(pending < limits.maxPending && holders.size() < limits.maxClients, plan.free) << what;
    if (plan.free) {
        ASSERT_TRUE(plan.order.empty()) << what;
        return;
    }
    ASSERT_EQ(holders.size() < limits.maxClients, plan.roomLeft) << what;
    const bool underWay = std::any_of(holders.begin(), holders.end(), [](const LP::Holder& h) {
        return h.standing == LP::Standing::queued || h.standing == LP::Standing::arrived;
    });
    if (!plan.roomLeft && underWay) {
        ASSERT_TRUE(plan.waitForPlace) << "refused while logins under way will free places: " << what;
    }
    if (plan.waitForPlace && (plan.roomLeft || !underWay)) {
        ASSERT_TRUE(std::any_of(holders.begin(), holders.end(), young)) << what;
    }
    const auto countOf = [&](const LP::Address& address) {
        const auto found = counts.find(address);
        return found == counts.end() ? std::size_t(0) : found->second;
    };
    const std::size_t least = countOf(newcomer.address) + (newcomer.failing ? 1 : 0);
    // Under way: nothing arrived or logged in is asked; a queued login only as such, and
    // after every idle connection of another address.
    bool queuedSeen = false;
    std::set<std::uint64_t> asked;
    for (const auto& yield : plan.order) {
        const LP::Holder* holder = find(holders, yield.id);
        ASSERT_NE(nullptr, holder) << what;
        ASSERT_TRUE(asked.insert(yield.id).second) << what;
        ASSERT_TRUE(holder->standing == LP::Standing::idle || holder->standing == LP::Standing::queued) << what;
        ASSERT_FALSE(young(*holder)) << "a connection within its grace gives way: " << what;
        ASSERT_EQ(holder->standing == LP::Standing::queued, yield.queuedToo) << what;
        if (yield.queuedToo) {
            ASSERT_TRUE(holder->failing) << "a waiting login of an address that has not failed gives way: " << what;
        }
        if (holder->address != newcomer.address) {
            if (yield.queuedToo)
                queuedSeen = true;
            else {
                ASSERT_FALSE(queuedSeen) << "an idle connection after a waiting login: " << what;
            }
            ASSERT_GT(countOf(holder->address), least) << "an address not holding more gives way: " << what;
        } else {
            ASSERT_FALSE(yield.queuedToo) << what;
        }
    }
    // Who would go first if everyone asked gave way.
    const LP::Holder* first = plan.order.empty() ? nullptr : find(holders, plan.order.front().id);
    const auto mayGive = [&](const LP::Holder& h, bool queuedToo) {
        return (h.standing == LP::Standing::idle && !young(h))
            || (queuedToo && h.standing == LP::Standing::queued && h.failing);
    };
    if (first && first->address != newcomer.address) {
        const std::size_t held = countOf(first->address);
        for (const auto& other : holders) {
            if (other.address == newcomer.address || !mayGive(other, first->standing == LP::Standing::queued))
                continue;
            // Share: nobody that may give way holds more.
            ASSERT_LE(countOf(other.address), held) << "the address holding the most does not go first: " << what;
            if (countOf(other.address) < held || first->standing != LP::Standing::idle)
                continue;
            // Age, among addresses holding as many.
            ASSERT_FALSE(std::make_pair(other.openedAt, other.id) < std::make_pair(first->openedAt, first->id))
                << "a younger connection goes first: " << what;
        }
        if (first->standing == LP::Standing::queued) {
            // Waiting logins: the newest of the address first.
            for (const auto& other : holders)
                if (other.address == first->address && other.standing == LP::Standing::queued) {
                    ASSERT_FALSE(std::make_pair(other.openedAt, other.id) > std::make_pair(first->openedAt, first->id))
                        << what;
                }
        }
    } else if (first || !plan.waitForPlace) {
        // Refused, or the newcomer's own address gives way: no other address that may give
        // way holds more than the newcomer's.
        for (const auto& other : holders)
            if (other.address != newcomer.address && mayGive(other, true)) {
                ASSERT_LE(countOf(other.address), least) << "refused while an address holds more: " << what;
            }
        if (first) {
            for (const auto& other : holders)
                if (other.address == newcomer.address && other.standing == LP::Standing::idle) {
                    ASSERT_FALSE(std::make_pair(other.openedAt, other.id) < std::make_pair(first->openedAt, first->id))
                        << what;
                }
        }
    }
    // The age rule in the words of a user: a connection alone at its address gives way to a
    // newcomer of another address only when no idle connection of another address that may
    // give way (past its grace) has waited longer.
    if (first && first->address != newcomer.address && countOf(first->address) == 1) {
        for (const auto& other : holders)
            if (other.address != first->address && mayGive(other, false)) {
                ASSERT_FALSE(std::make_pair(other.openedAt, other.id) < std::make_pair(first->openedAt, first->id))
                    << "a user alone at its address closed before an older connection: " << what;
            }
    }
    // No order of addresses: the same plan for the connections shuffled and their addresses
    // renamed (a bijection).
    std::vector<LP::Holder> renamed = holders;
    std::shuffle(renamed.begin(), renamed.end(), random);
    std::map<LP::Address, LP::Address> names;
    std::set<std::uint32_t> used;
    auto rename = [&](const LP::Address& address) {
        auto found = names.find(address);
        if (found != names.end())
            return found->second;
        std::uint32_t value;
        do
            value = 0x0B000000u + (random() & 0xFFFFFu);
        while (!used.insert(value).second);
        return names[address] = v4(value);
    };
    for (auto& holder : renamed)
        holder.address = rename(holder.address);
    const LP::Newcomer renamedNewcomer { rename(newcomer.address), newcomer.failing };
    const LP::Plan again = LP::placeFor(renamed, renamedNewcomer, limits, now);
    ASSERT_EQ(plan.order.size(), again.order.size()) << what;
    for (std::size_t i = 0; i < plan.order.size(); ++i)
        ASSERT_EQ(plan.order[i].id, again.order[i].id) << "the order of addresses decides: " << what;
}

struct Schedule {
    explicit Schedule(std::uint32_t seed)
        : random(seed)
        , guard(guardLimits())
    {
        static const std::size_t pools[] = { 1, 2, 3, 8, 40, 500, 3000 };
        addresses = pools[random() % std::size(pools)];
        limits.maxPending = 1 + random() % 16;
        limits.maxClients = 1 + random() % 32;
        limits.grace = milliseconds(random() % 300);
        loginTime = milliseconds(500 + random() % 3000);
        what = "seed " + std::to_string(seed) + " addresses " + std::to_string(addresses) + " places "
            + std::to_string(limits.maxPending) + "/" + std::to_string(limits.maxClients);
    }

    static LoginGuard::Limits guardLimits()
    {
        LoginGuard::Limits limits;
        limits.spacing = milliseconds(300);
        limits.memory = milliseconds(3000);
        limits.failingShare = 0.25;
        // Failures across the unit put the logins of fresh addresses on the budget too.
        limits.unitFailures = 4;
        return limits;
    }

    std::vector<LP::Holder> holders()
    {
        std::vector<LP::Holder> all;
        for (const auto& entry : connections) {
            all.push_back(entry.second->holder);
            all.back().failing = all.back().standing != LP::Standing::in && guard.guessing(all.back().address, now);
        }
        return all;
    }

    LP::Address someAddress() { return v4(0x0A000000u + static_cast<std::uint32_t>(random() % addresses)); }

    void close(std::uint64_t id)
    {
        auto found = connections.find(id);
        ASSERT_NE(found, connections.end());
        Connection& connection = *found->second;
        if (connection.check)
            guard.end(connection.check, false, now);
        connections.erase(found);
    }

    void arrive()
    {
        const auto holdersNow = holders();
        const LP::Newcomer newcomer { someAddress(), false };
        LP::Newcomer asked = newcomer;
        asked.failing = guard.guessing(newcomer.address, now);
        const LP::Plan plan = LP::placeFor(holdersNow, asked, limits, now);
        checkPlan(holdersNow, asked, limits, now, plan, random, what);
        if (::testing::Test::HasFatalFailure())
            return;
        bool admitted = plan.free;
        if (!admitted) {
            // Every one asked gives way but now and then one whose login just got under way.
            for (const auto& yield : plan.order) {
                if (random() % 8 == 0)
                    continue;
                close(yield.id);
                admitted = true;
                break;
            }
            admitted = admitted || plan.roomLeft;
        }
        if (!admitted)
            return;
        auto connection = std::make_unique<Connection>();
        connection->holder.id = nextId++;
        connection->holder.address = newcomer.address;
        connection->holder.openedAt = now;
        const unsigned int kind = random() % 3;
        connection->kind = kind == 0 ? Kind::user : kind == 1 ? Kind::silent : Kind::guesser;
        if (connection->kind == Kind::user)
            // Some type slowly, past the login time.
            connection->loginAt = now + milliseconds(random() % (loginTime.count() * 5 / 4));
        else if (connection->kind == Kind::guesser)
            connection->loginAt = now + milliseconds(random() % 50);
        connections[connection->holder.id] = std::move(connection);
        {
            ASSERT_LE(connections.size(), limits.maxClients) << what;
        }
    }

    // Logins arrive, waiting ones get their turn, checks end, the login time runs out.
    void advance(LP::Clock::duration step)
    {
        now += step;
        for (auto& entry : connections) {
            Connection& c = *entry.second;
            if (c.holder.standing == LP::Standing::idle && c.loginAt <= now) {
                c.waiter = std::make_unique<LoginGuard::Waiter>(guard, c.holder.address);
                c.holder.standing = LP::Standing::queued;
                c.queuedAs = nextQueued++;
            }
        }
        for (auto& entry : connections) {
            Connection& c = *entry.second;
            if (c.holder.standing == LP::Standing::arrived) {
                const bool right = c.kind == Kind::user;
                guard.end(c.check, !right, now, milliseconds(5));
                c.holder.standing = right ? LP::Standing::in : LP::Standing::idle;
                c.loginAt = right ? LP::Clock::time_point::max() : now + milliseconds(random() % 400);
            }
        }
        // In the order connections came, which is not the order their logins arrived.
        for (auto& entry : connections) {
            Connection& c = *entry.second;
            if (c.holder.standing != LP::Standing::queued)
                continue;
            LP::Clock::time_point retry;
            c.check = c.waiter->begin(now, retry);
            if (!c.check)
                continue;
            // Turns: no login of its address that arrived before it still waits.
            for (auto& other : connections)
                if (other.first != entry.first && other.second->holder.standing == LP::Standing::queued
                    && other.second->waiter
                    && LoginGuard::keyOf(other.second->holder.address) == LoginGuard::keyOf(c.holder.address)) {
                    ASSERT_GT(other.second->queuedAs, c.queuedAs) << "a later login checked first: " << what;
                }
            c.waiter.reset();
            c.holder.standing = LP::Standing::arrived;
        }
        const auto holdersNow = holders();
        for (std::uint64_t id : LP::expired(holdersNow, now, loginTime)) {
            const LP::Holder* holder = find(holdersNow, id);
            ASSERT_NE(nullptr, holder);
            ASSERT_EQ(LP::Standing::idle, holder->standing) << "the login time closes a login under way: " << what;
            ASSERT_GE(now - holder->openedAt, loginTime) << what;
            close(id);
        }
        // Everything idle and past its time was closed.
        for (const auto& entry : connections)
            if (entry.second->holder.standing == LP::Standing::idle) {
                ASSERT_LT(now - entry.second->holder.openedAt, loginTime) << what;
            }
    }

    void run(int events)
    {
        for (int i = 0; i < events && !::testing::Test::HasFatalFailure(); ++i) {
            const unsigned int roll = random() % 16;
            if (roll < 9)
                arrive();
            else if (roll < 11 && !connections.empty()) {
                // A reset: any connection goes.
                auto it = connections.begin();
                std::advance(it, static_cast<long>(random() % connections.size()));
                close(it->first);
            } else
                advance(milliseconds(random() % 400));
        }
        if (::testing::Test::HasFatalFailure())
            return;
        // Once every connection has gone, every place is free again.
        while (!connections.empty())
            close(connections.begin()->first);
        const LP::Plan last = LP::placeFor(holders(), LP::Newcomer { someAddress(), true }, limits, now);
        EXPECT_TRUE(last.free) << what;
    }

    std::mt19937 random;
    LoginGuard guard;
    std::size_t addresses = 1;
    LP::Limits limits;
    milliseconds loginTime { 1000 };
    std::string what;
    LP::Clock::time_point now = LP::Clock::now();
    std::uint64_t nextId = 0;
    std::uint64_t nextQueued = 0;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections;
};

}

TEST(LoginPlacesTest, RandomSchedulesKeepEveryRule)
{
    for (std::uint32_t seed = 1; seed <= 2000 && !HasFatalFailure(); ++seed) {
        Schedule schedule(seed);
        schedule.run(200);
    }
}

// The cases that found the faults of the address order: a user of a low address that came
// after silent connections of higher ones is not the one closed; two connections alike
// that came at one time go in the order they came.
TEST(LoginPlacesTest, TheOldestGoesFirstWhateverTheAddresses)
{
    const auto t0 = LP::Clock::now();
    LP::Limits limits;
    limits.maxPending = 3;
    std::vector<LP::Holder> holders = {
        { 0, v4(0x7F010001), LP::Standing::idle, t0 },
        { 1, v4(0x7F000005), LP::Standing::idle, t0 + milliseconds(10) },
        { 2, v4(0x7F010002), LP::Standing::idle, t0 + milliseconds(20) },
    };
    const auto later = t0 + std::chrono::seconds(1);
    LP::Plan plan = LP::placeFor(holders, LP::Newcomer { v4(0x7F010003), false }, limits, later);
    ASSERT_FALSE(plan.order.empty());
    EXPECT_EQ(0u, plan.order.front().id);
    holders[1].openedAt = t0;
    plan = LP::placeFor(holders, LP::Newcomer { v4(0x7F010003), false }, limits, later);
    ASSERT_FALSE(plan.order.empty());
    EXPECT_EQ(0u, plan.order.front().id);
}
