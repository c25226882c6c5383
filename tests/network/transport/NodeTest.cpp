// A peer node on its own, off any node table: what its timers leave behind.
#include "network/transport/Node.h"
#include "network/transport/UdpSocket.h"
#include "network/transport/UnicastRedirection.h"
#include "tests/network/transport/NetTest.h"
#include "tests/network/transport/PeerFixture.h"

#include <boost/asio/read.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace zynbuslibrary;
using boost::asio::ip::tcp;

namespace {

const unsigned char MAC[6] = { 0, 1, 2, 3, 4, 5 };

// A node whose next stop of the keep-alives does nothing: the keep-alive timer then runs on
// a node whose peer's period is no longer known, the state the timer's guard is for.
class NodeMissingAStop : public Node {
public:
    using Node::Node;
    bool skipNextStop = false;
    void stopKeepAlives() override
    {
        if (skipNextStop) {
            skipNextStop = false;
            return;
        }
        Node::stopKeepAlives();
    }
};

// The keep-alive timer's expiry on a node whose peer's period is no longer known stops the
// keep-alives as a whole, not only the timer: the peer's next DiscoInfo starts them again.
TEST(NodeTest, AKeepAliveDueWithThePeriodUnknownStopsTheKeepAlivesForTheNextStart)
{
    nettest::ManualTime time;
    io_service io;
    UdpSocket udp(io);
    const NetworkInfo record(false, nettest::HOST, nettest::MASK, 0);
    const BLOCK serial(std::vector<unsigned char>(16, 7));
    const ZynbusAddressImpl host(0x0102);
    UnicastRedirection redirection(udp, serial, host, record);
    NodeMissingAStop node(io, redirection, host, record, serial);
    const DiscoInfo disco(ZynbusAddressImpl(3), host, BLOCK(), NetworkInfo(false, MAC, 0x0A09000A, nettest::MASK, 0), 2000);

    node.initialize(disco, 0x1111);
    node.startKeepAlives();
    ASSERT_TRUE(node.keepAlivesStarted());
    node.skipNextStop = true;
    node.uninitialize();
    ASSERT_TRUE(node.keepAlivesStarted()) << "the stop was to be missed";

    time.advance(2000);
    EXPECT_TRUE(nettest::runUntil(io, [&] { return !node.keepAlivesStarted(); }))
        << "the guard left the keep-alives started: no DiscoInfo would start them again";

    node.initialize(disco, 0x1111);
    node.startKeepAlives();
    EXPECT_TRUE(node.keepAlivesStarted());
    node.stop(false);
}

// Counts the node's timer expiries: the test moves on once the one it waits for has come.
class CountingNode : public Node {
public:
    using Node::Node;
    int expiries = 0;
    void onTimeout(const Timer& timer) override
    {
        ++expiries;
        Node::onTimeout(timer);
    }
};

// The next whole message on a connection the test holds, the node's service run meanwhile.
bytes nextMessage(io_service& io, tcp::socket& socket)
{
    auto whole = [&] {
        unsigned char head[6];
        const ssize_t n = ::recv(socket.native_handle(), head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        return n == 6 && socket.available() >= MessageHeader::getMessageLength(bytes(head, head + 6));
    };
    if (!nettest::runUntil(io, whole))
        return bytes();
    return peertest::readMessage(socket);
}

// Keep-alives fall due while the node has no connection: none waits for the next connection,
// which opens with the handshake, as the first one did.
TEST(NodeTest, KeepAlivesDueWithoutAConnectionAreNotKeptForTheNextOne)
{
    nettest::ManualTime time;
    io_service io;
    UdpSocket udp(io);
    const NetworkInfo record(false, nettest::HOST, nettest::MASK, 0);
    const BLOCK serial(std::vector<unsigned char>(16, 7));
    const ZynbusAddressImpl host(0x0102);
    UnicastRedirection redirection(udp, serial, host, record);
    CountingNode node(io, redirection, host, record, serial);
    const DiscoInfo disco(ZynbusAddressImpl(3), host, BLOCK(), NetworkInfo(false, MAC, 0x0A09000A, nettest::MASK, 0), 1000);
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("10.9.0.10"), 3804));
    node.initialize(disco, 0x1111);

    auto connectAndGreet = [&](tcp::socket& peer) {
        node.startSocket();
        acceptor.accept(peer);
        ASSERT_TRUE(nettest::runUntil(io, [&] { return node.isConnected(); }));
        const bytes first = nextMessage(io, peer);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(MessageHeader(first).getMessageId(), MSG_DISCO_INFO);
        const bytes second = nextMessage(io, peer);
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(MessageHeader(second).getMessageId(), MSG_HELLO) << "a keep-alive kept from before the connection";
    };

    {
        tcp::socket first(io);
        connectAndGreet(first);
        ASSERT_TRUE(node.keepAlivesStarted());
    }
    ASSERT_TRUE(nettest::runUntil(io, [&] { return !node.isConnected(); }));
    for (int i = 0; i < 5; ++i) {
        const int before = node.expiries;
        time.advance(1000);
        ASSERT_TRUE(nettest::runUntil(io, [&] { return node.expiries > before; }));
    }
    EXPECT_EQ(node.getSocket()->getQueuedWrites(), 0u);

    tcp::socket second(io);
    connectAndGreet(second);
    node.stop(false);
}

} // namespace
