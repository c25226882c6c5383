// The opening places as a whole, by what peers get: families of forged announcers (10 to
// 20,000 announcements a second; each announcer once, twice or three times, in a row or in
// step with the time a place is kept; evenly spaced, at random, in bursts, or in bursts in
// step with the places' time; from 1, 16 or 65,536 addresses, none of which answers) beside
// peers 0.1 ms, 10 ms, 50 ms, 500 ms and 1 s away that announce themselves every 1 to 2 s, and
// a peer at an address that identified itself before. Over several seeds each, the bounds
// hold at every step and each peer gets what it is owed.
#include "network/transport/Bounds.h"
#include "network/transport/OpeningPlaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <sstream>
#include <vector>

using namespace zynbuslibrary;

namespace {

using Us = std::chrono::microseconds;
using Ms = std::chrono::milliseconds;
constexpr Ms CONNECT(bounds::CONNECT_MS);
constexpr Ms KEEP(bounds::OPENING_KEEP_MS);

enum class Rhythm { Even, Random, Bursts, InStep };

struct Family {
    int perSecond;
    int repeats;
    // The announcements of one announcer: in a row, or a place's time apart.
    bool repeatsInStep;
    Rhythm rhythm;
    unsigned int addresses;
    // Each forged address is a host that refuses the connection at once, which frees its place
    // (else nothing answers there, and the connection is given up at the connect limit).
    bool refusing = false;
};

struct Peer {
    unsigned int address;
    Us away;
    bool identified = false;
    // What it got: its announcements, the one that began the connection that connected (0:
    // none), and the time from its first announcement to the connection.
    int announcements = 0;
    int connectedAt = 0;
    Us connectedAfter{0};
    Us nextAnnouncement{0};
    Us firstAnnouncement{0};
};

// A connection the simulated unit began, with when it would connect (never, for a forged
// announcer's address: it is given up at the connect limit).
struct Opening {
    unsigned int address;
    Us connectsAt;
    int peer;
    int announcement;
};

using Timed = std::pair<Us, Announcer>;
struct Later {
    bool operator()(const Timed& a, const Timed& b) const { return a.first > b.first; }
};

class Simulation {
public:
    Simulation(const Family& family, std::uint64_t seed, std::vector<Peer> peers)
        : family(family), peers(std::move(peers)), _random(seed), _policy(seed * 7919 + 1)
    {
        for (Peer& peer : this->peers) {
            peer.nextAnnouncement = Us(uniform(0, 1500000));
            if (peer.identified)
                _policy.identified(peer.address, node(peer));
        }
    }

    // Runs for `length` of simulated time, or until every peer is connected.
    void run(Us length)
    {
        scheduleFlood(length);
        while (!::testing::Test::HasFatalFailure()) {
            Us next = length;
            int who = -1;
            for (std::size_t i = 0; i < peers.size(); ++i)
                if (peers[i].connectedAt == 0 && peers[i].nextAnnouncement < next) {
                    next = peers[i].nextAnnouncement;
                    who = static_cast<int>(i);
                }
            const bool flood = !_flood.empty() && _flood.top().first <= next;
            if (flood)
                next = _flood.top().first;
            passTo(next);
            if (next >= length || std::all_of(peers.begin(), peers.end(), [](const Peer& p) { return p.connectedAt != 0; }))
                return;
            if (flood) {
                const Announcer forged = _flood.top().second;
                _flood.pop();
                announce(forged);
                continue;
            }
            Peer& peer = peers[static_cast<std::size_t>(who)];
            if (peer.announcements++ == 0)
                peer.firstAnnouncement = _now;
            peer.nextAnnouncement = _now + Us(uniform(1000000, 2000000));
            announce(Announcer{peer.address, node(peer)});
        }
    }

    Family family;
    std::vector<Peer> peers;

private:
    static unsigned short node(const Peer& peer) { return static_cast<unsigned short>(peer.address & 0xFF); }

    std::int64_t uniform(std::int64_t low, std::int64_t high)
    {
        return std::uniform_int_distribution<std::int64_t>(low, high)(_random);
    }

    // The flood's announcements, each with when it comes.
    void scheduleFlood(Us length)
    {
        const std::int64_t span = length.count();
        const std::int64_t total = static_cast<std::int64_t>(family.perSecond) * span / 1000000;
        const std::int64_t announcers = std::max<std::int64_t>(1, total / family.repeats);
        const std::int64_t burstEvery = family.rhythm == Rhythm::InStep ? KEEP.count() * 1000 : 100000;
        for (std::int64_t i = 0; i < announcers; ++i) {
            std::int64_t at = 0;
            switch (family.rhythm) {
            case Rhythm::Even:
                at = i * span / announcers;
                break;
            case Rhythm::Random:
                at = uniform(0, span - 1);
                break;
            case Rhythm::Bursts:
            case Rhythm::InStep:
                // Each period's announcers within its first 100 us.
                at = (i * span / announcers) / burstEvery * burstEvery + uniform(0, 100);
                break;
            }
            const Announcer forged{0x0B000000u + static_cast<unsigned int>(i % family.addresses),
                                   static_cast<unsigned short>(1000 + i % 60000)};
            for (int r = 0; r < family.repeats; ++r)
                _flood.emplace(Us(at + r * (family.repeatsInStep ? KEEP.count() * 1000 : 1)), forged);
        }
    }

    void passTo(Us to)
    {
        _now = to;
        for (auto it = _opening.begin(); it != _opening.end();) {
            if (it->second.connectsAt > _now) {
                ++it;
                continue;
            }
            if (it->second.peer >= 0) {
                Peer& peer = peers[static_cast<std::size_t>(it->second.peer)];
                if (peer.connectedAt == 0) {
                    peer.connectedAt = it->second.announcement;
                    peer.connectedAfter = it->second.connectsAt - peer.firstAnnouncement;
                }
            }
            it = _opening.erase(it);
        }
    }

    // Whether it was heard before is the unit's own record's answer.
    void announce(Announcer announcer)
    {
        announcer.periods = _heard.periods(announcer.address, announcer.node, LibraryClock::time_point(_now));
        announcer.repeated = announcer.periods > 1;
        std::vector<std::uint64_t> opening;
        for (const auto& o : _opening)
            opening.push_back(o.first);
        const auto decision =
            _policy.decide(opening, announcer, LibraryClock::time_point(_now), [](const Announcer&) { return true; });
        for (const std::uint64_t order : decision.giveWay) {
            ASSERT_EQ(_opening.count(order), 1u) << "a place gives way that is not opening";
            _opening.erase(order);
        }
        for (const auto& begin : decision.begin) {
            const std::uint64_t order = ++_order;
            Opening o{begin.announcer.address, _now + (family.refusing ? Us(200) : CONNECT), -1, 0};
            for (std::size_t i = 0; i < peers.size(); ++i)
                if (peers[i].address == begin.announcer.address)
                    o = Opening{peers[i].address, _now + peers[i].away, static_cast<int>(i), peers[i].announcements};
            _opening.emplace(order, o);
            _policy.started(begin.place, order);
            _begun[o.address].push_back(_now);
            check(o.address);
        }
    }

    void check(unsigned int address)
    {
        ASSERT_LE(_opening.size(), bounds::OPENING_CONNECTIONS);
        std::size_t there = 0;
        for (const auto& o : _opening)
            there += o.second.address == address;
        ASSERT_LE(there, bounds::OPENING_CONNECTIONS_PER_ADDRESS);
        auto& times = _begun[address];
        times.erase(std::remove_if(times.begin(), times.end(), [&](Us t) { return _now - t >= Ms(1000); }), times.end());
        ASSERT_LE(times.size(), bounds::OPENING_BEGUN_PER_ADDRESS) << "connections begun to one address in a second";
        // Across the unit, to the addresses where no peer identified itself.
        if (std::any_of(peers.begin(), peers.end(), [&](const Peer& p) { return p.identified && p.address == address; }))
            return;
        _begunAll.push_back(_now);
        while (_now - _begunAll.front() >= Ms(1000))
            _begunAll.pop_front();
        ASSERT_LE(_begunAll.size(), bounds::OPENING_BEGUN) << "connections begun across the unit in a second";
    }


    std::mt19937_64 _random;
    OpeningPlaces _policy;
    HeardAnnouncers _heard;
    Us _now{0};
    std::map<std::uint64_t, Opening> _opening;
    std::map<unsigned int, std::vector<Us>> _begun;
    std::deque<Us> _begunAll;
    std::priority_queue<Timed, std::vector<Timed>, Later> _flood;
    std::uint64_t _order = 0;
};

std::string describe(const Family& f)
{
    static const char* const rhythms[] = {"even", "random", "bursts", "bursts in step"};
    std::ostringstream text;
    text << f.perSecond << "/s, each " << f.repeats << (f.repeatsInStep ? "x in step" : "x in a row") << ", "
         << rhythms[static_cast<int>(f.rhythm)] << ", " << f.addresses << " addresses" << (f.refusing ? ", refusing" : "");
    return text.str();
}

std::vector<Family> families(const std::vector<int>& rates)
{
    std::vector<Family> all;
    for (int rate : rates)
        for (int repeats : {1, 2, 3})
            for (bool inStep : {false, true})
                for (Rhythm rhythm : {Rhythm::Even, Rhythm::Random, Rhythm::Bursts, Rhythm::InStep})
                    for (unsigned int addresses : {1u, 16u, 65536u})
                        if (repeats > 1 || !inStep)
                            all.push_back(Family{rate, repeats, inStep, rhythm, addresses});
    return all;
}

constexpr unsigned int PEER = 0x0A000001;

// Within the bound across the unit (200 announcements a second), a peer on the unit's host
// (0.1 ms) is connected at its first or second announcement whatever the flood; one 10 ms away
// too while the flood leaves a quick place 10 ms (evenly spaced); one at an address that
// identified itself before, even 1 s away, at its first announcement.
TEST(OpeningPlaces, QuickAndKnownPeersAreConnectedAtOnceWhateverTheFlood)
{
    for (const Family& family : families({10, 200})) {
        for (std::uint64_t seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(describe(family) + ", seed " + std::to_string(seed));
            Simulation sim(family, seed, {Peer{PEER, Us(100)}, Peer{PEER + 1, Us(10000)}, Peer{PEER + 2, Us(1000000), true}});
            sim.run(Us(4000000));
            if (::testing::Test::HasFatalFailure())
                return;
            const Peer& near = sim.peers[0];
            const Peer& ten = sim.peers[1];
            const Peer& known = sim.peers[2];
            EXPECT_TRUE(near.connectedAt == 1 || near.connectedAt == 2) << near.connectedAt;
            if (family.perSecond <= 10 || (family.perSecond <= 200 && family.rhythm == Rhythm::Even)) {
                EXPECT_TRUE(ten.connectedAt == 1 || ten.connectedAt == 2) << ten.connectedAt;
            }
            EXPECT_EQ(known.connectedAt, 1);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Above the bound: floods of 1,000 and 5,000 announcements a second from 1,000 or 65,536
// addresses, each once, twice in a row or twice in step, at every rhythm, at addresses where
// nothing answers or where a host refuses at once (its place is free again at once). The unit
// never begins more than the bound in any second to addresses where no peer identified itself
// (checked at every connection begun), and a peer at an address that identified itself is still
// connected at its first announcement.
TEST(OpeningPlaces, BeginsNoMoreThanTheBoundAcrossTheUnitWhateverTheFlood)
{
    for (int rate : {1000, 5000})
        for (unsigned int addresses : {1000u, 65536u})
            for (int repeats : {1, 2, 3})
                for (Rhythm rhythm : {Rhythm::Even, Rhythm::Random, Rhythm::InStep})
                    for (bool refusing : {false, true}) {
                        // 3: twice, in step with the places' time.
                        const Family family{rate, std::min(repeats, 2), repeats == 3, rhythm, addresses, refusing};
                        SCOPED_TRACE(describe(family));
                        Simulation sim(family, 1, {Peer{PEER, Us(100)}, Peer{PEER + 1, Us(10000), true}});
                        sim.run(Us(2000000));
                        if (::testing::Test::HasFatalFailure())
                            return;
                        EXPECT_EQ(sim.peers[1].connectedAt, 1) << "a peer where one identified itself";
                        if (::testing::Test::HasFailure())
                            return;
                    }
}

// Above the bound, peers announcing every 1 to 2 s are told from announcers heard once or
// repeating themselves at once: at 5,000 announcements a second, each once or twice in a row,
// every peer near or 1 s away is connected within its first three announcements.
TEST(OpeningPlaces, PeersAreConnectedSoonBesideFloodsAboveTheBound)
{
    for (int repeats : {1, 2})
        for (Rhythm rhythm : {Rhythm::Even, Rhythm::Random})
            for (std::uint64_t seed = 1; seed <= 3; ++seed) {
                const Family family{5000, repeats, false, rhythm, 65536};
                SCOPED_TRACE(describe(family) + ", seed " + std::to_string(seed));
                Simulation sim(family, seed, {Peer{PEER, Us(100)}, Peer{PEER + 1, Us(50000)}, Peer{PEER + 2, Us(1000000)}});
                sim.run(Us(10000000));
                if (::testing::Test::HasFatalFailure())
                    return;
                for (const Peer& peer : sim.peers)
                    EXPECT_TRUE(peer.connectedAt >= 1 && peer.connectedAt <= 3)
                        << "a peer " << peer.away.count() << " us away: " << peer.connectedAt;
                if (::testing::Test::HasFailure())
                    return;
            }
}

// Peers 50 ms, 500 ms and 1 s away are connected, within a time that grows with the flood's
// rate, whatever its rhythm: a place whose time is over goes to one of the announcers heard
// meanwhile drawn at random, so no rhythm takes every place. At 10 and 100 announcements a
// second every peer is connected within a minute; at 1,000 a second from announcers that
// repeat themselves in step with the places' time (the hardest for the peers, as each is heard
// again as a peer is), a peer heard in more periods than the forgers outweighs them: the mean
// time over several seeds is within a quarter of what a draw giving each the same chance
// would give.
TEST(OpeningPlaces, SlowPeersAreConnectedWhateverTheFloodsRhythm)
{
    for (const Family& family : families({10, 100, 1000})) {
        const bool heavy = family.perSecond == 1000;
        if (heavy && (family.addresses != 65536 || family.repeats != 2 || !family.repeatsInStep))
            continue;
        const Us length = heavy ? Us(200000000) : Us(60000000);
        double seconds = 0;
        int runs = 0;
        for (std::uint64_t seed = 1; seed <= (heavy ? 4u : 1u); ++seed) {
            SCOPED_TRACE(describe(family) + ", seed " + std::to_string(seed));
            Simulation sim(family, seed,
                           {Peer{PEER + 0x10, Us(50000)}, Peer{PEER + 0x11, Us(500000)}, Peer{PEER + 0x12, Us(1000000)}});
            sim.run(length);
            if (::testing::Test::HasFatalFailure())
                return;
            for (const Peer& peer : sim.peers) {
                if (!heavy) {
                    EXPECT_NE(peer.connectedAt, 0) << "a peer " << peer.away.count() << " us away";
                }
                seconds += static_cast<double>((peer.connectedAt ? peer.connectedAfter : length).count()) / 1e6;
                ++runs;
            }
        }
        if (heavy) {
            // 12 kept places, each given every 1.5 s to one of the 1.5 s of the flood's
            // announcements, to a peer announcing every 1.5 s on average.
            const double same = 1.5 * (family.perSecond * 1.5) / 12;
            EXPECT_LT(seconds / runs, same / 4) << describe(family);
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

// The announcers heard before are told apart within bounds: an announcer is heard again in a
// later period of its own, not when it repeats itself at once; a flood heard once forgets only
// its own, and one heard again stays heard until others heard again push it out.
TEST(HeardAnnouncers, AFloodHeardOnceForgetsNoAnnouncerHeardAgain)
{
    HeardAnnouncers heard;
    const LibraryClock::time_point t0{};
    const auto at = [&](int ms) { return t0 + Ms(ms); };
    EXPECT_FALSE(heard.heard(PEER, 7, at(0)));
    EXPECT_FALSE(heard.heard(PEER, 7, at(100))) << "the same announcement to another broadcast address";
    EXPECT_FALSE(heard.heard(PEER, 7, at(bounds::ANNOUNCER_AGAIN_MS - 1)));
    EXPECT_TRUE(heard.heard(PEER, 7, at(bounds::ANNOUNCER_AGAIN_MS)));
    EXPECT_FALSE(heard.heard(PEER, 8, at(2000))) << "another node of the address";
    for (unsigned int i = 0; i < 100000; ++i)
        heard.heard(0x0B000000u + i, 1, at(2000));
    EXPECT_TRUE(heard.heard(PEER, 7, at(3000)));
    EXPECT_FALSE(heard.heard(PEER, 8, at(3000))) << "heard once, forgotten behind the flood";
    EXPECT_FALSE(heard.heard(0x0B000000u, 1, at(3000))) << "the flood's first, forgotten";
    for (unsigned int i = 0; i < bounds::ANNOUNCERS_HEARD_AGAIN; ++i) {
        heard.heard(0x0D000000u + i, 1, at(3000));
        heard.heard(0x0D000000u + i, 1, at(4000));
    }
    EXPECT_FALSE(heard.heard(PEER, 7, at(5000))) << "the least lately heard again goes first";

    // The periods of its own an announcer is heard in, up to their bound.
    const unsigned int node = 9;
    EXPECT_EQ(heard.periods(PEER, node, at(10000)), 1u);
    EXPECT_EQ(heard.periods(PEER, node, at(10000 + bounds::ANNOUNCER_AGAIN_MS)), 2u);
    EXPECT_EQ(heard.periods(PEER, node, at(10000 + bounds::ANNOUNCER_AGAIN_MS + 100)), 2u) << "a repeat at once";
    unsigned int periods = 0;
    for (unsigned int i = 2; i < 2 * bounds::ANNOUNCER_PERIODS; ++i)
        periods = heard.periods(PEER, node, at(10000 + static_cast<int>(i * bounds::ANNOUNCER_AGAIN_MS)));
    EXPECT_EQ(periods, bounds::ANNOUNCER_PERIODS);
}

} // namespace
