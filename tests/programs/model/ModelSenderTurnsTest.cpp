// A running `model` whose main thread one sender brings more work than it can take: a session
// pipelining big requests, or datagrams of big requests from one address with no session.
// The sender slows only itself: another session's request and console logins by UDP wait at
// most for about one of its requests (twice a lone one's time and half a second, on this
// build and host; on the optimised unit the bench bench/sender_turns measures them).
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/HostilePeers.h"

#include <algorithm>
#include <iostream>

using consoletest::UdpPeer;

namespace {

const unsigned short CONFIGURATION = 2;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A request of 30,000 state variables the node does not have: 60 kB, long to answer.
bytes bigRequest(unsigned short from, const ZynbusAddressImpl& node)
{
    ValueList many;
    for (unsigned short id = 0; id < 30000; ++id)
        many.add(BaseValueGroup(static_cast<unsigned short>(1000 + id)));
    return encodedOf(MultiSVGet(ZynbusAddressImpl(from), node, many));
}

struct Waits {
    std::vector<double> gets;
    std::vector<double> logins;
    double worst(const std::vector<double>& of) const { return of.empty() ? 1e9 : *std::max_element(of.begin(), of.end()); }
};

} // namespace

// `model` with its agent and a session peer whose requests are timed.
struct ModelSenderTurnsTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(agentpeer::startWithAgent(unit)) << unit.output();
        peer = std::make_unique<Peer>("127.0.0.5", 3);
        ASSERT_TRUE(peer->ok) << peer->failure;
        ASSERT_TRUE(answered(*peer));
    }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    // How long the session peer waits for a get of the node's configuration, sent after
    // `before` in the same write.
    double getTime(const bytes& before = bytes())
    {
        const auto start = Clock::now();
        ValueList one;
        one.add(BaseValueGroup(CONFIGURATION));
        bytes write = before;
        const bytes get = encodedOf(MultiSVGet(ZynbusAddressImpl(peer->node), peer->at(0, 0), one));
        write.insert(write.end(), get.begin(), get.end());
        peer->sendBytes(write);
        return peer->next(MSG_MULTI_SV_GET, std::chrono::seconds(60)).empty() ? 1e9 : secondsSince(start);
    }

    // What the others may wait beside a flood on this build and host: the flooder's big
    // request running, and their own way (the unit's main thread takes one big request of a
    // sender at a time). A big request alone (its answer, none, is marked by a get after it)
    // is measured before the flood and after it, once what the flood left waiting is taken
    // (three gets in a row answered within 0.25 s each, for at most two minutes), the worst of
    // three each time: on two busy processors its time swings by half within seconds.
    double boundAfter(double before)
    {
        const auto start = Clock::now();
        for (int prompt = 0; prompt < 3 && secondsSince(start) < 120;) {
            prompt = getTime() <= 0.25 ? prompt + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::max(before, bound());
    }
    double bound()
    {
        double big = 0;
        for (int i = 0; i < 3; ++i)
            big = std::max(big, getTime(bigRequest(peer->node, peer->at(0, 0))));
        std::cout << "a big request takes " << big << " s" << std::endl;
        return 2 * big + 0.5;
    }

    // How long a console user waits to be logged in by UDP, from an address of its own.
    static double udpLoginTime(int user)
    {
        UdpPeer console("127.0.0." + std::to_string(40 + user % 40));
        const auto start = Clock::now();
        const std::string answer = console.exchange(19272, "connect quelvorptanik quelvorptanik\n");
        return answer.find("logged in") != std::string::npos ? secondsSince(start) : 1e9;
    }

    // Gets and logins in turn, a few a second, for `seconds`, while `flooding` says so.
    Waits measure(double seconds, const std::atomic<long>& flooded)
    {
        Waits waits;
        const auto start = Clock::now();
        for (int i = 0; secondsSince(start) < seconds; ++i) {
            waits.gets.push_back(getTime());
            waits.logins.push_back(udpLoginTime(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::cout << flooded << " big requests sent; gets: worst " << waits.worst(waits.gets) << " s of "
                  << waits.gets.size() << "; UDP logins: worst " << waits.worst(waits.logins) << " s of "
                  << waits.logins.size() << std::endl;
        return waits;
    }

    ModelProcess unit;
    std::unique_ptr<Peer> peer;
};

// A second session sends 60 kB requests as fast as the unit reads them (and reads the answers).
TEST_F(ModelSenderTurnsTest, APipeliningSessionSlowsOnlyItself)
{
    Peer flooder("127.0.0.7", 4);
    ASSERT_TRUE(flooder.ok) << flooder.failure;
    const double before = bound();
    const bytes request = bigRequest(flooder.node, flooder.at(0, 0));
    std::atomic<bool> flooding { true };
    std::atomic<long> sent { 0 };
    std::thread writing([&] {
        while (flooding) {
            try {
                flooder.sendBytes(request);
            } catch (const std::exception&) {
                return;
            }
            ++sent;
        }
    });
    std::thread reading([&] {
        std::vector<char> sink(1 << 16);
        while (flooding) {
            pollfd p { flooder.fd(), POLLIN, 0 };
            if (::poll(&p, 1, 100) == 1 && ::recv(flooder.fd(), sink.data(), sink.size(), 0) <= 0)
                return;
        }
    });
    // The flood is under way: its requests wait for the main thread.
    while (sent < 64)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Waits waits = measure(10.0, sent);
    flooding = false;
    ::shutdown(flooder.fd(), SHUT_RDWR);
    writing.join();
    reading.join();
    const double bounded = boundAfter(before);
    EXPECT_LE(waits.worst(waits.gets), bounded);
    EXPECT_LE(waits.worst(waits.logins), bounded);
}

// Datagrams of 60 kB requests from one address with no session, 94 a second.
TEST_F(ModelSenderTurnsTest, BigDatagramsFromOneAddressSlowOnlyThatAddress)
{
    const double before = bound();
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    const bytes request = bigRequest(9, peer->at(0, 0));
    std::atomic<bool> flooding { true };
    std::atomic<long> sent { 0 };
    std::thread flood([&] {
        auto next = Clock::now();
        while (flooding) {
            boost::system::error_code ignored;
            sender->send_to(boost::asio::buffer(request), udp::endpoint(UNIT_ADDRESS, 3804), 0, ignored);
            ++sent;
            next += std::chrono::microseconds(1000000 / 94);
            std::this_thread::sleep_until(next);
        }
    });
    while (sent < 94)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Waits waits = measure(10.0, sent);
    flooding = false;
    flood.join();
    const double bounded = boundAfter(before);
    EXPECT_LE(waits.worst(waits.gets), bounded);
    EXPECT_LE(waits.worst(waits.logins), bounded);
}
