// The opening places as a whole: thousands of random schedules of announcers (one-shot floods
// from one to thousands of addresses, hosts that never answer, hosts that refuse at once,
// peers that answer after a while, announcers heard again and again) against what the policy
// promises: its bounds, the grace of a connection still opening, which place gives way, that
// the order the places come in decides nothing, and that a peer announcing itself again and
// again is connected whatever the one-shot announcers do.
#include "network/transport/Bounds.h"
#include "network/transport/OpeningPlaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace zynbuslibrary;

namespace {

using Ms = std::chrono::milliseconds;
constexpr Ms GRACE(bounds::OPENING_GRACE_MS);
constexpr Ms CONNECT(bounds::CONNECT_MS);
constexpr unsigned int PEER = 0x0A000001;

// A connection the simulated unit began, with when it ends by itself (connected, refused,
// or given up at the connect limit).
struct Opening {
    OpeningPlace place;
    LibraryClock::time_point endsAt;
    bool peer = false;
};

// The unit's side of the policy: it begins connections as the policy says and checks each
// verdict against the promises.
class Unit {
public:
    explicit Unit(std::mt19937& random) : _random(random) {}

    // The connections that ended by `now` leave their places.
    void passTo(LibraryClock::time_point to)
    {
        now = to;
        _opening.erase(std::remove_if(_opening.begin(), _opening.end(),
                                      [&](const Opening& o) {
                                          if (o.endsAt > now)
                                              return false;
                                          peerConnected |= o.peer && o.endsAt - o.place.since < CONNECT;
                                          return true;
                                      }),
                       _opening.end());
    }

    // An announcer at `address`; its host answers a connection after `answersAfter` (CONNECT:
    // never). True when a connection was begun.
    bool announce(unsigned int address, bool repeated, Ms answersAfter, bool peer = false)
    {
        std::vector<OpeningPlace> places;
        for (const Opening& o : _opening)
            places.push_back(o.place);
        const OpeningPlaces::Decision decision = policy.decide(places, address, repeated, now);
        // The same places in another order: the same verdict and the same place.
        if (places.size() == bounds::OPENING_CONNECTIONS) {
            std::vector<OpeningPlace> other = places;
            std::shuffle(other.begin(), other.end(), _random);
            const OpeningPlaces::Decision again = policy.decide(other, address, repeated, now);
            EXPECT_EQ(again.verdict, decision.verdict);
            if (decision.verdict == OpeningPlaces::Verdict::MakeWay && again.verdict == decision.verdict) {
                EXPECT_EQ(other[again.place].order, places[decision.place].order) << "the order of the places decides";
            }
        }

        if (decision.verdict == OpeningPlaces::Verdict::Refuse)
            return false;
        if (decision.verdict == OpeningPlaces::Verdict::MakeWay) {
            const OpeningPlace& gone = places[decision.place];
            EXPECT_GE(now - gone.since, GRACE) << "a connection gives way before its grace";
            EXPECT_TRUE(repeated || !gone.repeated) << "an announcer heard before gives way to one heard once";
            // None that could give way goes before it.
            for (const OpeningPlace& p : places) {
                if (now - p.since < GRACE || (!repeated && p.repeated) || p.order == gone.order)
                    continue;
                EXPECT_FALSE(!p.repeated && gone.repeated) << "one heard before gives way while one heard once may";
                if (p.repeated == gone.repeated) {
                    EXPECT_LE(gone.since, p.since) << "a younger connection gives way before an older one";
                }
            }
            EXPECT_FALSE(_opening[decision.place].peer && now - gone.since < GRACE);
            _opening.erase(_opening.begin() + static_cast<std::ptrdiff_t>(decision.place));
        } else {
            EXPECT_LT(places.size(), bounds::OPENING_CONNECTIONS);
        }
        Opening o;
        o.place.address = address;
        o.place.since = now;
        o.place.repeated = repeated;
        o.place.order = ++_order;
        o.endsAt = now + std::min(answersAfter, CONNECT);
        o.peer = peer;
        _opening.push_back(o);
        policy.begun(address, repeated, now);
        _begun[address].push_back(now);
        check(address);
        return true;
    }

    bool opensTo(unsigned int address) const
    {
        return std::any_of(_opening.begin(), _opening.end(), [&](const Opening& o) { return o.place.address == address; });
    }

    OpeningPlaces policy;
    LibraryClock::time_point now;
    bool peerConnected = false;

private:
    void check(unsigned int address)
    {
        std::size_t there = 0, once = 0;
        for (const Opening& o : _opening) {
            there += o.place.address == address;
            once += !o.place.repeated;
        }
        EXPECT_LE(_opening.size(), bounds::OPENING_CONNECTIONS);
        EXPECT_LE(there, bounds::OPENING_CONNECTIONS_PER_ADDRESS);
        EXPECT_LE(once, bounds::OPENING_CONNECTIONS_ONCE);
        auto& begun = _begun[address];
        begun.erase(std::remove_if(begun.begin(), begun.end(), [&](LibraryClock::time_point t) { return now - t >= Ms(1000); }),
                    begun.end());
        EXPECT_LE(begun.size(), bounds::OPENING_BEGUN_PER_ADDRESS) << "connections begun to one address in a second";
    }

    std::mt19937& _random;
    std::vector<Opening> _opening;
    std::map<unsigned int, std::vector<LibraryClock::time_point>> _begun;
    std::uint64_t _order = 0;
};

// Across random schedules: one-shot announcers at up to 5,000 a second from 1 to 5,000
// addresses (each host silent, refusing at once or answering late), up to three other
// announcers heard again and again that never answer, and a peer that announces itself every
// 0.2 to 1 s and answers within its grace. The bounds and the rules of giving way hold at
// every step, and the peer is connected at its second announcement at the latest.
TEST(OpeningPlaces, RandomSchedulesKeepTheBoundsAndConnectThePeer)
{
    for (unsigned int schedule = 0; schedule < 2000; ++schedule) {
        SCOPED_TRACE(schedule);
        std::mt19937 random(schedule);
        auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        Unit unit(random);
        unit.now = LibraryClock::time_point(Ms(uniform(0, 100000)));
        const int addresses = std::vector<int>{1, 2, 16, 300, 5000}[uniform(0, 4)];
        const int floodPerSecond = std::vector<int>{10, 50, 200, 1000, 5000}[uniform(0, 4)];
        // How the flood's hosts answer: never, refused at once, or after a while.
        const int hosts = uniform(0, 2);
        const int repeaters = uniform(0, 3);
        const Ms peerEvery(uniform(200, 1000));
        const Ms peerAnswers(uniform(0, static_cast<int>(GRACE.count()) - 1));
        const auto peerStarts = unit.now + Ms(uniform(0, 1500));
        auto nextPeer = peerStarts;
        int peerAnnouncements = 0;
        int announcementsToConnect = 0;
        const auto end = unit.now + Ms(8000);
        // Steps of a millisecond; the flood's announcements of each step come in random order
        // with the others.
        while (unit.now < end && !unit.peerConnected) {
            unit.passTo(unit.now + Ms(1));
            const int flood = floodPerSecond / 1000 + (uniform(0, 999) < floodPerSecond % 1000);
            for (int i = 0; i < flood; ++i) {
                const unsigned int address = 0x0B000000u + static_cast<unsigned int>(uniform(0, addresses - 1));
                const Ms answers = hosts == 0 ? CONNECT : hosts == 1 ? Ms(0) : Ms(uniform(0, 3000));
                unit.announce(address, false, answers);
            }
            // Each of them a node of its own: one connection each at most.
            if (uniform(0, 99) < 5 && repeaters > 0) {
                const unsigned int repeater = 0x0C000000u + static_cast<unsigned int>(uniform(0, repeaters - 1));
                if (!unit.opensTo(repeater))
                    unit.announce(repeater, true, CONNECT);
            }
            if (unit.now >= nextPeer && !unit.opensTo(PEER)) {
                ++peerAnnouncements;
                if (unit.announce(PEER, peerAnnouncements > 1, peerAnswers, true) && announcementsToConnect == 0)
                    announcementsToConnect = peerAnnouncements;
                nextPeer = unit.now + peerEvery;
            }
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(unit.peerConnected) << addresses << " addresses, " << floodPerSecond << " a second, hosts " << hosts;
        EXPECT_LE(announcementsToConnect, 2) << "announcements before the peer's connection began";
    }
}

// Announcements that name one address again and again, each with a new node number, begin at
// most two connections a second there, however they end; and a connection to the announcer's
// own address never gives way to another one there.
TEST(OpeningPlaces, OneAddressGetsTwoConnectionsASecond)
{
    for (const Ms answers : {CONNECT, Ms(0), Ms(20)}) {
        std::mt19937 random(1);
        Unit unit(random);
        int begun = 0;
        for (int ms = 0; ms < 10000; ++ms) {
            unit.passTo(unit.now + Ms(1));
            begun += unit.announce(0x0B000001, false, answers);
            begun += unit.announce(0x0B000001, true, answers);
        }
        EXPECT_LE(begun, 20);
        EXPECT_GE(begun, answers == CONNECT ? 2 : 19) << "the address is not shut out";
    }
}

// The announcers heard before are told apart within bounds: a flood heard once forgets only
// its own, and one heard again stays heard until others heard again push it out.
TEST(HeardAnnouncers, AFloodHeardOnceForgetsNoAnnouncerHeardAgain)
{
    HeardAnnouncers heard;
    EXPECT_FALSE(heard.heard(PEER, 7));
    EXPECT_TRUE(heard.heard(PEER, 7));
    EXPECT_FALSE(heard.heard(PEER, 8)) << "another node of the address";
    for (unsigned int i = 0; i < 100000; ++i)
        heard.heard(0x0B000000u + i, 1);
    EXPECT_TRUE(heard.heard(PEER, 7));
    EXPECT_FALSE(heard.heard(PEER, 8)) << "heard once, forgotten behind the flood";
    EXPECT_FALSE(heard.heard(0x0B000000u, 1)) << "the flood's first, forgotten";
    for (unsigned int i = 0; i < bounds::ANNOUNCERS_HEARD_AGAIN; ++i) {
        heard.heard(0x0D000000u + i, 1);
        heard.heard(0x0D000000u + i, 1);
    }
    EXPECT_FALSE(heard.heard(PEER, 7)) << "the least lately heard again goes first";
}

} // namespace
