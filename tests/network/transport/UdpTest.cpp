#include "network/messages/AttributeMessages.h"
#include "network/transport/StartupSequence.h"
#include "network/transport/UdpSocket.h"
#include "network/transport/UnicastRedirection.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/transport/NetTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <string>

using namespace zynbuslibrary;
using nettest::hello;
using nettest::Listener;

namespace {

// The unit's socket, whose next sends can be made to fail for a passing reason, and whose
// sends to one address can be made to fail with given errors, one per send.
class FlakySocket : public UdpSocket {
public:
    using UdpSocket::UdpSocket;
    int failures = 0;
    std::map<std::string, std::deque<boost::system::error_code>> failAt;

protected:
    void sendTo(const bytes& message, const boost::asio::ip::udp::endpoint& destination) override
    {
        if (failures > 0) {
            --failures;
            throw boost::system::system_error(boost::asio::error::no_buffer_space);
        }
        auto errors = failAt.find(destination.address().to_string());
        if (errors != failAt.end() && !errors->second.empty()) {
            const boost::system::error_code error = errors->second.front();
            errors->second.pop_front();
            throw boost::system::system_error(error);
        }
        UdpSocket::sendTo(message, destination);
    }
};

class UdpTest : public ::testing::Test {
protected:
    UdpTest()
    {
        record = NetworkInfo(false, nettest::HOST, nettest::MASK, 0);
        socket.setNetworkInfo(record);
        socket.subscribe(&sink);
    }

    void startSocket()
    {
        socket.start(STRING(nettest::HOST_IP));
        ASSERT_EQ(socket.getState(), UdpSocketStateStarted::instance());
    }

    io_service io;
    NetworkInfo record;
    FlakySocket socket{io};
    nettest::RecordingSink sink;
    Listener limited{"255.255.255.255"};
    Listener subnet{"10.9.0.255"};
    Listener unicast{"10.9.0.7"};
    Listener route{"127.0.0.5"};
};

TEST_F(UdpTest, OneDatagramIsOneMessage)
{
    startSocket();
    bytes exact = hello(9, 1);
    bytes tooShortForItsHeader = exact;
    tooShortForItsHeader[5] += 1;
    unicast.sendTo(bytes{1, 2, 3, 4, 5}, nettest::HOST_IP);
    unicast.sendTo(bytes{}, nettest::HOST_IP);
    unicast.sendTo(tooShortForItsHeader, nettest::HOST_IP);
    unicast.sendTo(exact, nettest::HOST_IP);
    ASSERT_TRUE(nettest::runUntil(io, [&] { return !sink.messages.empty(); }));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], exact);
    EXPECT_EQ(sink.from, &socket);
}

TEST_F(UdpTest, DestinationsByAddress)
{
    ASSERT_TRUE(limited.bound() && subnet.bound() && unicast.bound() && route.bound());
    startSocket();
    EXPECT_TRUE(socket.addStaticRoute(STRING("127.0.0.5")));
    // A route to the subnet's broadcast or network address is kept and never sent to: it
    // would reach every host there.
    EXPECT_TRUE(socket.addStaticRoute(STRING("10.9.0.255")));
    EXPECT_TRUE(socket.addStaticRoute(STRING("10.9.0.0")));
    struct Case {
        const char* what;
        unsigned int address;
        int limited, subnet, unicast, route;
    };
    const Case cases[] = {
        {"limited broadcast", 0xFFFFFFFF, 1, 0, 0, 1},
        {"peer in the subnet", 0x0A090007, 0, 0, 1, 0},
        {"subnet broadcast", 0x0A0900FF, 0, 1, 0, 1},
        {"outside the subnet", 0x0A000005, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        socket.onSendTo(hello(1, 2), c.address);
        EXPECT_EQ(static_cast<int>(limited.take(c.limited ? 1000 : 0).size()), c.limited);
        EXPECT_EQ(static_cast<int>(subnet.take(c.subnet ? 1000 : 0).size()), c.subnet);
        EXPECT_EQ(static_cast<int>(unicast.take(c.unicast ? 1000 : 0).size()), c.unicast);
        EXPECT_EQ(static_cast<int>(route.take(c.route ? 1000 : 0).size()), c.route);
    }
    socket.onSend(hello(1, 2));
    EXPECT_EQ(limited.take(1000).size(), 1u);
    EXPECT_EQ(route.take(1000).size(), 1u);
    // The routes alone, as a DiscoInfo sent to a node goes to them too.
    socket.sendToStaticRoutes(hello(1, 2));
    EXPECT_EQ(route.take(1000).size(), 1u);
    EXPECT_TRUE(subnet.take(0).empty());
}

// What comes from outside the unit is answered to one host alone, or not at all: to a host of
// the subnet, or to a static route, and to nowhere else besides.
TEST_F(UdpTest, ToOneHostAloneOrNowhere)
{
    Listener network{"10.9.0.0"};
    Listener route255{"127.0.0.255"};
    ASSERT_TRUE(limited.bound() && subnet.bound() && unicast.bound() && route.bound() && network.bound() && route255.bound());
    startSocket();
    EXPECT_TRUE(socket.addStaticRoute(STRING("127.0.0.5")));
    // A route whose last byte is 255 outside the subnet is one host there like any other.
    EXPECT_TRUE(socket.addStaticRoute(STRING("127.0.0.255")));
    struct Case {
        const char* what;
        unsigned int address;
        bool sent;
        Listener* at;
    };
    const Case cases[] = {
        {"host of the subnet", 0x0A090007, true, &unicast},
        {"static route", 0x7F000005, true, &route},
        {"static route ending in 255", 0x7F0000FF, true, &route255},
        {"outside the subnet, no route", 0x0A000005, false, nullptr},
        {"subnet broadcast", 0x0A0900FF, false, nullptr},
        {"subnet network", 0x0A090000, false, nullptr},
        {"limited broadcast", 0xFFFFFFFF, false, nullptr},
        {"multicast", 0xE0000001, false, nullptr},
        {"no address", 0, false, nullptr},
    };
    Listener* all[] = {&limited, &subnet, &unicast, &route, &network, &route255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(socket.onSendToHost(hello(1, 2), c.address), c.sent);
        if (c.at) {
            EXPECT_EQ(c.at->take(1000).size(), 1u);
        }
        for (Listener* other : all) {
            if (other != c.at) {
                EXPECT_EQ(other->take(0).size(), 0u);
            }
        }
    }
}

TEST_F(UdpTest, StaticRouteList)
{
    EXPECT_TRUE(socket.addStaticRoute(STRING("10.1.2.3")));
    EXPECT_FALSE(socket.addStaticRoute(STRING("10.1.2.3")));
    EXPECT_EQ(socket.getStaticRouteCount(), 1u);
    EXPECT_TRUE(socket.deleteStaticRoute(STRING("10.1.2.3")));
    EXPECT_FALSE(socket.deleteStaticRoute(STRING("10.1.2.3")));
    EXPECT_ANY_THROW(socket.addStaticRoute(STRING("not an address")));
    // Addresses that reach more than one host are no routes.
    for (const char* many : {"0.0.0.0", "255.255.255.255", "224.0.0.1", "239.255.255.250"})
        EXPECT_FALSE(socket.addStaticRoute(STRING(many))) << many;
    EXPECT_EQ(socket.getStaticRouteCount(), 0u);
    socket.addStaticRoute(STRING("10.1.2.3"));
    socket.addStaticRoute(STRING("10.1.2.4"));
    socket.clearStaticRoutes();
    EXPECT_EQ(socket.getStaticRouteCount(), 0u);
}

TEST_F(UdpTest, DatagramsWaitWhileStoppedEachForItsOwnDestination)
{
    socket.stop(); // nothing: it is Stopped already
    const bytes a = hello(1, 2), b = hello(1, 3), c = hello(1, 4);
    socket.onSend(a);
    socket.onSendTo(b, 0x0A090007);
    EXPECT_EQ(socket.getQueuedDatagrams(), 2u);
    EXPECT_TRUE(limited.take().empty());
    startSocket();
    socket.onSend(c);
    EXPECT_EQ(limited.take(1000), (std::vector<bytes>{a, c}));
    EXPECT_EQ(unicast.take(1000), std::vector<bytes>{b});
}

TEST_F(UdpTest, ADatagramThatFailsForAPassingReasonGoesFirstWithTheNextWritesThenMakesWay)
{
    startSocket();
    const bytes first = hello(1, 2), second = hello(1, 3);
    socket.failures = 1;
    nettest::captureOutput();
    socket.onSend(first);
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.rfind("send_to: No buffer space available: 255.255.255.255, to be sent again\n"
                          "changed UDP socket state from Started to Stopped\n", 0), 0u) << trace;
    EXPECT_NE(trace.find("Restarting UDP socket\n"), std::string::npos) << trace;
    EXPECT_EQ(socket.getState(), UdpSocketStateStarted::instance());
    EXPECT_EQ(socket.getQueuedDatagrams(), 1u);
    EXPECT_TRUE(limited.take().empty());

    socket.onSend(second);
    EXPECT_EQ(limited.take(1000), (std::vector<bytes>{first, second}));
    EXPECT_EQ(socket.getQueuedDatagrams(), 0u);

    // One that keeps failing is dropped after its attempts; the ones behind it go.
    const bytes stuck = hello(1, 4), third = hello(1, 5), fourth = hello(1, 6);
    socket.failures = UdpSocket::MAX_SEND_ATTEMPTS;
    nettest::captureOutput();
    socket.onSend(stuck);
    socket.onSend(third);
    EXPECT_TRUE(limited.take().empty());
    socket.onSend(fourth);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(limited.take(1000), (std::vector<bytes>{third, fourth}));
    EXPECT_EQ(socket.getQueuedDatagrams(), 0u);

    // The reopened socket still receives.
    unicast.sendTo(second, nettest::HOST_IP);
    ASSERT_TRUE(nettest::runUntil(io, [&] {
        for (const bytes& m : sink.messages)
            if (m == second)
                return true;
        return false;
    }));
}

// On a host without a default route the limited broadcast has nowhere to go, and never
// will: it is dropped at once, still reaches the static routes, and holds back nothing
// queued behind it; the socket is not restarted for it.
TEST_F(UdpTest, ABroadcastWithNoWayOutIsDroppedAndHoldsNothingBack)
{
    ASSERT_TRUE(unicast.bound() && route.bound());
    startSocket();
    socket.addStaticRoute(STRING("127.0.0.5"));
    const bytes broadcast = hello(1, 2), reply = hello(1, 3);
    socket.stop();
    socket.onSend(broadcast);
    socket.onSendTo(reply, 0x0A090007);
    ASSERT_EQ(0, std::system("ip route del default dev lo"));
    nettest::captureOutput();
    startSocket();
    socket.onSend(broadcast);
    socket.onSendTo(reply, 0x0A090007);
    const std::string trace = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, std::system("ip route add default dev lo"));
    EXPECT_NE(trace.find("send_to: Network is unreachable: 255.255.255.255, datagram dropped\n"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("Restarting UDP socket"), std::string::npos) << trace;
    EXPECT_EQ(socket.getQueuedDatagrams(), 0u);
    EXPECT_EQ(unicast.take(1000), (std::vector<bytes>{reply, reply}));
    EXPECT_EQ(route.take(1000), (std::vector<bytes>{broadcast, broadcast}));
    EXPECT_TRUE(limited.take().empty());
}

// Each datagram reaches each of its destinations at most once, and every reachable one at
// least once, whatever fails beside it; an error that no restart can mend (a blackhole route
// answers EINVAL) restarts nothing.
TEST_F(UdpTest, EachDestinationOnceWhateverFailsBesideIt)
{
    Listener second{"127.0.0.6"};
    ASSERT_TRUE(limited.bound() && unicast.bound() && route.bound() && second.bound());
    startSocket();
    socket.addStaticRoute(STRING("127.0.0.5"));
    socket.addStaticRoute(STRING("127.0.0.6"));
    namespace e = boost::asio::error;
    const boost::system::error_code blackhole(EINVAL, boost::system::system_category());
    struct Case {
        const char* what;
        unsigned int address;
        const char* failing; // for good
        boost::system::error_code error;
        const char* failingOnce; // for a passing reason, or none
        int limited, unicast, route, second;
        bool restarts;
    };
    const Case cases[] = {
        {"a unicast that cannot be reached", 0x0A090007, "10.9.0.7", e::host_unreachable, nullptr, 0, 0, 0, 0, false},
        {"a first route that cannot be reached", 0xFFFFFFFF, "127.0.0.5", e::network_unreachable, nullptr, 1, 0, 0, 1, false},
        {"a route that fails once", 0xFFFFFFFF, nullptr, {}, "127.0.0.6", 1, 0, 1, 1, true},
        {"a broadcast into a blackhole", 0xFFFFFFFF, "255.255.255.255", blackhole, nullptr, 0, 0, 1, 1, false},
        {"a route that fails once beside a blackhole", 0xFFFFFFFF, "255.255.255.255", blackhole, "127.0.0.5", 0, 0, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        socket.failAt.clear();
        if (c.failing)
            socket.failAt[c.failing].push_back(c.error);
        if (c.failingOnce)
            socket.failAt[c.failingOnce].push_back(e::no_buffer_space);
        const bytes sent = hello(1, 2), next = hello(1, 3);
        nettest::captureOutput();
        socket.onSendTo(sent, c.address);
        // The next write sends what is left of it first.
        socket.failAt.clear();
        socket.onSendTo(next, 0x0A090007);
        const std::string trace = testing::internal::GetCapturedStdout();
        EXPECT_EQ(trace.find("Restarting UDP socket") != std::string::npos, c.restarts) << trace;
        auto count = [&](Listener& at, int expected) {
            int n = 0;
            for (const bytes& d : at.take(expected ? 1000 : 100))
                n += d == sent;
            return n;
        };
        EXPECT_EQ(count(limited, c.limited), c.limited);
        EXPECT_EQ(count(route, c.route), c.route);
        EXPECT_EQ(count(second, c.second), c.second);
        std::vector<bytes> atUnicast = unicast.take(1000);
        ASSERT_FALSE(atUnicast.empty());
        EXPECT_EQ(atUnicast.back(), next);
        EXPECT_EQ(static_cast<int>(atUnicast.size()) - 1, c.unicast);
        EXPECT_EQ(socket.getQueuedDatagrams(), 0u);
    }
}

// A destination that keeps failing is named once per period, with the count of the failures
// in between, each time on a line of its own.
TEST_F(UdpTest, ADestinationThatKeepsFailingIsNamedOncePerPeriod)
{
    nettest::ManualTime time;
    startSocket();
    const boost::system::error_code blackhole(EINVAL, boost::system::system_category());
    socket.failAt["255.255.255.255"].assign(101, blackhole);
    nettest::captureOutput();
    for (int i = 0; i < 100; ++i)
        socket.onSend(hello(1, 2));
    time.advance(UdpSocket::SEND_TRACE_PERIOD_MS);
    socket.onSend(hello(1, 2));
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace, "send_to: Invalid argument: 255.255.255.255, datagram dropped\n"
                     "send_to: Invalid argument: 255.255.255.255, datagram dropped (99 more since the last line)\n");
}

class RedirectionTest : public UdpTest {
protected:
    RedirectionTest() { socket.addStaticRoute(STRING("127.0.0.5")); }
    ZynbusAddressImpl host{0x0102};
    BLOCK serial{std::vector<unsigned char>(16, 7)};
    UnicastRedirection redirection{socket, serial, host, record};
};

TEST_F(RedirectionTest, DefaultDestinationIsTheSubnetBroadcast)
{
    startSocket();
    redirection.sendMsgBuffer(hello(1, 2), 0);
    EXPECT_EQ(subnet.take(1000).size(), 1u);
    EXPECT_EQ(route.take(1000).size(), 1u);
    redirection.sendMsgBuffer(hello(1, 2), 0x0A090007);
    EXPECT_EQ(unicast.take(1000).size(), 1u);
    EXPECT_TRUE(route.take().empty());
    redirection.sendUdp(hello(1, 2), 0);
    EXPECT_EQ(limited.take(1000).size(), 1u) << "0 is not replaced by sendUdp";
    EXPECT_EQ(route.take(1000).size(), 1u);
}

TEST_F(RedirectionTest, RequestsBuiltHere)
{
    startSocket();
    redirection.sendAddressUsed();
    auto used = limited.take(1000);
    ASSERT_EQ(used.size(), 1u);
    AddressUsed message(used[0]);
    EXPECT_EQ(message.getSourceAddress(), host);
    EXPECT_EQ(message.getDestinationAddress().getNode(), 0xFFFF);
    EXPECT_EQ(route.take(1000).size(), 1u);

    redirection.sendGetAttributes(ZynbusAddressImpl(0x0A0B, 1, 2), 0x0A090007);
    auto request = unicast.take(1000);
    ASSERT_EQ(request.size(), 1u);
    GetAttributes attributes(request[0]);
    ASSERT_EQ(attributes.getEntryCount(), 23);
    for (unsigned short i = 0; i < 23; ++i)
        EXPECT_EQ(attributes.getEntryAt(i)->getID(), i);
}

class StartupTest : public UdpTest {
protected:
    // Moves manual time on and runs what has become due.
    void pass(int ms)
    {
        for (int i = 0; i < ms; i += 10) {
            time.advance(10);
            io.restart();
            io.poll();
        }
    }

    nettest::ManualTime time;
    ZynbusAddressImpl host{0x0102};
    BLOCK serial{std::vector<unsigned char>(16, 7)};
    StartupSequence sequence{io, socket, host, record, serial};
};

TEST_F(StartupTest, FourAnnouncementsTwoDatagramsEach)
{
    startSocket();
    socket.addStaticRoute(STRING("127.0.0.5"));
    sequence.run();
    sequence.run();
    pass(1990);
    EXPECT_TRUE(limited.take().empty());
    std::vector<bytes> toLimited, toSubnet;
    for (int announcement = 1; announcement <= 4; ++announcement) {
        SCOPED_TRACE(announcement);
        // Each announcement's 100 ms pause moves manual time too.
        if (announcement > 1) {
            pass(1890);
            EXPECT_TRUE(limited.take().empty());
        }
        pass(10);
        auto l = limited.take(1000);
        auto s = subnet.take(1000);
        EXPECT_EQ(l.size(), 1u);
        EXPECT_EQ(s.size(), 1u);
        EXPECT_EQ(route.take(1000).size(), 2u);
        EXPECT_EQ(sequence.getAnnouncementsSent(), static_cast<unsigned int>(announcement));
        toLimited.insert(toLimited.end(), l.begin(), l.end());
        toSubnet.insert(toSubnet.end(), s.begin(), s.end());
    }
    pass(6000);
    EXPECT_TRUE(limited.take().empty());
    EXPECT_FALSE(sequence.isRunning());
    EXPECT_FALSE(sequence.isTimerArmed());
    ASSERT_EQ(toLimited.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(toLimited[i], toSubnet[i]) << "each announcement goes out twice";
        DiscoInfo disco(toLimited[i]);
        EXPECT_TRUE(disco.getHeader().isInformationMessage());
        EXPECT_EQ(disco.getDestinationAddress().getNode(), 0xFFFF);
        EXPECT_EQ(disco.getKeepAlivePeriod(), 10000);
        EXPECT_EQ(disco.getSerialNumber(), serial);
        EXPECT_EQ(disco.getNodeAddress(), 0x0102);
    }
}

TEST_F(StartupTest, StopEndsAndRunStartsAfresh)
{
    startSocket();
    sequence.stop();
    sequence.run();
    pass(4000);
    EXPECT_EQ(limited.take(1000).size(), 2u);
    sequence.stop();
    pass(6000);
    EXPECT_TRUE(limited.take().empty());
    sequence.run();
    pass(12000);
    EXPECT_EQ(limited.take(1000).size(), 4u);
}

TEST_F(StartupTest, StoppedSocketKeepsTheAnnouncements)
{
    sequence.run();
    pass(2000);
    EXPECT_TRUE(limited.take().empty());
    EXPECT_EQ(socket.getQueuedDatagrams(), 2u);
}

} // namespace
