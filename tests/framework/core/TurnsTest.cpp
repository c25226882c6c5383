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

// A newcomer's lane as the unit names it, through the hash keyed by a key drawn from the
// simulation's seed (the unit draws its own at start): a seed replays its lanes.
struct NewcomerLanes {
    explicit NewcomerLanes(unsigned seed) : key(std::mt19937_64(seed)()) {}
    Lane operator()(std::uint64_t name,
                    Vorn::DispatcherBase::NewcomerGroup group = Vorn::DispatcherBase::CONTROL_NETWORK) const
    {
        return Vorn::DispatcherBase::newcomerLane(name, group, key);
    }
    std::uint64_t key;
};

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

    // Sender 3's one work took 1000; sender 4 then waits with 20 works of 10, and sender 3
    // comes back: all of sender 4's go before sender 3's next.
    turns.push(3, 300, 0, false);
    turns.take();
    turns.charge(1000);
    for (int i = 0; i < 20; ++i)
        turns.push(4, 400 + i, 0, false);
    turns.push(3, 301, 0, false);
    const std::vector<int> order = drain(turns, [](int) { return 10; });
    EXPECT_EQ(301, order.back());
}

// Newcomers that come and go, each a lane new to the turns with one work (a connection per
// request), hold no lane that owes back for longer than the new lanes already waiting: each
// new one starts behind those before it, not at the time of the lane taken last.
TEST(Turns, AStreamOfNewLanesHoldsNoNewcomerThatOwesBack)
{
    Turns<int> turns(limits());
    const Turns<int>::Lane owing = 7;
    turns.push(owing, 1, 0, false, Vorn::TurnClass::NEWCOMER);
    turns.take();
    turns.charge(100);
    turns.push(owing, 2, 0, false, Vorn::TurnClass::NEWCOMER);
    Turns<int>::Lane next = 1000;
    for (int i = 0; i < 3; ++i)
        turns.push(next++, 0, 0, false, Vorn::TurnClass::NEWCOMER);
    int before = 0;
    for (; before < 1000; ++before) {
        turns.push(next++, 0, 0, false, Vorn::TurnClass::NEWCOMER);
        const int work = turns.take();
        turns.charge(100);
        if (work == 2)
            break;
    }
    EXPECT_LE(before, 4);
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

// A simulated main thread (time in microseconds) fed by senders of kinds, their lanes and
// classes as the unit gives them:
//  - users: one short request (200), the next one a round trip after its answer; those on a
//    standing session, and newcomers by datagrams;
//  - a pipelining standing session: requests of 40,000 each, always more waiting than are
//    taken;
//  - a datagram flooder: datagrams of 40,000 of work and 60,000 bytes, 100 a second;
//  - a spoofing flooder: short datagrams from a new address each, 20,000 a second.
// The unit's own work: a tick of 500 every 200,000.
struct Simulation {
    explicit Simulation(unsigned seed)
        : random(seed), newcomerLane(seed),
          turns({ Vorn::DispatcherBase::SENDER_WEIGHT, Vorn::DispatcherBase::OFFERED_WEIGHT, 4096 })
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
        auto post = [&](Lane lane, Work work, std::size_t bytes, bool bounded, Vorn::TurnClass turnClass) {
            store.push_back(work);
            const int id = static_cast<int>(store.size() - 1);
            for (int gone : turns.push(lane, id, bytes, bounded, turnClass))
                if (store[static_cast<std::size_t>(gone)].kind == USER)
                    userWaiting[static_cast<std::size_t>(store[static_cast<std::size_t>(gone)].user)] = false;
        };
        while (now < until) {
            // Everything that arrives by now.
            while (nextTick <= now) {
                post(Turns<int>::OWN, { TICK, 0, 500, nextTick }, 0, false, Vorn::TurnClass::UNIT);
                nextTick += 200000;
            }
            for (int u = 0; u < users; ++u)
                if (!userWaiting[static_cast<std::size_t>(u)] && userNext[static_cast<std::size_t>(u)] <= now) {
                    // Users alternate between a connection and datagrams.
                    const bool datagram = u % 2 == 1;
                    post(datagram ? newcomerLane(0x7F000000u + static_cast<Lane>(u))
                                  : static_cast<Lane>(1000 + u),
                         { USER, u, 200, now }, 60, datagram,
                         datagram ? Vorn::TurnClass::NEWCOMER : Vorn::TurnClass::STANDING);
                    userWaiting[static_cast<std::size_t>(u)] = true;
                }
            if (pipeline)
                while (pipelined < 64) {
                    post(7, { PIPELINE, 0, 40000, now }, 60000, false, Vorn::TurnClass::STANDING);
                    ++pipelined;
                }
            while (flood && nextFlood <= now) {
                post(newcomerLane(0xBAD), { FLOOD, 0, 40000, nextFlood }, 60000, true,
                     Vorn::TurnClass::NEWCOMER);
                nextFlood += 10000;
            }
            while (spoof && nextSpoof <= now) {
                post(newcomerLane(0x10000000u + spoofAddress++), { SPOOF, 0, 30, nextSpoof },
                     40, true, Vorn::TurnClass::NEWCOMER);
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
    NewcomerLanes newcomerLane;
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
// work of each spoofed address that came before the request). Newcomers (the users by
// datagram) beside newcomers' floods of both kinds at once, while a standing session keeps the
// thread busy, share a quarter of the thread with the floods: they wait for what waits in
// their lane (within its bound of bytes) and are still answered, within 4 s.
TEST(Turns, UsersAreAnsweredBesideEachFlood)
{
    struct Case {
        const char* name;
        bool pipeline, flood, spoof;
        std::int64_t bound, newcomerBound;
        long answered, newcomerAnswered;
    };
    for (const Case& c : { Case { "pipelining peer", true, false, false, 100000, 100000, 20, 20 },
                           Case { "datagram flood", false, true, false, 100000, 100000, 20, 20 },
                           Case { "spoofed addresses", false, false, true, 100000, 100000, 20, 20 },
                           Case { "all at once", true, true, true, 250000, 4000000, 20, 1 } })
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Simulation simulation(seed);
            simulation.run(5000000, c.pipeline, c.flood, c.spoof, 6);
            for (std::size_t u = 0; u < simulation.worst.size(); ++u) {
                const bool newcomer = u % 2 == 1;
                EXPECT_LE(simulation.worst[u], newcomer ? c.newcomerBound : c.bound)
                    << c.name << ", seed " << seed << ", user " << u;
                EXPECT_GE(simulation.answered[u], newcomer ? c.newcomerAnswered : c.answered)
                    << c.name << ", seed " << seed << ", user " << u;
            }
            EXPECT_LE(simulation.turns.lanesKnown(), 4096u + 16u) << c.name;
        }
}

namespace {

// A simulated main thread (time in microseconds) beside floods of newcomers whose every
// identity costs them nothing, their lanes named as the unit names them:
//  - switch pairs: every 100,000 a datagram pair from a new address, a configuration switch
//    of 300,000 to 2,300,000 then a short get, in the shared lanes of the address's hash
//    (DispatcherBase::newcomerLane);
//  - new sessions: 60 a second, each a new connection bringing one big request of 50,000 to
//    200,000 before its handshake is some seconds old, in a newcomer's lane of its own
//    (DispatcherBase::newcomerConnectionLane, named by an address in memory as the unit's);
// beside the unit's own work (a tick of 500 every 200,000, a keep-alive of 100 every 50,000)
// and a standing session whose get (200) follows its last answer by 1,000 to 3,000; and, when
// asked, console logins before their user is known: three lines of 300 from one new address,
// each a round trip of 1,000 to 3,000 after the last one's answer, in the consoles' lanes.
// Counted for the unit's own work, the standing session and the console lines: the longest
// wait, in time and in newcomers' works taken meanwhile.
struct NewcomerFloods {
    explicit NewcomerFloods(unsigned seed)
        : random(seed)
        , newcomerLane(seed)
        , turns({ Vorn::DispatcherBase::SENDER_WEIGHT, Vorn::DispatcherBase::OFFERED_WEIGHT, 4096 })
    {
    }

    enum Kind { OWN, STANDING, SWITCH, PAIR_GET, BIG, CONSOLE };
    struct Work {
        Kind kind;
        std::int64_t cost;
        std::int64_t posted;
        long takenBefore; // newcomers' works taken when it was posted
    };
    struct Waits {
        std::int64_t time = 0;
        long turns = 0;
        long count = 0;
    };

    void run(std::int64_t until, bool pairs, bool sessions, bool consoles = false)
    {
        std::uniform_int_distribution<std::int64_t> switchCost(300000, 2300000), bigCost(50000, 200000),
            think(1000, 3000);
        std::int64_t nextTick = 0, nextKeepAlive = 0, nextPair = 0, nextSession = 0, standingNext = 0;
        bool standingWaiting = false, consoleWaiting = false;
        std::int64_t consoleNext = 0;
        int consoleLines = 0;
        std::uint64_t address = 0x0A000000, connection = 0x7f3a5c000000, consoleAddress = 0xC0A80000;
        auto post = [&](Lane lane, Kind kind, std::int64_t cost, std::size_t bytes, bool bounded,
                        Vorn::TurnClass turnClass) {
            store.push_back({ kind, cost, now, newcomersTaken });
            const int id = static_cast<int>(store.size() - 1);
            for (int gone : turns.push(lane, id, bytes, bounded, turnClass))
                ++dropped[store[static_cast<std::size_t>(gone)].kind];
        };
        while (now < until) {
            for (; nextTick <= now; nextTick += 200000)
                post(Turns<int>::OWN, OWN, 500, 0, false, Vorn::TurnClass::UNIT);
            for (; nextKeepAlive <= now; nextKeepAlive += 50000)
                post(Turns<int>::OWN, OWN, 100, 0, false, Vorn::TurnClass::UNIT);
            if (!standingWaiting && standingNext <= now) {
                post(7000, STANDING, 200, 60, false, Vorn::TurnClass::STANDING);
                standingWaiting = true;
            }
            if (consoles && !consoleWaiting && consoleNext <= now) {
                post(newcomerLane(consoleAddress, Vorn::DispatcherBase::CONSOLES), CONSOLE,
                     300, 40, true, Vorn::TurnClass::NEWCOMER);
                consoleWaiting = true;
            }
            for (; pairs && nextPair <= now; nextPair += 100000) {
                const Lane lane = newcomerLane(address++);
                post(lane, SWITCH, switchCost(random), 40, true, Vorn::TurnClass::NEWCOMER);
                post(lane, PAIR_GET, 200, 40, true, Vorn::TurnClass::NEWCOMER);
            }
            for (; sessions && nextSession <= now; nextSession += 1000000 / 60)
                post(Vorn::DispatcherBase::newcomerConnectionLane(connection += 0x2A0), BIG, bigCost(random), 60000,
                     false, Vorn::TurnClass::NEWCOMER);
            if (turns.empty()) {
                now += 50;
                continue;
            }
            const Work work = store[static_cast<std::size_t>(turns.take())];
            const long others = newcomersTaken - work.takenBefore;
            if (work.kind != OWN && work.kind != STANDING && work.kind != CONSOLE)
                ++newcomersTaken;
            now += work.cost;
            turns.charge(work.cost);
            ++done[work.kind];
            if (work.kind == OWN || work.kind == STANDING || work.kind == CONSOLE) {
                Waits& waits = work.kind == OWN ? own : work.kind == STANDING ? standing : console;
                waits.time = std::max(waits.time, now - work.cost - work.posted);
                waits.turns = std::max(waits.turns, others);
                ++waits.count;
            }
            if (work.kind == STANDING) {
                standingWaiting = false;
                standingNext = now + think(random);
            }
            if (work.kind == CONSOLE) {
                consoleWaiting = false;
                consoleNext = now + think(random);
                if (++consoleLines % 3 == 0)
                    ++consoleAddress;
            }
            if (work.kind != OWN && work.kind != STANDING)
                newcomerTime += work.cost;
        }
    }

    std::mt19937 random;
    NewcomerLanes newcomerLane;
    Turns<int> turns;
    std::vector<Work> store;
    std::int64_t now = 0;
    long newcomersTaken = 0;
    Waits own, standing, console;
    std::int64_t newcomerTime = 0;
    std::map<int, long> done, dropped;
};

} // namespace

// Beside each flood of newcomers and both at once, over many seeds: the unit's own work waits
// for the newcomer's work running when it came and for no other; a standing session's get
// waits for that and at most one further newcomer's work, however many newcomers come.
TEST(Turns, TheUnitsOwnWorkAndStandingSessionsGoBeforeNewcomers)
{
    struct Case {
        const char* name;
        bool pairs, sessions;
    };
    for (const Case& c : { Case { "switch pairs from new addresses", true, false },
                           Case { "new sessions with big requests", false, true },
                           Case { "both", true, true } })
        for (unsigned seed = 1; seed <= 20; ++seed) {
            NewcomerFloods floods(seed);
            floods.run(60000000, c.pairs, c.sessions);
            const std::string at = std::string(c.name) + ", seed " + std::to_string(seed);
            // The longest work is a switch of 2.3 s; a big request takes 0.2 s.
            const std::int64_t longest = c.pairs ? 2300000 : 200000;
            EXPECT_LE(floods.own.turns, 1) << at;
            EXPECT_LE(floods.own.time, longest + 100000) << at;
            EXPECT_LE(floods.standing.turns, 2) << at;
            EXPECT_LE(floods.standing.time, 2 * longest + 100000) << at;
            EXPECT_GE(floods.standing.count, 20) << at;
            EXPECT_GE(floods.own.count, 1400) << at;
            // The thread is never idle beside these floods: newcomers have most of it, as
            // the standing session asks for little.
            EXPECT_GE(floods.newcomerTime, floods.now / 2) << at;
            EXPECT_LE(floods.turns.lanesKnown(), 4096u + 16u) << at;
        }
}

// A console's lines before login beside floods of the control network's newcomers, over many
// seeds: each line waits for the flood's work running when it came and at most one more,
// however many of the flood's lanes wait before it; the unit's own work and the standing
// session keep their turns.
TEST(Turns, NewcomersOfEachServiceShareTheNewcomersTime)
{
    struct Case {
        const char* name;
        bool pairs, sessions;
    };
    for (const Case& c : { Case { "new sessions with big requests", false, true },
                           Case { "switch pairs from new addresses", true, false },
                           Case { "both", true, true } })
        for (unsigned seed = 1; seed <= 20; ++seed) {
            NewcomerFloods floods(seed);
            floods.run(30000000, c.pairs, c.sessions, true);
            const std::string at = std::string(c.name) + ", seed " + std::to_string(seed);
            const std::int64_t longest = c.pairs ? 2300000 : 200000;
            EXPECT_LE(floods.console.turns, 1) << at;
            EXPECT_LE(floods.console.time, 2 * longest + 100000) << at;
            EXPECT_GE(floods.console.count, c.pairs ? 10 : 100) << at;
            EXPECT_LE(floods.own.turns, 1) << at;
            EXPECT_LE(floods.standing.turns, 2) << at;
            // The flood still has what the others leave.
            EXPECT_GE(floods.newcomerTime, floods.now / 2) << at;
        }

    // A service's newcomers that begin to wait start even with another's that waited long,
    // not ahead by the time they did not use: the two take turns.
    Turns<int> turns(limits());
    const Lane network = Vorn::DispatcherBase::newcomerLane(1);
    const Lane console = Vorn::DispatcherBase::newcomerLane(1, Vorn::DispatcherBase::CONSOLES);
    for (int i = 0; i < 100; ++i)
        turns.push(network, 1, 0, false, Vorn::TurnClass::NEWCOMER);
    for (int i = 0; i < 50; ++i) {
        turns.take();
        turns.charge(10);
    }
    for (int i = 0; i < 50; ++i)
        turns.push(console, 2, 0, false, Vorn::TurnClass::NEWCOMER);
    std::vector<int> next;
    for (int i = 0; i < 6; ++i) {
        next.push_back(turns.take());
        turns.charge(10);
    }
    EXPECT_EQ(3, std::count(next.begin(), next.end(), 1));

    // Connections are of their service's group, however many: beside eight control-network
    // connections with work waiting, a console's newcomer has half of the newcomers' time.
    Turns<int> shared(limits());
    for (std::uint64_t c = 0; c < 8; ++c)
        for (int i = 0; i < 20; ++i)
            shared.push(Vorn::DispatcherBase::newcomerConnectionLane(0x7f3a5c000040 + c * 0x10010), 1, 0, false,
                        Vorn::TurnClass::NEWCOMER);
    for (int i = 0; i < 40; ++i)
        shared.push(console, 2, 0, false, Vorn::TurnClass::NEWCOMER);
    next.clear();
    for (int i = 0; i < 40; ++i) {
        next.push_back(shared.take());
        shared.charge(10);
    }
    EXPECT_EQ(20, std::count(next.begin(), next.end(), 2));
}

// Newcomers share a bounded part of the thread while standing senders wait, however many
// lanes they fill: a standing pipelining session beside new sessions' big requests has about
// three quarters of the thread; the unit's own work goes before both.
TEST(Turns, NewcomersTogetherHaveAQuarterBesideStandingSenders)
{
    Turns<int> turns({ 1 << 20, 1 << 24, 64 });
    // A standing session always waiting with works of 10; newcomers in many lanes with works
    // of 10, new lanes all the time.
    std::int64_t standing = 0, newcomers = 0;
    int lane = 100;
    for (int i = 0; i < 20; ++i)
        turns.push(1, 1, 0, false, Vorn::TurnClass::STANDING);
    for (int round = 0; round < 4000; ++round) {
        turns.push(static_cast<Lane>(lane++), 2, 0, false, Vorn::TurnClass::NEWCOMER);
        const int work = turns.take();
        turns.charge(10);
        (work == 1 ? standing : newcomers) += 10;
        if (work == 1)
            turns.push(1, 1, 0, false, Vorn::TurnClass::STANDING);
    }
    EXPECT_NEAR(0.25, static_cast<double>(newcomers) / static_cast<double>(standing + newcomers), 0.01);

    // The unit's own work goes first, whatever waits and whatever it used.
    Turns<int> order(limits());
    order.push(Turns<int>::OWN, 0, 0, false, Vorn::TurnClass::UNIT);
    order.take();
    order.charge(100000);
    order.push(4, 40, 0, false, Vorn::TurnClass::STANDING);
    order.push(5, 50, 0, false, Vorn::TurnClass::NEWCOMER);
    order.push(Turns<int>::OWN, 1, 0, false, Vorn::TurnClass::UNIT);
    EXPECT_EQ((std::vector<int> { 1, 40, 50 }), drain(order, [](int) { return 5; }));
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
