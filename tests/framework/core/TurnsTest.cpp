// The main thread's turns between its senders: the policy fed work and what each took, and
// a simulation of users and peers beside families of attackers, driving the same policy the
// dispatcher runs, with simulated time.
#include "framework/core/Dispatcher.h"
#include "framework/core/Turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

using Vorn::Turns;

namespace {

using Lane = Turns<int>::Lane;

Turns<int>::Limits limits() { return { 1000, 4000, 64 }; }

// Takes everything, charging each work `cost(work)`; the works in the order taken.
std::vector<int> drain(Turns<int>& turns, const std::function<std::int64_t(int)>& cost)
{
    std::vector<int> order;
    while (!turns.empty()) {
        const int work = turns.take();
        turns.charge(cost(work));
        order.push_back(work);
    }
    return order;
}

} // namespace

// Each sender's work in the order it came; senders in turn while their work costs alike; the
// one whose work costs ten times as much gets a tenth of the turns.
TEST(Turns, SendersTakeTurnsByTheTimeTheirWorkTakes)
{
    Turns<int> turns(limits());
    for (int i = 0; i < 3; ++i) {
        turns.push(1, 10 + i, 0, false);
        turns.push(2, 20 + i, 0, false);
    }
    EXPECT_EQ((std::vector<int> { 10, 20, 11, 21, 12, 22 }), drain(turns, [](int) { return 5; }));

    // Sender 1 brings long work, sender 2 short work, both far more than is taken.
    for (int i = 0; i < 100; ++i) {
        turns.push(1, 100 + i, 0, false);
        turns.push(2, 200 + i, 0, false);
    }
    int longTaken = 0;
    for (int i = 0; i < 55; ++i) {
        const int work = turns.take();
        turns.charge(work < 200 ? 10 : 1);
        longTaken += work < 200;
    }
    EXPECT_EQ(5, longTaken);
}

// A sender that begins to wait is served after at most one work of each sender already
// waiting, however long those have been busy; one that used more than the others waits until
// they have caught up, even when it came back with nothing waiting meanwhile.
TEST(Turns, ANewcomerStartsEvenAndADebtIsKept)
{
    Turns<int> turns(limits());
    for (int i = 0; i < 50; ++i)
        turns.push(1, 100 + i, 0, false);
    for (int i = 0; i < 40; ++i) {
        turns.take();
        turns.charge(10);
    }
    turns.push(2, 200, 0, false);
    std::vector<int> next;
    for (int i = 0; i < 2; ++i) {
        next.push_back(turns.take());
        turns.charge(10);
    }
    EXPECT_NE(next.end(), std::find(next.begin(), next.end(), 200));
    turns.takeAll();

    // Sender 3's one work took 1000; sender 4 then waits with 20 works of 10: all of them go
    // before sender 3's next.
    turns.push(3, 300, 0, false);
    turns.take();
    turns.charge(1000);
    turns.push(3, 301, 0, false);
    for (int i = 0; i < 20; ++i)
        turns.push(4, 400 + i, 0, false);
    const std::vector<int> order = drain(turns, [](int) { return 10; });
    EXPECT_EQ(301, order.back());
}

// Bounded senders: a sender's bytes beyond its bound are refused (its first is always taken);
// beyond the bound of all, the fullest sender's latest work gives way, or the newcomer when
// its own sender would be the fullest. The lanes of the thread's own work are never bounded.
TEST(Turns, BoundedSendersGiveWayByTheirBytes)
{
    Turns<int> turns(limits());
    EXPECT_TRUE(turns.push(1, 1, 5000, true).empty());
    EXPECT_EQ((std::vector<int> { 2 }), turns.push(1, 2, 10, true));
    turns.takeAll();

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(turns.push(1, 10 + i, 300, true).empty());
    EXPECT_EQ((std::vector<int> { 13 }), turns.push(1, 13, 300, true));
    for (int lane = 2; lane <= 4; ++lane)
        for (int i = 0; i < 3; ++i)
            turns.push(static_cast<Lane>(lane), lane * 10 + i, 300, true);
    EXPECT_LE(turns.waitingBoundedBytes(), 4000u);
    // A fifth sender's work pushes out the latest of the fullest.
    const std::vector<int> dropped = turns.push(5, 50, 500, true);
    ASSERT_EQ(1u, dropped.size());
    EXPECT_NE(50, dropped.front());
    EXPECT_EQ(2, dropped.front() % 10);
    EXPECT_LE(turns.waitingBoundedBytes(), 4000u);
    // Unbounded work is always taken.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(turns.push(Turns<int>::OWN, 1000 + i, 300, false).empty());
    EXPECT_EQ(112u, turns.waiting());
}

namespace {

// A simulated main thread (time in microseconds) fed by senders of kinds:
//  - users: one short request (200), the next one a round trip after its answer;
//  - a pipelining peer: requests of 40,000 each, always more waiting than are taken;
//  - a datagram flooder: datagrams of 40,000 of work and 60,000 bytes, 100 a second;
//  - a spoofing flooder: short datagrams from a new address each, 20,000 a second.
// The unit's own work: a tick of 500 every 200,000.
struct Simulation {
    explicit Simulation(unsigned seed) : random(seed), turns({ Vorn::DispatcherBase::SENDER_WEIGHT,
                                                               Vorn::DispatcherBase::OFFERED_WEIGHT, 4096 })
    {
    }

    struct Work {
        int kind;
        int user;
        std::int64_t cost;
        std::int64_t posted;
    };
    enum { USER, PIPELINE, FLOOD, SPOOF, TICK };

    void run(std::int64_t until, bool pipeline, bool flood, bool spoof, int users)
    {
        std::vector<std::int64_t> userNext(static_cast<std::size_t>(users));
        std::vector<bool> userWaiting(static_cast<std::size_t>(users), false);
        std::uniform_int_distribution<std::int64_t> jitter(0, 2000);
        for (auto& next : userNext)
            next = jitter(random);
        std::int64_t nextTick = 0, nextFlood = 0, nextSpoof = 0;
        unsigned spoofAddress = 0;
        int pipelined = 0;
        worst.assign(static_cast<std::size_t>(users), 0);
        answered.assign(static_cast<std::size_t>(users), 0);
        auto post = [&](Lane lane, Work work, std::size_t bytes, bool bounded) {
            store.push_back(work);
            const int id = static_cast<int>(store.size() - 1);
            for (int gone : turns.push(lane, id, bytes, bounded))
                if (store[static_cast<std::size_t>(gone)].kind == USER)
                    userWaiting[static_cast<std::size_t>(store[static_cast<std::size_t>(gone)].user)] = false;
        };
        while (now < until) {
            // Everything that arrives by now.
            while (nextTick <= now) {
                post(Turns<int>::OWN, { TICK, 0, 500, nextTick }, 0, false);
                nextTick += 200000;
            }
            for (int u = 0; u < users; ++u)
                if (!userWaiting[static_cast<std::size_t>(u)] && userNext[static_cast<std::size_t>(u)] <= now) {
                    // Users alternate between a connection and datagrams.
                    const bool datagram = u % 2 == 1;
                    post(datagram ? (Lane { 1 } << 63 | static_cast<Lane>(u)) : static_cast<Lane>(1000 + u),
                         { USER, u, 200, now }, 60, datagram);
                    userWaiting[static_cast<std::size_t>(u)] = true;
                }
            if (pipeline)
                while (pipelined < 64) {
                    post(7, { PIPELINE, 0, 40000, now }, 60000, false);
                    ++pipelined;
                }
            while (flood && nextFlood <= now) {
                post(Lane { 1 } << 63 | 0xBAD, { FLOOD, 0, 40000, nextFlood }, 60000, true);
                nextFlood += 10000;
            }
            while (spoof && nextSpoof <= now) {
                post(Lane { 1 } << 63 | (0x10000000u + spoofAddress++), { SPOOF, 0, 30, nextSpoof }, 40, true);
                nextSpoof += 50;
            }
            if (turns.empty()) {
                now += 50;
                continue;
            }
            const Work work = store[static_cast<std::size_t>(turns.take())];
            now += work.cost;
            turns.charge(work.cost);
            if (work.kind == PIPELINE)
                --pipelined;
            if (work.kind == USER) {
                const auto u = static_cast<std::size_t>(work.user);
                worst[u] = std::max(worst[u], now - work.posted);
                ++answered[u];
                userWaiting[u] = false;
                userNext[u] = now + 1000 + jitter(random);
            }
        }
    }

    std::mt19937 random;
    Turns<int> turns;
    std::vector<Work> store;
    std::int64_t now = 0;
    std::vector<std::int64_t> worst;
    std::vector<long> answered;
};

} // namespace

// Beside each family of attackers and all together, every user is answered again and again,
// each request within 100 ms beside one flood (one work of each other sender waiting, at
// most), and within 250 ms beside all at once (a big work of each flooder, and one small
// work of each spoofed address that came before the request).
TEST(Turns, UsersAreAnsweredBesideEachFlood)
{
    struct Case {
        const char* name;
        bool pipeline, flood, spoof;
        std::int64_t bound;
    };
    for (const Case& c : { Case { "pipelining peer", true, false, false, 100000 },
                           Case { "datagram flood", false, true, false, 100000 },
                           Case { "spoofed addresses", false, false, true, 100000 },
                           Case { "all at once", true, true, true, 250000 } })
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Simulation simulation(seed);
            simulation.run(5000000, c.pipeline, c.flood, c.spoof, 6);
            for (std::size_t u = 0; u < simulation.worst.size(); ++u) {
                EXPECT_LE(simulation.worst[u], c.bound) << c.name << ", seed " << seed << ", user " << u;
                EXPECT_GE(simulation.answered[u], 20) << c.name << ", seed " << seed << ", user " << u;
            }
            EXPECT_LE(simulation.turns.lanesKnown(), 4096u + 16u) << c.name;
        }
}

// The dispatcher runs the turns: a sender that posted a hundred handlers before another's
// has one of them run before the other's first; the time each took is what its sender is
// charged.
TEST(Turns, TheDispatcherTakesItsSendersInTurn)
{
    struct Posted : Vorn::DispatchHandler {
        Posted(std::uint64_t from, std::vector<std::uint64_t>& ran, int spinMs) : from(from), ran(ran), spinMs(spinMs) {}
        void runHandler(Vorn::DispatcherBase*, bool removed) override
        {
            if (removed)
                return;
            ran.push_back(from);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(spinMs);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        bool needsDelete() override { return true; }
        std::uint64_t sender() const override { return from; }
        std::uint64_t from;
        std::vector<std::uint64_t>& ran;
        int spinMs;
    };
    Vorn::DispatcherBase dispatcher;
    std::vector<std::uint64_t> ran;
    for (int i = 0; i < 100; ++i)
        dispatcher.post(new Posted(1, ran, 2));
    dispatcher.post(new Posted(2, ran, 0));
    dispatcher.post(new Posted(2, ran, 0));
    while (dispatcher.runOne()) {
    }
    ASSERT_EQ(102u, ran.size());
    // Sender 2's first right after sender 1's first, which was charged its time.
    EXPECT_EQ(1, std::find(ran.begin(), ran.end(), 2u) - ran.begin());
}

// Threads offering at once for one sender and for many: what waits stays within the bounds,
// each offer's check and count being one step.
TEST(Turns, OffersFromManyThreadsKeepTheBound)
{
    struct Offered : Vorn::DispatchHandler {
        Offered(std::uint64_t from, std::atomic<long>& alive) : from(from), alive(alive) { ++alive; }
        ~Offered() override { --alive; }
        void runHandler(Vorn::DispatcherBase*, bool) override {}
        bool needsDelete() override { return true; }
        std::uint64_t sender() const override { return from; }
        std::size_t weight() const override { return 1000; }
        std::uint64_t from;
        std::atomic<long>& alive;
    };
    Vorn::DispatcherBase dispatcher;
    std::atomic<long> alive { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i)
                dispatcher.offer(new Offered(t % 2 == 0 ? 1 : static_cast<std::uint64_t>(100 + t * 5000 + i), alive));
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(alive.load() * 1000, static_cast<long>(Vorn::DispatcherBase::OFFERED_WEIGHT));
    dispatcher.removeAllHandlers(true, false);
    EXPECT_EQ(0, alive.load());
}
