// What peers get from the announcements policy, as the node table runs it: the table's facts
// (connections opening, a peer connected at an address) come from a model of the unit's
// connections, and every announcement, connection and answer goes where a real one would, a
// peer's round trip away. Peers behave as the protocol has them: each announces itself to the
// unit every 1 to 2 s, and one that is not connected connects in when the unit's DiscoInfo
// reaches it. Beside them, families of forged announcements (10 to 20,000 a second, from a few
// fixed addresses or an ever-new one each time, at hosts that refuse at once or never answer,
// each once, twice at once or twice a second apart, some naming known peers' addresses with
// ever-new node numbers) and known addresses that stopped answering. Over several seeds each,
// the bounds hold at every step and each peer gets what it is owed.
#include "network/transport/Announcements.h"
#include "network/transport/Bounds.h"
#include "network/transport/UdpSocket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <queue>
#include <random>
#include <sstream>
#include <vector>

using namespace zynbuslibrary;

namespace {

using Us = std::chrono::microseconds;
constexpr Us SECOND(1000000);
constexpr Us CONNECT { std::chrono::milliseconds(bounds::CONNECT_MS) };
constexpr Us REFUSED(200);
// The bytes of a DiscoInfo, the unit's and a peer's alike.
constexpr std::size_t DISCO_BYTES = 80;
// The unit's subnet, where the peers are.
const NetworkInfo SUBNET(false, 0x0A000063, 0xFF000000, 0);

struct Flood {
    int perSecond = 0;
    // 0: an ever-new address for each announcer; else this many fixed ones.
    unsigned int addresses = 0;
    // Each announcer 1 or 2 times; the second at once, or a second later.
    int repeats = 1;
    bool aSecondApart = false;
    // The hosts at the forged addresses refuse at once; else nothing answers there.
    bool refusing = false;
    // The forged announcements come from the known peers' addresses, a new node number each.
    bool namingKnown = false;
    // They come from this peer's address (-1: none), naming `names` node numbers in turn.
    int forging = -1;
    unsigned int names = 0;
    // They come from the subnet's network and broadcast addresses.
    bool manyHosts = false;
};

struct Peer {
    unsigned int address;
    unsigned short node;
    Us away;
    // Identified at its address before the run (the unit knows it).
    bool known = false;
    // Connects in when answered, as the protocol has it; else it only waits to be connected.
    bool connectsIn = true;
    // Never answers a connection, and announces itself every 200 ms.
    bool silent = false;
    // Takes the unit's connection on its own port 3804 and names itself on it; else its host
    // refuses it.
    bool listens = true;
    // Announces itself this often (0: every 1 to 2 s, drawn each time).
    Us every{0};

    int announcements = 0;
    Us first{0};
    // The announcement whose answer or connection connected it (0: none), and when.
    int connectedBy = 0;
    Us connectedAfter{0};
    bool connectingIn = false;
};

enum class Kind { PeerAnnounces, Arrives, UnitConnectionEnds, PeerConnectsIn, AnswerReachesPeer, Forged };

struct Event {
    Us at;
    std::uint64_t order;
    Kind kind;
    unsigned int address = 0;
    unsigned short node = 0;
    int peer = -1;
    int announcement = 0;
    std::size_t bytes = DISCO_BYTES;
    std::uint64_t connection = 0;
    bool ok = false;
};

struct Later {
    bool operator()(const Event& a, const Event& b) const { return a.at != b.at ? a.at > b.at : a.order > b.order; }
};

class Simulation {
public:
    Simulation(const Flood& flood, std::uint64_t seed, std::vector<Peer> peers) : flood(flood), peers(std::move(peers)), _random(seed)
    {
        for (std::size_t i = 0; i < this->peers.size(); ++i) {
            Peer& peer = this->peers[i];
            if (peer.known)
                _policy.identified(peer.address, peer.node);
            Event first{};
            first.kind = Kind::PeerAnnounces;
            first.peer = static_cast<int>(i);
            push(Us(uniform(0, peer.silent ? 200000 : 1500000)), first);
        }
        if (flood.perSecond > 0) {
            Event forged{};
            forged.kind = Kind::Forged;
            push(Us(uniform(0, 1000000 / flood.perSecond)), forged);
        }
    }

    // Runs for `length`, or until every peer that is owed a connection has one.
    void run(Us length)
    {
        while (!_events.empty() && !::testing::Test::HasFatalFailure()) {
            Event event = _events.top();
            if (event.at >= length || done())
                return;
            _events.pop();
            _now = event.at;
            handle(event);
        }
    }

    Flood flood;
    std::vector<Peer> peers;
    std::uint64_t begun = 0;
    // The unit's answers, and those addressed to the peers' nodes (below 1000).
    std::uint64_t answers = 0;
    std::uint64_t answersToPeers = 0;

private:
    struct Connection {
        unsigned int address;
        unsigned short node;
        bool opening;
    };

    bool done() const
    {
        for (const Peer& peer : peers)
            if (!peer.silent && peer.connectedBy == 0 && (peer.connectsIn || waitForAll))
                return false;
        return true;
    }

public:
    // Runs until the peers that only wait are connected too.
    bool waitForAll = false;

private:

    std::int64_t uniform(std::int64_t low, std::int64_t high)
    {
        return std::uniform_int_distribution<std::int64_t>(low, high)(_random);
    }

    void push(Us at, Event event)
    {
        event.at = at;
        event.order = ++_order;
        _events.push(event);
    }

    // The peer whose listener takes a connection to the address (-1: none).
    int listenerAt(unsigned int address) const
    {
        for (std::size_t i = 0; i < peers.size(); ++i)
            if (peers[i].address == address && !peers[i].silent && peers[i].listens)
                return static_cast<int>(i);
        return -1;
    }

    // A host at the address that refuses connections at once.
    bool refuses(unsigned int address) const
    {
        for (const Peer& peer : peers)
            if (peer.address == address)
                return !peer.silent && !peer.listens;
        return flood.refusing;
    }

    void handle(const Event& event)
    {
        switch (event.kind) {
        case Kind::PeerAnnounces: {
            Peer& peer = peers[static_cast<std::size_t>(event.peer)];
            if (peer.connectedBy != 0 && !peer.silent)
                return;
            if (peer.announcements++ == 0)
                peer.first = _now;
            Event arrives{};
            arrives.kind = Kind::Arrives;
            arrives.address = peer.address;
            arrives.node = peer.node;
            arrives.peer = event.peer;
            arrives.announcement = peer.announcements;
            push(_now + peer.away / 2, arrives);
            Event next{};
            next.kind = Kind::PeerAnnounces;
            next.peer = event.peer;
            push(_now + (peer.silent ? Us(200000) : peer.every.count() ? peer.every : Us(uniform(1000000, 2000000))), next);
            return;
        }
        case Kind::Forged:
            forge(event);
            return;
        case Kind::Arrives:
            arrive(event);
            return;
        case Kind::AnswerReachesPeer: {
            Peer& peer = peers[static_cast<std::size_t>(event.peer)];
            // A peer not connected connects in; what it sends arrives at the unit after its
            // handshake, a round trip and a half later.
            if (!peer.connectsIn || peer.silent || peer.connectedBy != 0 || peer.connectingIn || event.node != peer.node)
                return;
            peer.connectingIn = true;
            Event in = event;
            in.kind = Kind::PeerConnectsIn;
            push(_now + peer.away + peer.away / 2, in);
            return;
        }
        case Kind::PeerConnectsIn: {
            Peer& peer = peers[static_cast<std::size_t>(event.peer)];
            peer.connectingIn = false;
            _policy.identified(peer.address, peer.node);
            _connections[++_connection] = Connection{peer.address, peer.node, false};
            connect(peer, event.announcement);
            return;
        }
        case Kind::UnitConnectionEnds: {
            auto it = _connections.find(event.connection);
            if (it == _connections.end())
                return;
            if (!event.ok) {
                _policy.failed(it->second.address, LibraryClock::time_point(_now));
                _connections.erase(it);
                return;
            }
            it->second.opening = false;
            _policy.connected(it->second.address);
            // The peer that took it names itself on it, whatever node the announcement named:
            // the session is its node's, as the node table has it.
            const int at = listenerAt(it->second.address);
            if (at >= 0) {
                Peer& peer = peers[static_cast<std::size_t>(at)];
                it->second.node = peer.node;
                _policy.identified(it->second.address, peer.node);
                connect(peer, event.node == peer.node ? event.announcement : peer.announcements);
            }
            return;
        }
        }
    }

    void connect(Peer& peer, int announcement)
    {
        if (peer.connectedBy != 0)
            return;
        peer.connectedBy = std::max(announcement, 1);
        // Connected before its first announcement: at once.
        peer.connectedAfter = peer.announcements ? _now - peer.first : Us(0);
    }

    void forge(const Event& event)
    {
        const std::uint64_t n = _forged++;
        Event arrives{};
        arrives.kind = Kind::Arrives;
        arrives.node = static_cast<unsigned short>(1000 + n % 60000);
        arrives.bytes = DISCO_BYTES - 8 + static_cast<std::size_t>(uniform(0, 16));
        if (flood.forging >= 0) {
            arrives.address = peers[static_cast<std::size_t>(flood.forging)].address;
            arrives.node = static_cast<unsigned short>(1000 + n % flood.names);
        } else if (flood.manyHosts) {
            arrives.address = n % 2 ? SUBNET.getIpAddress() | ~SUBNET.getSubnetMask() : SUBNET.getIpAddress() & SUBNET.getSubnetMask();
        } else if (flood.namingKnown) {
            std::vector<unsigned int> known;
            for (const Peer& peer : peers)
                if (peer.known)
                    known.push_back(peer.address);
            arrives.address = known[n % known.size()];
        } else {
            arrives.address = 0x0A800000u + static_cast<unsigned int>(flood.addresses ? n % flood.addresses : n);
        }
        for (int r = 0; r < flood.repeats; ++r)
            push(_now + (r && flood.aSecondApart ? SECOND : Us(0)), arrives);
        // The next one: evenly, at random or in bursts, as the seed draws.
        Event next = event;
        const std::int64_t gap = 1000000 / flood.perSecond * flood.repeats;
        push(_now + Us(std::max<std::int64_t>(1, uniform(gap / 2, gap + gap / 2))), next);
    }

    void arrive(const Event& event)
    {
        Announcements::Heard heard;
        heard.address = event.address;
        heard.node = event.node;
        heard.toUnit = true;
        // As the node table has them: no answer and no connection to an address that reaches
        // more than one host.
        heard.inSubnet = !UdpSocket::reachesManyHosts(event.address, SUBNET);
        heard.received = event.bytes;
        heard.answerBytes = DISCO_BYTES;
        heard.startable = heard.inSubnet;
        for (const auto& c : _connections) {
            if (!c.second.opening && c.second.address == event.address)
                heard.connectedThere.push_back(c.second.node);
            if (c.second.opening)
                heard.openingTo.push_back(c.second.address);
            if (c.second.address == event.address && c.second.node == event.node)
                heard.startable = false;
        }
        const Announcements::Decision decision = _policy.decide(heard, LibraryClock::time_point(_now));
        if (UdpSocket::reachesManyHosts(event.address, SUBNET)) {
            ASSERT_FALSE(decision.answer || decision.begin) << "an answer or a connection to a whole subnet";
            return;
        }
        if (decision.answer) {
            ++answers;
            if (decision.answerTo < 1000)
                ++answersToPeers;
            ASSERT_LE(DISCO_BYTES, event.bytes) << "an answer longer than the announcement";
            auto& last = _answered[event.address];
            ASSERT_TRUE(last.count() == 0 || _now - last >= SECOND) << "two answers to one address within a second";
            last = _now;
            for (std::size_t i = 0; i < peers.size(); ++i)
                if (peers[i].address == event.address) {
                    Event answer = event;
                    answer.kind = Kind::AnswerReachesPeer;
                    answer.peer = static_cast<int>(i);
                    answer.node = decision.answerTo;
                    answer.announcement = event.peer == static_cast<int>(i) ? event.announcement : peers[i].announcements;
                    push(_now + peers[i].away / 2, answer);
                }
        }
        if (!decision.begin)
            return;
        ASSERT_TRUE(heard.startable);
        ASSERT_LT(heard.openingTo.size(), bounds::OPENING_CONNECTIONS);
        ++begun;
        _connections[++_connection] = Connection{event.address, event.node, true};
        Event ends = event;
        ends.kind = Kind::UnitConnectionEnds;
        ends.connection = _connection;
        const int at = listenerAt(event.address);
        ends.ok = at >= 0;
        Us after = CONNECT;
        if (at >= 0)
            after = peers[static_cast<std::size_t>(at)].away;
        else if (refuses(event.address))
            after = REFUSED;
        push(_now + after, ends);
        // The bounds on connections begun, to one address and across the unit.
        auto& there = _begunAt[event.address];
        there.push_back(_now);
        while (_now - there.front() >= SECOND)
            there.pop_front();
        ASSERT_LE(there.size(), bounds::OPENING_BEGUN_PER_ADDRESS) << "connections begun to one address in a second";
        if (_policy.isKnown(event.address))
            return;
        _begunAll.push_back(_now);
        while (_now - _begunAll.front() >= SECOND)
            _begunAll.pop_front();
        ASSERT_LE(_begunAll.size(), bounds::OPENING_BEGUN) << "connections begun across the unit in a second";
    }

    std::mt19937_64 _random;
    Announcements _policy;
    Us _now{0};
    std::priority_queue<Event, std::vector<Event>, Later> _events;
    std::uint64_t _order = 0;
    std::uint64_t _forged = 0;
    std::map<std::uint64_t, Connection> _connections;
    std::uint64_t _connection = 0;
    std::map<unsigned int, Us> _answered;
    std::map<unsigned int, std::deque<Us>> _begunAt;
    std::deque<Us> _begunAll;
};

std::string describe(const Flood& f)
{
    if (f.perSecond == 0)
        return "no flood";
    std::ostringstream text;
    text << f.perSecond << "/s, ";
    if (f.manyHosts)
        text << "from the subnet's network and broadcast addresses";
    else if (f.forging >= 0)
        text << "from a peer's address, " << f.names << " node numbers";
    else if (f.namingKnown)
        text << "naming known peers' addresses";
    else if (f.addresses)
        text << f.addresses << " fixed addresses";
    else
        text << "ever-new addresses";
    text << (f.refusing ? ", refusing" : ", silent") << ", ";
    text << (f.repeats == 1 ? "once" : f.aSecondApart ? "twice a second apart" : "twice at once");
    return text.str();
}

std::vector<Flood> floods()
{
    std::vector<Flood> all{Flood{}};
    for (int rate : {10, 100, 1000, 5000, 20000})
        for (unsigned int addresses : {0u, 16u})
            for (bool refusing : {false, true})
                for (int shape = 0; shape < 3; ++shape)
                    all.push_back(Flood{rate, addresses, shape ? 2 : 1, shape == 2, refusing, false});
    for (int rate : {10, 1000, 20000})
        for (bool refusing : {false, true})
            all.push_back(Flood{rate, 0, 1, false, refusing, true});
    for (int rate : {1000, 20000}) {
        Flood subnet{rate};
        subnet.manyHosts = true;
        all.push_back(subnet);
    }
    return all;
}

constexpr unsigned int LAN = 0x0A000001;

std::vector<Peer> peersOfARun(bool knownSilent)
{
    std::vector<Peer> peers{
        Peer{LAN, 11, Us(100)},
        Peer{LAN + 1, 12, Us(10000)},
        Peer{LAN + 2, 13, Us(50000)},
        Peer{LAN + 3, 14, Us(500000)},
        Peer{LAN + 4, 15, Us(1000000)},
        Peer{LAN + 5, 16, Us(500000), true},
        Peer{LAN + 6, 17, Us(100), false, false},
    };
    if (knownSilent)
        for (unsigned int i = 0; i < 8; ++i)
            peers.push_back(Peer{LAN + 0x100 + i, static_cast<unsigned short>(100 + i), Us(100), true, false, true});
    return peers;
}

// Every peer that follows the protocol is connected at its first announcement (one 1 s away
// within its first two), beside every flood and beside eight known addresses that stopped
// answering; a peer that only waits to be connected to, at its first announcement when no
// flood is on. The bounds are checked at every step. With VANTLE_ANNOUNCEMENTS_TABLE set, what
// each peer got is printed.
TEST(Announcements, PeersAreConnectedAtTheirFirstAnnouncementWhateverTheFlood)
{
    const bool table = std::getenv("VANTLE_ANNOUNCEMENTS_TABLE") != nullptr;
    for (const Flood& flood : floods())
        for (bool knownSilent : {false, true})
            for (std::uint64_t seed = 1; seed <= (knownSilent ? 1u : 3u); ++seed) {
                SCOPED_TRACE(describe(flood) + (knownSilent ? ", 8 known addresses silent" : "") + ", seed " +
                             std::to_string(seed));
                Simulation sim(flood, seed, peersOfARun(knownSilent));
                sim.waitForAll = table || flood.perSecond == 0;
                sim.run(Us(sim.waitForAll ? 60000000 : 8000000));
                if (::testing::Test::HasFatalFailure())
                    return;
                for (const Peer& peer : sim.peers) {
                    if (peer.silent)
                        continue;
                    if (!peer.connectsIn) {
                        if (table)
                            std::cout << describe(flood) << (knownSilent ? " +8 silent known" : "")
                                      << ": waiting peer connected by announcement " << peer.connectedBy << " after "
                                      << peer.connectedAfter.count() / 1000 << " ms\n";
                        if (flood.perSecond == 0) {
                            EXPECT_EQ(peer.connectedBy, 1) << "a peer that only waits, with no flood";
                        }
                        continue;
                    }
                    SCOPED_TRACE("a peer " + std::to_string(peer.away.count()) + " us away" + (peer.known ? ", known" : ""));
                    EXPECT_GE(peer.connectedBy, 1);
                    EXPECT_LE(peer.connectedBy, peer.away >= SECOND ? 2 : 1);
                    // Its answer and a handshake: two and a half round trips.
                    if (peer.connectedBy == 1) {
                        EXPECT_LE(peer.connectedAfter, peer.away * 5 / 2 + Us(1));
                    }
                }
                if (::testing::Test::HasFailure())
                    return;
            }
}

// A forger sends announcements from a peer's own address, each naming another node number
// (one, or up to 1,000 in turn), beside the peer's own once a second. A peer that listens, as
// every node does, is connected within 3 s of its first announcement: the first of the unit's
// connections there that it takes is its session, whatever node the announcement named, and
// from then on the other names take nothing. A peer that only connects in is answered in its
// turn among the names heard there: within K + 1 answers, one a second, beside K names, its
// node number coming after all of theirs. The other peers get what they get beside any flood.
TEST(Announcements, APeerBesideAForgerOfItsOwnAddress)
{
    struct Case {
        int rate;
        unsigned int names;
        bool listens;
    };
    const Case cases[] = {{2000, 1, true},   {2000, 1000, true}, {20000, 1000, true}, {100, 1000, true},
                          {2000, 1, false},  {2000, 20, false},  {20000, 20, false},  {100, 30, false}};
    for (const Case& c : cases)
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            Flood flood{c.rate};
            flood.forging = 0;
            flood.names = c.names;
            SCOPED_TRACE(describe(flood) + (c.listens ? ", the peer listens" : ", the peer only connects in") + ", seed " +
                         std::to_string(seed));
            std::vector<Peer> peers = peersOfARun(false);
            peers[0].node = 30000;
            peers[0].listens = c.listens;
            peers[0].every = SECOND;
            Simulation sim(flood, seed, peers);
            sim.run(SECOND * static_cast<int>(c.names + 10));
            if (::testing::Test::HasFatalFailure())
                return;
            const Peer& peer = sim.peers[0];
            ASSERT_GE(peer.connectedBy, 1) << "never connected";
            if (c.listens) {
                EXPECT_LE(peer.connectedAfter, 3 * SECOND);
            } else {
                EXPECT_LE(peer.connectedAfter, SECOND * static_cast<int>(c.names + 2));
            }
            for (std::size_t i = 1; i < sim.peers.size(); ++i)
                if (sim.peers[i].connectsIn) {
                    EXPECT_GE(sim.peers[i].connectedBy, 1) << i;
                    EXPECT_LE(sim.peers[i].connectedBy, sim.peers[i].away >= SECOND ? 2 : 1) << i;
                }
            if (::testing::Test::HasFailure())
                return;
        }
}

// The policy's memories by themselves: one answer a second for each address, however many
// node numbers it names, addressed to the node identified there; none to an address with a
// peer connected, nor with more bytes than came; a wait after each failure that doubles up to
// its bound and ends when a connection completes; a known address stops being one when its
// connection fails.
TEST(Announcements, AnswersAndWaitsByAddress)
{
    Announcements policy;
    const LibraryClock::time_point t0{};
    const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
    const auto heard = [](unsigned int address, unsigned short node) {
        Announcements::Heard h;
        h.address = address;
        h.node = node;
        h.toUnit = true;
        h.inSubnet = true;
        h.received = DISCO_BYTES;
        h.answerBytes = DISCO_BYTES;
        h.startable = true;
        return h;
    };

    Announcements::Decision d = policy.decide(heard(LAN, 5), at(0));
    EXPECT_TRUE(d.answer && d.begin);
    EXPECT_EQ(d.answerTo, 5);
    EXPECT_FALSE(policy.decide(heard(LAN, 6), at(999)).answer) << "a second answer within the second";
    EXPECT_TRUE(policy.decide(heard(LAN, 6), at(1000)).answer);
    Announcements::Heard shorter = heard(LAN + 1, 5);
    shorter.received = DISCO_BYTES - 1;
    EXPECT_FALSE(policy.decide(shorter, at(0)).answer) << "an answer longer than what came";
    Announcements::Heard connected = heard(LAN + 2, 5);
    connected.connectedThere = {5};
    EXPECT_FALSE(policy.decide(connected, at(0)).answer) << "a peer connected there";
    connected.node = 6;
    connected.connectedThere = {5};
    EXPECT_TRUE(policy.decide(connected, at(0)).answer) << "another node connected there";
    Announcements::Heard broadcast = heard(LAN + 3, 5);
    broadcast.toUnit = false;
    EXPECT_FALSE(policy.decide(broadcast, at(0)).answer) << "not addressed to the unit";
    Announcements::Heard elsewhere = heard(LAN + 3, 5);
    elsewhere.inSubnet = false;
    EXPECT_FALSE(policy.decide(elsewhere, at(0)).answer) << "outside the subnet: it would go as a broadcast";

    // Where no peer identified itself, the names heard there take the answers in turn: the
    // next node number after the last one answered, among those named since, whichever came
    // first or most often.
    {
        const unsigned int shared = LAN + 9;
        EXPECT_EQ(policy.decide(heard(shared, 20), at(0)).answerTo, 20);
        for (unsigned short node : {10, 30, 25, 10, 10, 30})
            EXPECT_FALSE(policy.decide(heard(shared, node), at(400)).answer);
        const unsigned short expected[] = {25, 30, 10, 20};
        for (int i = 0; i < 4; ++i) {
            for (unsigned short node : {30, 10, 20})
                policy.decide(heard(shared, node), at(500 + 1000 * i));
            d = policy.decide(heard(shared, 10), at(1000 + 1000 * i));
            EXPECT_TRUE(d.answer);
            EXPECT_EQ(d.answerTo, expected[i]) << "answer " << i + 2;
        }
    }

    // The known node's answer: another node number from its address does not take it.
    policy.identified(LAN + 4, 9);
    d = policy.decide(heard(LAN + 4, 77), at(0));
    EXPECT_TRUE(d.answer);
    EXPECT_EQ(d.answerTo, 9);
    EXPECT_FALSE(d.begin) << "another node at a known address";
    EXPECT_TRUE(policy.decide(heard(LAN + 4, 9), at(0)).begin);
    EXPECT_TRUE(policy.isKnown(LAN + 4));

    // Failures: a wait of 5 s, then 10 s, ... up to its bound; a completed connection ends it,
    // and a failure ends the standing of a known address.
    policy.failed(LAN + 4, at(0));
    EXPECT_FALSE(policy.isKnown(LAN + 4));
    EXPECT_FALSE(policy.decide(heard(LAN + 4, 9), at(bounds::FAILURE_WAIT_MS - 1)).begin);
    EXPECT_TRUE(policy.decide(heard(LAN + 4, 9), at(bounds::FAILURE_WAIT_MS)).begin);
    int now = 10000;
    for (unsigned int failures = 2; failures <= bounds::FAILURE_WAIT_DOUBLINGS + 3; ++failures) {
        policy.failed(LAN + 4, at(now));
        const int wait = static_cast<int>(bounds::FAILURE_WAIT_MS << std::min(failures - 1, bounds::FAILURE_WAIT_DOUBLINGS));
        EXPECT_TRUE(policy.isWaiting(LAN + 4, at(now + wait - 1))) << failures;
        EXPECT_FALSE(policy.isWaiting(LAN + 4, at(now + wait))) << failures;
        now += wait;
    }
    policy.failed(LAN + 4, at(now));
    policy.connected(LAN + 4);
    EXPECT_FALSE(policy.isWaiting(LAN + 4, at(now)));

    // Bounded: the oldest failures are forgotten first.
    for (unsigned int i = 0; i <= bounds::FAILED_ADDRESSES; ++i)
        policy.failed(0x0C000000u + i, at(now));
    EXPECT_FALSE(policy.isWaiting(0x0C000000u, at(now)));
    EXPECT_TRUE(policy.isWaiting(0x0C000001u, at(now)));
}

} // namespace
