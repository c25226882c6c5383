// The control-network stack of a running `model`, booted in a temporary root on its
// simulators. The test and the program share a network namespace of their own, where a
// peer reaches the unit on port 3804 as one on the network does.
#include "network/messages/DiscoveryMessages.h"
#include "tests/support/ModelProcess.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <csignal>
#include <future>

using namespace zynbuslibrary;
using boost::asio::ip::tcp;
using boost::asio::ip::udp;
using testsupport::ModelProcess;

namespace {

const unsigned char MAC[6] = {0, 1, 2, 3, 4, 5};
constexpr unsigned short PEER = 3;

bytes encodedOf(const ZynbusMessage& message)
{
    bytes out;
    message.encode(out);
    return out;
}

bytes receiveMessage(tcp::socket& socket)
{
    bytes message(6);
    boost::asio::read(socket, boost::asio::buffer(message));
    message.resize(MessageHeader::getMessageLength(message));
    boost::asio::read(socket, boost::asio::buffer(message.data() + 6, message.size() - 6));
    return message;
}

// Runs a blocking exchange with a time limit.
template <class F>
bool within(std::chrono::seconds limit, F f)
{
    auto done = std::async(std::launch::async, f);
    return done.wait_for(limit) == std::future_status::ready;
}

TEST(ModelNetworkTest, APeerOpensASessionAndDiscoveryIsAnswered)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    // The stack starts at the Ethernet manager's first check of the adapter, 10 s after boot,
    // with the adapter's address and the node's serial number.
    ASSERT_TRUE(unit.waitForAll({"Running Model", "Ethernet interface has changed", "DHCP Enabled already",
                                 "Starting Zynbus", "Control network on 127.0.0.1 port 3804"}))
        << unit.output();

    boost::asio::io_context io;
    const auto loopback = boost::asio::ip::make_address("127.0.0.1");
    const unsigned int peerIp = boost::asio::ip::make_address_v4("127.0.0.5").to_uint();
    const NetworkInfo peerRecord(false, MAC, peerIp, 0xFF000000, 0);

    // Discovery by UDP: a query addressed to every node is answered at the peer's address.
    udp::socket udpPeer(io, udp::v4());
    udpPeer.set_option(boost::asio::socket_base::reuse_address(true));
    udpPeer.bind(udp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 3804));
    udpPeer.send_to(boost::asio::buffer(encodedOf(
                        DiscoInfo(ZynbusAddressImpl(PEER), ZynbusAddressImpl(0xFFFF), BLOCK(), peerRecord, 10000))),
                    udp::endpoint(loopback, 3804));
    bytes reply(2048);
    std::size_t got = 0;
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { got = udpPeer.receive(boost::asio::buffer(reply)); }));
    reply.resize(got);
    const DiscoInfo answer(reply);
    EXPECT_TRUE(answer.getHeader().isInformationMessage());
    EXPECT_EQ(answer.getDestinationAddress().getNode(), PEER);
    const unsigned short unitNode = answer.getNodeAddress();
    EXPECT_NE(unitNode, 0);

    // A session over TCP: DiscoInfo and Hello in, Hello and DiscoInfo replies out.
    tcp::socket session(io);
    session.open(tcp::v4());
    session.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
    session.connect(tcp::endpoint(loopback, 3804));
    boost::asio::write(session, boost::asio::buffer(encodedOf(DiscoInfo(
                                    ZynbusAddressImpl(PEER), ZynbusAddressImpl(unitNode), BLOCK(), peerRecord, 10000))));
    boost::asio::write(session, boost::asio::buffer(encodedOf(
                                    Hello(ZynbusAddressImpl(PEER), ZynbusAddressImpl(unitNode), 0x4321, 0x012F))));
    bytes helloBytes, discoBytes;
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
        helloBytes = receiveMessage(session);
        discoBytes = receiveMessage(session);
    }));
    const Hello hello(helloBytes);
    EXPECT_TRUE(hello.getHeader().isInformationMessage());
    EXPECT_TRUE(hello.getHeader().hasSessionNumber());
    EXPECT_EQ(hello.getHeader().getSessionNumber(), 0x4321);
    EXPECT_EQ(hello.getSourceAddress().getNode(), unitNode);
    const DiscoInfo disco(discoBytes);
    EXPECT_EQ(disco.getNodeAddress(), unitNode);
    EXPECT_EQ(disco.getNetworkInfo().getIpAddress(), 0x7F000001u);

    unit.signal(SIGTERM);
    unit.waitForExit();
}

// From the boot's check of port 3804 on, the unit holds the port: a program that tries to take
// it before the stack starts (ten seconds later), TCP or UDP, with address reuse or without,
// on every address or the unit's, is refused; the stack then starts with both its sockets
// and answers discovery.
TEST(ModelNetworkTest, NoProgramTakesThePortBetweenTheBootsCheckAndTheStack)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    ASSERT_FALSE(unit.saw("Starting Zynbus")) << "the check comes before the stack starts";
    boost::asio::io_context io;
    for (const char* address : {"0.0.0.0", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        for (bool reuse : {false, true}) {
            boost::system::error_code error;
            udp::socket datagrams(io, udp::v4());
            datagrams.set_option(boost::asio::socket_base::reuse_address(reuse));
            datagrams.bind(udp::endpoint(boost::asio::ip::make_address(address), 3804), error);
            EXPECT_EQ(error, boost::asio::error::address_in_use) << "UDP, reuse " << reuse;
            tcp::acceptor listener(io, tcp::v4());
            listener.set_option(boost::asio::socket_base::reuse_address(reuse));
            listener.bind(tcp::endpoint(boost::asio::ip::make_address(address), 3804), error);
            if (!error)
                listener.listen(16, error);
            EXPECT_EQ(error, boost::asio::error::address_in_use) << "TCP, reuse " << reuse;
        }
    }
    ASSERT_TRUE(unit.waitFor("Control network on 127.0.0.1 port 3804")) << unit.output();
    udp::socket udpPeer(io, udp::v4());
    udpPeer.set_option(boost::asio::socket_base::reuse_address(true));
    udpPeer.bind(udp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 3804));
    const NetworkInfo peerRecord(false, MAC, boost::asio::ip::make_address_v4("127.0.0.5").to_uint(), 0xFF000000, 0);
    udpPeer.send_to(boost::asio::buffer(encodedOf(
                        DiscoInfo(ZynbusAddressImpl(PEER), ZynbusAddressImpl(0xFFFF), BLOCK(), peerRecord, 10000))),
                    udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 3804));
    pollfd answer{udpPeer.native_handle(), POLLIN, 0};
    EXPECT_EQ(::poll(&answer, 1, 30000), 1) << unit.output();
    unit.signal(SIGTERM);
    unit.waitForExit();
}

// What a peer that connects to 3804 while the boot holds the port meets, within `limit`:
// "refused", "reset" or "closed" when the unit turned it away, "connected" when the
// connection stays open, "no answer" when the connect itself did not complete.
std::string whatAConnectMeets(const char* from, std::chrono::milliseconds limit)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in unit{};
    unit.sin_family = AF_INET;
    unit.sin_port = htons(3804);
    ::inet_pton(AF_INET, "127.0.0.1", &unit.sin_addr);
    std::string met = "no answer";
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        (::connect(fd, reinterpret_cast<sockaddr*>(&unit), sizeof unit) == 0 || errno == EINPROGRESS)) {
        pollfd connecting{fd, POLLOUT, 0};
        if (::poll(&connecting, 1, static_cast<int>(limit.count())) == 1) {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error == ECONNREFUSED) {
                met = "refused";
            } else if (error == ECONNRESET) {
                met = "reset";
            } else if (error == 0) {
                met = "connected";
                pollfd open{fd, POLLIN, 0};
                if (::poll(&open, 1, static_cast<int>(limit.count())) == 1) {
                    char byte;
                    const ssize_t got = ::recv(fd, &byte, 1, 0);
                    met = got == 0 ? "closed" : got < 0 && errno == ECONNRESET ? "reset" : "data";
                }
            } else {
                met = std::strerror(error);
            }
        }
    }
    ::close(fd);
    return met;
}

// Peers that connect while the boot holds port 3804, more of them than a short backlog
// takes, are each turned away at once (the connect refused, or the connection reset), never
// left waiting for the stack nor unable to connect; once the stack runs a peer is served.
TEST(ModelNetworkTest, PeersConnectingWhileTheBootHoldsThePortAreTurnedAwayAtOnce)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    for (int i = 0; i < 6; ++i) {
        // Two seconds a step: the hold lasts ten, the stack's start waits for all of it.
        const std::string met = whatAConnectMeets("127.0.0.5", std::chrono::seconds(2));
        EXPECT_TRUE(met == "refused" || met == "reset") << "connect " << i << ": " << met;
    }
    ASSERT_FALSE(unit.saw("Starting Zynbus")) << "the connects came while the port was held\n" << unit.output();

    ASSERT_TRUE(unit.waitFor("Control network on 127.0.0.1 port 3804")) << unit.output();
    boost::asio::io_context io;
    tcp::socket session(io);
    session.open(tcp::v4());
    session.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
    session.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 3804));
    const NetworkInfo peerRecord(false, MAC, boost::asio::ip::make_address_v4("127.0.0.5").to_uint(), 0xFF000000, 0);
    boost::asio::write(session, boost::asio::buffer(encodedOf(DiscoInfo(ZynbusAddressImpl(PEER), ZynbusAddressImpl(0),
                                                                         BLOCK(), peerRecord, 10000))));
    boost::asio::write(session, boost::asio::buffer(encodedOf(
                                    Hello(ZynbusAddressImpl(PEER), ZynbusAddressImpl(0), 0x4321, 0x012F))));
    bytes reply;
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] { reply = receiveMessage(session); })) << unit.output();
    unit.signal(SIGTERM);
    unit.waitForExit();
}

} // namespace
