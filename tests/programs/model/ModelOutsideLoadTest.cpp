// A running `model` under load from outside that costs the sender nothing: a peer with no
// session setting the configuration again and again by UDP, and requests by UDP naming state
// variables that do not exist. Meanwhile and afterwards, a session peer and a console user
// are answered, and the unit's memory stays flat.
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/HostilePeers.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

using consoletest::TcpPeer;

namespace {

const unsigned short CONFIGURATION = 2; // the node's "Configuration" state variable

// Runs without the address sanitizer's quarantine, which would hold freed memory resident
// and hide what is really kept.
struct ModelOutsideLoadTest : ::testing::Test {
    void SetUp() override
    {
        const std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        ::setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
        const bool started = agentpeer::startWithAgent(unit);
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        ASSERT_TRUE(started) << unit.output();
        // A session peer, and a sender with no session.
        peer = std::make_unique<Peer>("127.0.0.5", 3);
        ASSERT_TRUE(peer->ok) << peer->failure;
        ASSERT_TRUE(answered(*peer));
        sender = udpAt(io, "127.0.0.9");
    }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    ModelProcess unit;
    std::unique_ptr<Peer> peer;
    boost::asio::io_context io;
    std::unique_ptr<udp::socket> sender;
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

ValueList ids(unsigned short id)
{
    ValueList list;
    list.add(BaseValueGroup(id));
    return list;
}

// How long the session peer waits for the answer to a get of the node's configuration, which
// the main thread answers.
double answerTime(Peer& peer)
{
    const auto start = Clock::now();
    peer.send(MultiSVGet(ZynbusAddressImpl(peer.node), peer.at(0, 0), ids(CONFIGURATION)));
    return peer.next(MSG_MULTI_SV_GET, std::chrono::seconds(120)).empty() ? 1e9 : secondsSince(start);
}

// How long a console user waits to be greeted and logged in with the unit's shipped login.
double loginTime()
{
    const auto start = Clock::now();
    TcpPeer user(19272);
    if (user.read(16) != "Zynbus Console\r\n")
        return 1e9;
    user.send("connect quelvorptanik quelvorptanik\n");
    return user.readUntil("\n").find("logged in") != std::string::npos ? secondsSince(start) : 1e9;
}

void setConfiguration(udp::socket& sender, const ZynbusAddressImpl& node, unsigned int value)
{
    ValueList sets;
    sets.add(SVInfo<unsigned int>(CONFIGURATION, DT_ULONG, value));
    sender.send_to(boost::asio::buffer(encodedOf(MultiSVSet(ZynbusAddressImpl(9), node, sets))),
                   udp::endpoint(UNIT_ADDRESS, 3804));
}

} // namespace

// A peer with no session switching between configurations 1 and 2 ten times as fast as
// switches run: sets waiting one behind the other cost one switch, and the sender's switches
// take its own turns of the main thread, so the session peer and a console user wait at most
// for the switch running, during the sets and right after them, as for one lone switch; the
// last configuration asked for is the one the unit ends at.
TEST_F(ModelOutsideLoadTest, ConfigurationSetsFasterThanSwitchesKeepNoOneWaiting)
{
    Peer& peer = *this->peer;
    const ZynbusAddressImpl node = peer.at(0, 0);

    // A lone switch from 1 to 2, for how long one takes on this host.
    setConfiguration(*sender, node, 1);
    ASSERT_TRUE(unit.waitToSee("Configuration Completed Changing to: 1", std::chrono::seconds(120))) << unit.output();
    ASSERT_LT(answerTime(peer), 120.0);
    auto start = Clock::now();
    setConfiguration(*sender, node, 2);
    ASSERT_TRUE(unit.waitToSee("Configuration Completed Changing to: 2", std::chrono::seconds(120))) << unit.output();
    const double oneSwitch = secondsSince(start);
    ASSERT_LT(answerTime(peer), 120.0);
    // The one running, the one waiting, and the request's own way; on a loaded host a switch
    // may take longer than the lone one did.
    const double bound = 3 * oneSwitch + 3.0;

    // Sets ten times as fast as switches run.
    const auto every = std::chrono::milliseconds(std::max(50, static_cast<int>(oneSwitch * 1000 / 10)));
    double longest = 0;
    start = Clock::now();
    auto asked = Clock::now();
    for (int i = 0; secondsSince(start) < std::max(15.0, 8 * oneSwitch); ++i) {
        setConfiguration(*sender, node, 1 + i % 2);
        std::this_thread::sleep_for(every);
        if (Clock::now() - asked > std::chrono::seconds(2)) {
            longest = std::max(longest, answerTime(peer));
            asked = Clock::now();
        }
    }
    // The last one asked for: configuration 1.
    setConfiguration(*sender, node, 1);
    const double afterPeer = answerTime(peer);
    const double afterLogin = loginTime();
    std::cout << "a switch takes " << oneSwitch << " s; longest wait " << longest << " s, after " << afterPeer
              << " s, login " << afterLogin << " s; switches " << occurrences(unit.output(), "Completed Changing")
              << std::endl;
    EXPECT_LE(longest, bound) << "a switch takes " << oneSwitch << " s";
    EXPECT_LE(afterPeer, bound) << "a switch takes " << oneSwitch << " s";
    EXPECT_LE(afterLogin, bound) << "a switch takes " << oneSwitch << " s";

    // The unit ends at the last configuration asked for, once the sender's sets are taken (the
    // session peer's requests take their own turns meanwhile).
    unsigned int reads = 0;
    for (const auto until = Clock::now() + std::chrono::minutes(2); reads != 1 && Clock::now() < until;) {
        peer.send(MultiSVGet(ZynbusAddressImpl(peer.node), node, ids(CONFIGURATION)));
        const bytes reply = peer.next(MSG_MULTI_SV_GET, std::chrono::seconds(60));
        ASSERT_FALSE(reply.empty());
        const MultiSVGetInformation values(reply);
        ASSERT_EQ(1, values.getEntryCount());
        reads = static_cast<const SVInfo<unsigned int>*>(values.getEntryAt(0))->getValue();
    }
    EXPECT_EQ(1u, reads);
}

// Requests with no session, each naming a random device, object and state variable, as fast
// as one sender can send them: the unit's memory stays flat, and the session peer is answered
// during the flood and right after it.
TEST_F(ModelOutsideLoadTest, RequestsForMissingStateVariablesKeepMemoryFlatAndThePeerAnswered)
{
    Peer& peer = *this->peer;
    sender->non_blocking(true);
    std::mt19937 random(7);
    const long before = unit.residentKb();
    ASSERT_GT(before, 0);

    std::atomic<bool> flooding { true };
    std::atomic<long> sent { 0 };
    std::thread flood([&] {
        while (flooding) {
            const ZynbusAddressImpl named(peer.unit, static_cast<unsigned char>(random() % 250), random() % 100000);
            boost::system::error_code ignored;
            sender->send_to(boost::asio::buffer(encodedOf(
                                MultiSVGet(ZynbusAddressImpl(9), named, ids(static_cast<unsigned short>(random()))))),
                            udp::endpoint(UNIT_ADDRESS, 3804), 0, ignored);
            ++sent;
        }
    });
    double longest = 0;
    const auto start = Clock::now();
    while (secondsSince(start) < 8.0) {
        longest = std::max(longest, answerTime(peer));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    flooding = false;
    flood.join();
    const double after = answerTime(peer);
    const long grown = unit.residentKb() - before;

    // Within the request's own way on a loaded host; without the bounds, many seconds.
    EXPECT_LE(longest, 5.0) << sent << " requests sent";
    EXPECT_LE(after, 5.0) << sent << " requests sent";
    EXPECT_LT(grown, 16 * 1024) << sent << " requests sent";
}

// Requests by UDP with no session for a state variable that exists, as fast as one sender can
// send them, while a peer with no session keeps the main thread switching configurations: the
// datagrams that come while a switch runs wait for the main thread, a bounded number of them
// (the rest dropped), so memory stays flat and the session peer, whose request waits behind
// them, is answered within the switches' own time. Without the bound, the requests pile up
// behind each switch faster than the main thread takes them.
TEST_F(ModelOutsideLoadTest, RequestsWhileSwitchesRunKeepMemoryFlatAndThePeerAnswered)
{
    Peer& peer = *this->peer;
    const ZynbusAddressImpl node = peer.at(0, 0);
    auto asker = udpAt(io, "127.0.0.10");
    asker->non_blocking(true);
    // Both configurations made once (what they keep is not the datagrams'), the second alone
    // for how long a switch takes on this host.
    double oneSwitch = 0;
    for (unsigned int value : { 2u, 1u }) {
        const auto start = Clock::now();
        setConfiguration(*sender, node, value);
        ASSERT_TRUE(unit.waitToSee("Configuration Completed Changing to: " + std::to_string(value),
                                   std::chrono::seconds(120)))
            << unit.output();
        oneSwitch = secondsSince(start);
    }
    ASSERT_LT(answerTime(peer), 120.0);
    const long before = unit.residentKb();
    ASSERT_GT(before, 0);

    std::atomic<bool> flooding { true };
    std::atomic<long> sent { 0 };
    std::thread flood([&] {
        const bytes request = encodedOf(MultiSVGet(ZynbusAddressImpl(10), node, ids(CONFIGURATION)));
        bytes reply(2048);
        while (flooding) {
            boost::system::error_code ignored;
            asker->send_to(boost::asio::buffer(request), udp::endpoint(UNIT_ADDRESS, 3804), 0, ignored);
            // The answers are read, as a peer reads them.
            while (::recv(asker->native_handle(), reply.data(), reply.size(), MSG_DONTWAIT) > 0) {
            }
            ++sent;
        }
    });
    double longest = 0;
    long most = before;
    const auto start = Clock::now();
    for (unsigned int i = 0; secondsSince(start) < 10.0; ++i) {
        setConfiguration(*sender, node, 2 - i % 2);
        longest = std::max(longest, answerTime(peer));
        most = std::max(most, unit.residentKb());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    flooding = false;
    flood.join();
    const double after = answerTime(peer);
    const long grown = std::max(most, unit.residentKb()) - before;
    std::cout << sent << " requests sent; a switch takes " << oneSwitch << " s; longest wait " << longest
              << " s, after " << after << " s; grown " << grown << " kB" << std::endl;

    // The switch running and the one waiting, and the request's own way on a loaded host;
    // without the bound, the pile of requests ahead of it (4 to 9 s, 30 MB). During the flood
    // the request's way also passes the datagrams waiting (at most their bound), taken by a
    // main thread that shares two processors with the flood on a loaded host.
    const double bound = 3 * oneSwitch + 3.0;
    EXPECT_LE(longest, bound + 5.0) << sent << " requests sent";
    EXPECT_LE(after, bound) << sent << " requests sent";
    EXPECT_LT(grown, 16 * 1024) << sent << " requests sent";
}
