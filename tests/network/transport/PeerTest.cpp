#include "network/messages/EventLogMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/ValueMessages.h"
#include "network/transport/Bounds.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/transport/PeerFixture.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <future>
#include <mutex>

using namespace zynbuslibrary;
using boost::asio::ip::tcp;
using nettest::encodedOf;
using nettest::eventually;
using nettest::Listener;

namespace {

using namespace peertest;

TEST_F(PeerTest, HelloIsAnsweredWithHelloAndDiscoInfo)
{
    start();
    Peer peer(io, 3, "10.9.0.10");
    peer.handshake(0x1234);

    const Hello hello(peer.receive());
    EXPECT_TRUE(hello.getHeader().isInformationMessage());
    EXPECT_TRUE(hello.getHeader().hasSessionNumber());
    EXPECT_EQ(hello.getHeader().getSessionNumber(), 0x1234) << "the peer's own number on what it receives";
    EXPECT_EQ(hello.getFlags() & 0x0124, 0x0124);
    EXPECT_EQ(hello.getSourceAddress().getNode(), UNIT);
    EXPECT_EQ(hello.getDestinationAddress().getNode(), 3);
    const unsigned short hostSession = hello.getSessionNumber();
    EXPECT_EQ(hostSession, onNetworkThread([&] { return impl->getNodes().getHostSessionNumber(); }));

    const DiscoInfo disco(peer.receive());
    EXPECT_TRUE(disco.getHeader().isInformationMessage());
    EXPECT_EQ(disco.getNodeAddress(), UNIT);
    EXPECT_EQ(disco.getKeepAlivePeriod(), 10000);
    ASSERT_TRUE(eventually([&] { return recorder.count("connected 3") == 1; }));

    // In the session: the right number is handed on, a wrong one earns a Goodbye.
    AddressUsed inSession(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT));
    inSession.setSessionNumber(hostSession);
    inSession.setFlags(FLAG_SESSION);
    peer.send(inSession);
    ASSERT_TRUE(eventually([&] { return recorder.count("address used 3") == 1; }));
    AddressUsed wrong(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT));
    wrong.setSessionNumber(static_cast<unsigned short>(hostSession + 1));
    wrong.setFlags(FLAG_SESSION);
    peer.send(wrong);
    const Goodbye goodbye(peer.receive());
    EXPECT_EQ(goodbye.getNodeAddress(), UNIT);
    EXPECT_EQ(recorder.count("address used 3"), 1);
}

TEST_F(PeerTest, APeerThatConnectsAnewGetsANewSession)
{
    start();
    {
        Peer first(io, 3, "10.9.0.10");
        first.handshake(0x1234);
        EXPECT_TRUE(Hello(first.receive()).getHeader().isInformationMessage());
        ASSERT_TRUE(eventually([&] { return recorder.count("connected 3") == 1; }));
    }
    // Gone without a Goodbye, and back at once: its Hello is answered on the new connection.
    ASSERT_TRUE(eventually([&] { return recorder.count("disconnected 3") > 0; }));
    Peer again(io, 3, "10.9.0.10");
    const timeval limit {10, 0};
    ::setsockopt(again.socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    again.handshake(0x5678);
    bytes reply;
    do
        reply = again.receive();
    while (MessageHeader(reply).getMessageId() != MSG_HELLO);
    const Hello hello(reply);
    EXPECT_TRUE(hello.getHeader().isInformationMessage());
    EXPECT_EQ(hello.getHeader().getSessionNumber(), 0x5678);
}

TEST_F(PeerTest, KeepAliveAndSilence)
{
    nettest::ManualTime time;
    start();
    Peer peer(io, 3, "10.9.0.10");
    ASSERT_TRUE(openSession(peer));
    auto state = [&] {
        return onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(3))->getState(); });
    };
    EXPECT_EQ(state(), NodeSessionStateStarted::instance());

    time.advance(10000);
    const DiscoInfo keepAlive(peer.receive());
    EXPECT_TRUE(keepAlive.getHeader().hasSessionNumber());

    nettest::captureOutput();
    time.advance(15000);
    const bool closed = eventually([&] { return state() == NodeSessionStateClosed::instance(); });
    const std::string trace = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(closed);
    EXPECT_NE(trace.find("Node 3 failed Keep Alive !\n"), std::string::npos);
}

// A session stands (its messages go before newcomers') once its handshake is seconds behind
// it and the unit has answered it since: its age alone, or the keep-alives it is sent, are
// not enough. A new session on the connection stands anew.
TEST_F(PeerTest, ASessionStandsOnceSecondsOldAndAnsweredSinceItsHandshake)
{
    nettest::ManualTime time;
    start();
    Peer peer(io, 3, "10.9.0.10");
    ASSERT_TRUE(openSession(peer));
    auto standing = [&] {
        return onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(3))->standing(); });
    };
    auto answer = [&] {
        peer.send(GetNetworkInfo(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), BLOCK()));
        return MessageHeader(peer.receive()).getMessageId() == MSG_GET_NETWORK_INFO;
    };

    ASSERT_TRUE(answer());
    EXPECT_FALSE(standing()) << "answered, but its handshake is not seconds behind";
    time.advance(Node::STANDING_AFTER_MS);
    EXPECT_TRUE(standing());

    peer.send(Hello(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), 0x5678, 0x012F));
    ASSERT_TRUE(eventually([&] {
        return onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(3))->getPeerSessionNumber(); })
            == 0x5678;
    }));
    time.advance(Node::KEEP_ALIVE_PERIOD);
    ASSERT_EQ(MessageHeader(peer.receive()).getMessageId(), MSG_DISCO_INFO) << "the keep-alive";
    EXPECT_FALSE(standing()) << "seconds old, but nothing of the new session was answered";
    ASSERT_TRUE(answer());
    EXPECT_TRUE(standing());
}

// DiscoInfos that arrive on a connection the test holds within the time, the messages
// between them passed by.
int discoInfosWithin(tcp::socket& socket, int ms)
{
    int count = 0;
    bytes pending;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{socket.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1)
            break;
        unsigned char buffer[65536];
        const ssize_t n = ::recv(socket.native_handle(), buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        pending.insert(pending.end(), buffer, buffer + n);
        while (pending.size() >= 6 && pending.size() >= MessageHeader::getMessageLength(pending)) {
            const std::size_t length = MessageHeader::getMessageLength(pending);
            count += MessageHeader(pending).getMessageId() == MSG_DISCO_INFO;
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
        }
    }
    return count;
}

// A connection whose first message carries a known peer's node number (no DiscoInfo) takes
// that node: the peer's period is no longer known, so the connection is sent no keep-alive
// until its peer identifies itself, and then one per period it announced, never a stream of
// them.
TEST_F(PeerTest, ATakenNodeSendsNoKeepAliveUntilItsPeerIdentifiesItself)
{
    nettest::ManualTime time;
    start();
    Peer peer(io, 3, "10.9.0.10");
    ASSERT_TRUE(openSession(peer));
    time.advance(10000);
    EXPECT_EQ(discoInfosWithin(peer.socket, 500), 1) << "the peer's keep-alive";

    Peer taker(io, 3, "10.9.0.11");
    taker.send(AddressUsed(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT)));
    // Taken: the node no longer goes by the peer's number.
    ASSERT_TRUE(eventually([&] {
        return onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(3)) == nullptr; });
    }));
    int before = 0;
    for (int i = 0; i < 4; ++i) {
        time.advance(5000);
        before += discoInfosWithin(taker.socket, 200);
    }
    EXPECT_EQ(before, 0) << "keep-alives before the peer said its period";

    // Identified, with a period of 2 s: one keep-alive per period.
    taker.send(DiscoInfo(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), BLOCK(),
                         NetworkInfo(false, MAC, taker.ip(), nettest::MASK, 0), 2000));
    ASSERT_TRUE(eventually([&] {
        return onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(3)) != nullptr; });
    }));
    int after = 0;
    for (int i = 0; i < 5; ++i) {
        time.advance(2000);
        after += discoInfosWithin(taker.socket, 200);
    }
    EXPECT_GE(after, 4);
    EXPECT_LE(after, 5);
}

TEST_F(PeerTest, UdpGoodbyeOnlyForItself)
{
    start();
    Peer peer(io, 3, "10.9.0.10");
    peer.handshake(0x1234);
    peer.receive();
    peer.receive();
    // Another peer's number, or the right one from another address: the session stays.
    Listener elsewhere("10.9.0.11");
    elsewhere.sendTo(encodedOf(Goodbye(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), 3)), nettest::HOST_IP);
    Listener udp("10.9.0.10");
    udp.sendTo(encodedOf(Goodbye(ZynbusAddressImpl(4), ZynbusAddressImpl(UNIT), 3)), nettest::HOST_IP);
    udp.sendTo(encodedOf(AddressUsed(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT))), nettest::HOST_IP);
    ASSERT_TRUE(eventually([&] { return recorder.count("address used 3") == 1; }));
    EXPECT_EQ(nodeCount(), 1u);
    EXPECT_EQ(recorder.count("removing 3"), 0);
    udp.sendTo(encodedOf(Goodbye(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), 3)), nettest::HOST_IP);
    ASSERT_TRUE(eventually([&] { return nodeCount() == 0; }));
    ASSERT_TRUE(eventually([&] { return recorder.count("removing 3") == 1; }));
    EXPECT_EQ(recorder.count("disconnected 3"), 2) << "consumer and provider";
}

TEST_F(PeerTest, SinksHearEachMessageInOrder)
{
    start();
    Listener udp("10.9.0.10");
    udp.sendTo(encodedOf(RequestEventLog(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT))), nettest::HOST_IP);
    udp.sendTo(encodedOf(GetVDList(ZynbusAddressImpl(4), ZynbusAddressImpl(UNIT), STRING())), nettest::HOST_IP);
    ASSERT_TRUE(eventually([&] { return recorder.log().size() == 5; }));
    EXPECT_EQ(recorder.log(), (std::vector<std::string>{"event log from 3", "data", "vd list from 4", "data",
                                                        "vd list from 4"}));
}

TEST_F(PeerTest, ValueRoutes)
{
    start();
    Peer peer(io, 3, "10.9.0.10");
    DiscoInfo disco(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), BLOCK(), NetworkInfo(false, MAC, peer.ip(), nettest::MASK, 0),
                    10000);
    peer.send(disco);
    ASSERT_TRUE(eventually([&] { return recorder.count("connected 3") == 1; }));
    const ZynbusAddressImpl host(UNIT, 1, 2), target(3, 1, 5);

    // No session yet: by TCP without a session number, guaranteed.
    onNetworkThread([&] {
        impl->getNodes().getNode(target)->setSVValue(host, target, 9, DT_BYTE, 300);
        return 0;
    });
    const MultiSVSetInformation set(peer.receive());
    EXPECT_EQ(set.getFlags() & (FLAG_GUARANTEED | FLAG_SESSION), FLAG_GUARANTEED);
    ASSERT_EQ(set.getEntryCount(), 1);
    EXPECT_EQ(set.getEntryAt(0)->getDataType(), DT_BYTE);
    EXPECT_EQ(static_cast<const SVInfo<char>*>(set.getEntryAt(0))->getValue(), 44);

    // Sensor values go by UDP to the peer's address, never guaranteed.
    Listener udp("10.9.0.10");
    onNetworkThread([&] {
        impl->getNodes().getNode(target)->setSensorSVValue(host, target, 9, DT_FLOAT32, 0.5);
        return 0;
    });
    auto datagrams = udp.take(5000);
    ASSERT_EQ(datagrams.size(), 1u);
    const MultiSVSetInformation sensor(datagrams[0]);
    EXPECT_EQ(sensor.getFlags() & (FLAG_GUARANTEED | FLAG_SESSION), 0);

    // Paired lists stop at the shorter one.
    onNetworkThread([&] {
        impl->getNodes().getNode(target)->provideSVValuesString(host, target, {3, 7, 8},
                                                                {STRING("a"), STRING("b")});
        return 0;
    });
    const MultiSVGetValueStringInformation texts(peer.receive());
    ASSERT_EQ(texts.getEntryCount(), 2);
    EXPECT_EQ(texts.getEntryAt(1)->getID(), 7);
    EXPECT_EQ(std::string(texts.getEntryAt(1)->getValue().c_str()), "b");
}

TEST_F(PeerTest, SixtyFourPeersComeAndGo)
{
    start();
    std::vector<std::unique_ptr<Peer>> peers;
    for (unsigned short i = 0; i < 64; ++i)
        peers.push_back(std::make_unique<Peer>(io, static_cast<unsigned short>(100 + i),
                                               "10.9.0." + std::to_string(100 + i)));
    for (auto& p : peers)
        p->handshake(static_cast<unsigned short>(p->node * 3));
    for (auto& p : peers) {
        EXPECT_EQ(Hello(p->receive()).getDestinationAddress().getNode(), p->node);
        DiscoInfo(p->receive());
        AddressUsed talk(ZynbusAddressImpl(p->node), ZynbusAddressImpl(UNIT));
        p->send(talk);
    }
    ASSERT_TRUE(eventually([&] { return recorder.count("data") == 64; })) << recorder.count("data");
    for (auto& p : peers) {
        Listener udp(p->address.c_str());
        udp.sendTo(encodedOf(Goodbye(ZynbusAddressImpl(p->node), ZynbusAddressImpl(UNIT), p->node)),
                   nettest::HOST_IP);
        p->socket.close();
    }
    ASSERT_TRUE(eventually([&] { return nodeCount() == 0; })) << [&] {
        std::vector<unsigned short> left;
        onNetworkThread([&] {
            impl->getNodes().getNodes(left);
            return 0;
        });
        std::string text = "accepted " + std::to_string(onNetworkThread([&] { return impl->getNodes().getAcceptedCount(); })) + " nodes";
        for (unsigned short n : left)
            text += " " + std::to_string(n);
        return text;
    }();
    EXPECT_EQ(recorder.count("removing 100"), 1);
}

// Whether the library closes the connection within 10 s; what it sends before is skipped.
bool closedByLibrary(tcp::socket& socket)
{
    pollfd p{socket.native_handle(), POLLIN, 0};
    unsigned char buffer[4096];
    while (::poll(&p, 1, 10000) > 0) {
        const ssize_t n = ::recv(socket.native_handle(), buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

// Both ends open a connection at the same moment: the library has heard of the peer and
// connected to it, and the peer, having heard of the library, connects too and opens its
// session on its own connection before it has looked at the library's. Each end must keep
// the same connection, the one the lower node number opened; otherwise each takes the
// other's and closes its own, and both sessions drop.
TEST_F(PeerTest, BothEndsConnectingAtOnceKeepTheConnectionOfTheLowerNode)
{
    nettest::ManualTime time;
    start();
    for (const unsigned short number : {44, 3}) {
        SCOPED_TRACE(number);
        const std::string address = "10.9.0." + std::to_string(number);
        tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address(address), 3804));
        Listener udp(address.c_str());
        DiscoInfo answer(ZynbusAddressImpl(number), ZynbusAddressImpl(UNIT), BLOCK(),
                         NetworkInfo(false, MAC, boost::asio::ip::make_address_v4(address).to_uint(), nettest::MASK, 0),
                         10000);
        answer.setInformationFlag(true);
        udp.sendTo(encodedOf(answer), nettest::HOST_IP);

        // The library's own connection, and its opening: DiscoInfo, then a Hello query.
        tcp::socket libraryOpened(io);
        acceptor.accept(libraryOpened);
        EXPECT_EQ(DiscoInfo(readMessage(libraryOpened)).getNodeAddress(), UNIT);
        EXPECT_FALSE(Hello(readMessage(libraryOpened)).getHeader().isInformationMessage());

        // The peer's connection, opened the same way.
        Peer peer(io, number, address);
        peer.handshake(0x4444);
        if (number > UNIT) {
            EXPECT_TRUE(closedByLibrary(peer.socket)) << "the library keeps its own connection";
            Hello reply(ZynbusAddressImpl(number), ZynbusAddressImpl(UNIT), 0x4444, 0x012F);
            reply.setInformationFlag(true);
            boost::asio::write(libraryOpened, boost::asio::buffer(encodedOf(reply)));
            ASSERT_TRUE(eventually([&] {
                return onNetworkThread([&] {
                    return impl->getNodes().getNode(ZynbusAddressImpl(number))->getState() ==
                           NodeSessionStateStarted::instance();
                });
            }));
            EXPECT_TRUE(DiscoInfo(readMessage(libraryOpened)).getHeader().isInformationMessage());
            time.advance(10000);
            const DiscoInfo keepAlive(readMessage(libraryOpened));
            EXPECT_EQ(keepAlive.getHeader().getSessionNumber(), 0x4444) << "the session lives on";
        } else {
            EXPECT_TRUE(closedByLibrary(libraryOpened)) << "the library takes the peer's connection";
            const Hello reply(peer.receive());
            EXPECT_TRUE(reply.getHeader().isInformationMessage());
            EXPECT_EQ(reply.getHeader().getSessionNumber(), 0x4444);
        }
        EXPECT_EQ(recorder.count("disconnected " + std::to_string(number)), 0);
        EXPECT_EQ(onNetworkThread([&] { return impl->getNodes().getNodeCount(); }), number > UNIT ? 1u : 2u);
    }
}

// A peer that keeps its session but stops reading: what the library sends it piles up,
// first in the system's buffers, then in the connection's queue. At the queue's bound the
// peer is dropped as when its keep-alive fails.
TEST_F(PeerTest, APeerThatStopsReadingIsDroppedAtTheBoundOfItsQueue)
{
    nettest::ManualTime time;
    start();
    Peer peer(io, 3, "10.9.0.10");
    ASSERT_TRUE(openSession(peer));
    const ZynbusAddressImpl host(UNIT, 1, 2), target(3, 1, 5);
    const std::vector<unsigned char> value(16000, 0x5A);
    nettest::captureOutput();
    bool dropped = false;
    std::size_t most = 0;
    // At most 48 MB, far beyond what the system buffers on the loopback.
    for (int round = 0; round < 3000 && !dropped; ++round) {
        dropped = onNetworkThread([&] {
            Node* node = impl->getNodes().getNode(target);
            node->provideSVValue(host, target, 9, DT_BLOCK, value);
            most = std::max(most, node->getSocket()->getQueuedBytes());
            return node->getState() == NodeSessionStateClosed::instance();
        });
    }
    const std::string trace = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dropped);
    EXPECT_LE(most, bounds::QUEUED_WRITE_BYTES);
    EXPECT_NE(trace.find("Node 3 failed Keep Alive !"), std::string::npos) << trace.substr(0, 2000);
    ASSERT_TRUE(eventually([&] { return recorder.count("disconnected 3") > 0; }));
    EXPECT_TRUE(closedByLibrary(peer.socket));
}

// Peers that come and go leave the table bounded: the oldest departed go first, and a
// connected peer keeps its place.
TEST_F(PeerTest, TheNodeTableKeepsItsBoundWithTheOldestDepartedGoingFirst)
{
    start();
    Peer connected(io, 3, "10.9.0.10");
    connected.handshake(0x1234);
    connected.receive();
    ASSERT_TRUE(eventually([&] { return recorder.count("connected 3") == 1; }));
    // Each query names a new peer that this unit then knows but that never connects.
    Listener udp("10.9.0.20");
    const unsigned short first = 1000;
    const std::size_t peers = bounds::NODES + 40;
    auto known = [&](unsigned short number) {
        return onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(number)) != nullptr; });
    };
    for (std::size_t i = 0; i < peers; ++i) {
        const auto number = static_cast<unsigned short>(first + i);
        udp.sendTo(encodedOf(DiscoInfo(ZynbusAddressImpl(number), ZynbusAddressImpl(UNIT), BLOCK(),
                                       NetworkInfo(false, MAC, nettest::HOST + 19, nettest::MASK, 0), 10000)),
                   nettest::HOST_IP);
        // A few at a time, so that the socket's buffer drops none.
        if (i % 16 == 15) {
            ASSERT_TRUE(eventually([&] { return known(number); })) << number;
        }
    }
    const unsigned short last = static_cast<unsigned short>(first + peers - 1);
    ASSERT_TRUE(eventually([&] { return known(last); }));
    std::vector<unsigned short> numbers;
    onNetworkThread([&] {
        impl->getNodes().getNodes(numbers);
        return 0;
    });
    EXPECT_EQ(numbers.size(), bounds::NODES);
    EXPECT_EQ(numbers.front(), 3) << "the connected peer stays";
    // Room for the 40 beyond the bound and the connected peer: the 41 oldest went.
    EXPECT_EQ(numbers[1], first + 41);
    EXPECT_EQ(numbers.back(), last);
    ASSERT_TRUE(eventually([&] { return recorder.count("removing " + std::to_string(first)) == 1; }));
    EXPECT_EQ(recorder.count("removing " + std::to_string(first + 41)), 0);
}

// Peers that open a session and drop their connection without a goodbye, as many as the
// table holds: their sessions have nothing left to carry, so a newcomer takes the oldest
// one's place at once rather than being refused until their keep-alives run out.
TEST_F(PeerTest, PeersThatDroppedTheirConnectionMakeRoomForANewcomer)
{
    start();
    for (std::size_t i = 0; i < bounds::NODES; ++i) {
        const auto number = static_cast<unsigned short>(1000 + i);
        Peer gone(io, number, "10.9.0." + std::to_string(10 + i % 200));
        ASSERT_TRUE(openSession(gone)) << number;
        gone.socket.close();
        ASSERT_TRUE(eventually([&] {
            return onNetworkThread([&] {
                const Node* node = impl->getNodes().getNode(ZynbusAddressImpl(number));
                return node && !node->isConnected() && !node->getSocket()->isOpen();
            });
        })) << number;
    }
    Peer newcomer(io, 3000, "10.9.0.250");
    newcomer.handshake(0x4321);
    bytes hello;
    try {
        hello = newcomer.receive();
    } catch (const boost::system::system_error&) {
    }
    ASSERT_FALSE(hello.empty()) << "the newcomer's connection was closed";
    EXPECT_EQ(Hello(hello).getDestinationAddress().getNode(), 3000);
    ASSERT_TRUE(eventually([&] { return recorder.count("removing 1000") == 1; }));
    EXPECT_EQ(recorder.count("removing 1001"), 0);
}

// The first part of a message of 512 KiB cut for a peer that takes 32 KiB at a time.
bytes firstPartOfALongMessage(unsigned short from)
{
    class Long : public ZynbusMessage {
    public:
        explicit Long(unsigned short from)
            : ZynbusMessage(MessageHeader(0x0100, ZynbusAddressImpl(from), ZynbusAddressImpl(UNIT)))
        {
            updateMessageLength();
        }
        void encodePayload(bytes& out) const override { out.resize(out.size() + 512 * 1024, 7); }
        void decodePayload(const bytes&) override {}
        unsigned int calculatePayloadLength() const override { return 512 * 1024; }
    };
    struct FirstPart : MultiPartNode {
        unsigned int getMaxMessageSize() const override { return 32768; }
        void writePart(const bytes& part) override
        {
            if (first.empty())
                first = part;
        }
        void onReassembledMessage(const bytes&) override {}
        bytes first;
    } node;
    MultiPartMessageHandler().sendMessage(&node, Long(from));
    return node.first;
}

// What a peer had begun of long messages goes when its connection or session ends, and, of
// a peer that stays but never finishes, once the parts are stale.
TEST_F(PeerTest, UnfinishedLongMessagesAreReleased)
{
    nettest::ManualTime time;
    start();
    auto held = [&](unsigned short number) {
        return onNetworkThread([&] {
            Node* node = impl->getNodes().getNode(ZynbusAddressImpl(number));
            return node ? node->getMultiPartHandler().getHeldBytes() : 0;
        });
    };
    {
        SCOPED_TRACE("the peer closes its connection");
        Peer peer(io, 3, "10.9.0.10");
        ASSERT_TRUE(openSession(peer));
        boost::asio::write(peer.socket, boost::asio::buffer(firstPartOfALongMessage(3)));
        ASSERT_TRUE(eventually([&] { return held(3) > 0; }));
        peer.socket.close();
        EXPECT_TRUE(eventually([&] { return held(3) == 0; }));
    }
    {
        SCOPED_TRACE("the peer says goodbye");
        Peer peer(io, 4, "10.9.0.11");
        ASSERT_TRUE(openSession(peer));
        boost::asio::write(peer.socket, boost::asio::buffer(firstPartOfALongMessage(4)));
        ASSERT_TRUE(eventually([&] { return held(4) > 0; }));
        peer.send(Goodbye(ZynbusAddressImpl(4), ZynbusAddressImpl(UNIT), 4));
        EXPECT_TRUE(eventually([&] { return held(4) == 0; }));
    }
    {
        SCOPED_TRACE("the peer stays and never finishes");
        // Without a session the node has no keep-alive that would end the connection.
        Peer peer(io, 5, "10.9.0.12");
        boost::asio::write(peer.socket, boost::asio::buffer(firstPartOfALongMessage(5)));
        ASSERT_TRUE(eventually([&] { return held(0) > 0; }));
        time.advance(20000);
        EXPECT_GT(held(0), 0u) << "released while it may still be finished";
        for (int i = 0; i < 3; ++i)
            time.advance(10000);
        EXPECT_TRUE(eventually([&] { return held(0) == 0; }));
        EXPECT_TRUE(onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(0))->getSocket()->isOpen(); }));
    }
}

// Connections that have not sent a whole message in their time are closed, a message begun
// and never finished included, so that silent connections cannot hold every place.
TEST_F(PeerTest, ConnectionsThatSendNoMessageAreClosedInTime)
{
    nettest::ManualTime time;
    start();
    tcp::socket silent(io);
    silent.connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
    tcp::socket halfway(io);
    halfway.connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
    const bytes begun = encodedOf(Hello(ZynbusAddressImpl(4), ZynbusAddressImpl(UNIT), 0x1234, 0x012F));
    boost::asio::write(halfway, boost::asio::buffer(begun.data(), begun.size() - 1));
    auto accepted = [&] { return onNetworkThread([&] { return impl->getNodes().getAcceptedCount(); }); };
    ASSERT_TRUE(eventually([&] { return accepted() == 2; }));

    for (int i = 0; i < 3; ++i)
        time.advance(15000);
    EXPECT_EQ(accepted(), 2u) << "closed before its time";
    nettest::captureOutput();
    time.advance(15000);
    time.advance(15000);
    const bool closed = eventually([&] { return accepted() == 0; });
    const std::string trace = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(closed);
    EXPECT_NE(trace.find("TCP connection closed: no message within 60 s\n"), std::string::npos) << trace;
    EXPECT_TRUE(closedByLibrary(silent));
    EXPECT_TRUE(closedByLibrary(halfway));
}

// A message of a bare header (25 bytes) with an id nobody knows.
bytes bareHeader()
{
    MessageHeader header(0x7777, ZynbusAddressImpl(5), ZynbusAddressImpl(UNIT));
    header.setMessageLength(header.getHeaderLength());
    bytes out;
    header.encode(out);
    return out;
}

// A connection whose peer talks but never identifies itself with a DiscoInfo is closed in
// its time, whatever it sent; an identified peer that keeps its session stays.
TEST_F(PeerTest, ConnectionsWhosePeerNeverIdentifiesItselfAreClosedInTime)
{
    nettest::ManualTime time;
    start();
    Peer identified(io, 3, "10.9.0.10");
    ASSERT_TRUE(openSession(identified));
    // One opens a session with a Hello alone; one sends a message of a bare header.
    Peer helloOnly(io, 4, "10.9.0.11");
    helloOnly.send(Hello(ZynbusAddressImpl(4), ZynbusAddressImpl(UNIT), 0x1234, 0x012F));
    EXPECT_EQ(MessageHeader(helloOnly.receive()).getMessageId(), MSG_HELLO);
    tcp::socket bare(io);
    bare.connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
    const bytes header = bareHeader();
    ASSERT_EQ(header.size(), 25u);
    boost::asio::write(bare, boost::asio::buffer(header));
    ASSERT_TRUE(eventually([&] { return nodeCount() == 3; }));

    const timeval limit{10, 0};
    ::setsockopt(identified.socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The identified peer's sign of life, taken before the time moves on: the answer to the
    // request behind it has come.
    auto keepAlive = [&] {
        identified.send(DiscoInfo(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), BLOCK(),
                                  NetworkInfo(false, MAC, identified.ip(), nettest::MASK, 0), 10000));
        identified.send(GetNetworkInfo(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), BLOCK()));
        while (MessageHeader(identified.receive()).getMessageId() != MSG_GET_NETWORK_INFO) {
        }
    };
    for (int i = 0; i < 3; ++i) {
        keepAlive();
        time.advance(15000);
    }
    EXPECT_EQ(nodeCount(), 3u) << "closed before its time";
    nettest::captureOutput();
    keepAlive();
    time.advance(15000);
    keepAlive();
    time.advance(15000);
    const bool closed = eventually([&] { return nodeCount() == 1; });
    const std::string trace = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(closed);
    EXPECT_NE(trace.find("TCP connection closed: no DiscoInfo within 60 s\n"), std::string::npos) << trace;
    EXPECT_TRUE(closedByLibrary(helloOnly.socket));
    EXPECT_TRUE(closedByLibrary(bare));
    EXPECT_EQ(onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(3))->getState(); }),
              NodeSessionStateStarted::instance());
}

// A connection the unit opened to an announcer whose peer talks but never names its node with
// a DiscoInfo on it is closed in its time, as an accepted one is, and the node the announcement
// alone put in the table goes with it.
TEST_F(PeerTest, AConnectionTheUnitOpenedWhosePeerNeverNamesItselfIsClosedInTime)
{
    nettest::ManualTime time;
    start();
    const char* address = "10.9.0.10";
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address(address), 3804));
    Listener udp(address);
    DiscoInfo announcement(ZynbusAddressImpl(10), ZynbusAddressImpl(UNIT), BLOCK(),
                           NetworkInfo(false, MAC, boost::asio::ip::make_address_v4(address).to_uint(), nettest::MASK, 0),
                           10000);
    announcement.setInformationFlag(true);
    udp.sendTo(encodedOf(announcement), nettest::HOST_IP);
    tcp::socket opened(io);
    acceptor.accept(opened);
    EXPECT_EQ(MessageHeader(readMessage(opened)).getMessageId(), MSG_DISCO_INFO);
    EXPECT_EQ(MessageHeader(readMessage(opened)).getMessageId(), MSG_HELLO);
    Hello reply(ZynbusAddressImpl(10), ZynbusAddressImpl(UNIT), 0x4444, 0x012F);
    reply.setInformationFlag(true);
    boost::asio::write(opened, boost::asio::buffer(encodedOf(reply)));

    // Signs of life by datagram, taken before the time moves on, keep the session from its
    // peer's silence: the connection itself carries nothing more.
    int signs = 0;
    auto signOfLife = [&] {
        udp.sendTo(encodedOf(AddressUsed(ZynbusAddressImpl(10), ZynbusAddressImpl(UNIT))), nettest::HOST_IP);
        ++signs;
        return eventually([&] { return recorder.count("address used 10") == signs; });
    };
    auto known = [&] { return onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(10)) != nullptr; }); };
    for (int elapsed = 0; elapsed < 60000; elapsed += 5000) {
        ASSERT_TRUE(signOfLife());
        ASSERT_TRUE(known()) << "closed before its time, at " << elapsed << " ms";
        time.advance(5000);
    }
    // The check runs every 15 s: it goes within 75 s.
    nettest::captureOutput();
    bool taken = true;
    for (int elapsed = 60000; elapsed < 75000; elapsed += 5000) {
        taken = taken && signOfLife();
        time.advance(5000);
    }
    const bool gone = taken && eventually([&] { return !known(); });
    const std::string trace = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(taken);
    ASSERT_TRUE(gone);
    EXPECT_NE(trace.find("TCP connection closed: no DiscoInfo within 60 s\n"), std::string::npos) << trace;
    EXPECT_TRUE(closedByLibrary(opened));
    EXPECT_EQ(recorder.count("connected 10"), 0);
}

// While every place is taken, the oldest connection whose peer has not identified itself makes
// way for a new one; identified peers keep theirs, and when they hold every place a new
// connection is closed at once.
TEST_F(PeerTest, AtTheBoundOfConnectionsTheOldestUnidentifiedMakesWay)
{
    start();
    std::vector<std::unique_ptr<Peer>> peers;
    auto identify = [&](unsigned short number) {
        peers.push_back(std::make_unique<Peer>(io, number, "10.9.0." + std::to_string(number)));
        return openSession(*peers.back());
    };
    auto open = [&] { return onNetworkThread([&] { return impl->getNodes().openConnections(); }); };
    ASSERT_TRUE(identify(2));
    // The others: a first message of a bare header, or none at all.
    const bytes header = bareHeader();
    std::vector<std::unique_ptr<tcp::socket>> unidentified;
    for (std::size_t i = 1; i < bounds::CONNECTIONS; ++i) {
        unidentified.push_back(std::make_unique<tcp::socket>(io));
        unidentified.back()->connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
        if (i % 2)
            boost::asio::write(*unidentified.back(), boost::asio::buffer(header));
    }
    ASSERT_TRUE(eventually([&] { return open() == bounds::CONNECTIONS; })) << open();

    // New peers take the places of the oldest unidentified, one each.
    for (unsigned short number = 3; number < 6; ++number) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(identify(number));
        EXPECT_TRUE(closedByLibrary(*unidentified[number - 3]));
    }
    EXPECT_EQ(open(), bounds::CONNECTIONS);
    // The identified fill every place.
    unidentified.clear();
    ASSERT_TRUE(eventually([&] { return open() == 4; })) << open();
    for (unsigned short number = 10; peers.size() < bounds::CONNECTIONS; ++number)
        ASSERT_TRUE(identify(number)) << number;
    tcp::socket beyond(io);
    beyond.connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
    EXPECT_TRUE(closedByLibrary(beyond));
    EXPECT_EQ(open(), bounds::CONNECTIONS);
    EXPECT_EQ(recorder.count("disconnected 2"), 0);
}

// The main thread's queue, left waiting until the test runs it. The library stops before the
// queue goes.
class HeldQueue : public Vorn::DispatcherBase {
public:
    explicit HeldQueue(ZynbusLibrary& library) : _library(library) { MessageHandler::setDispatcher(this); }
    ~HeldQueue() override
    {
        _library.stop();
        MessageHandler::setDispatcher(nullptr);
    }
    std::size_t waiting()
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        return handlers.waiting();
    }

private:
    ZynbusLibrary& _library;
};

// A peer whose connection drops without a Goodbye and that is back at once as the same node:
// the main thread takes the end of the old connection after what came on it and before
// anything of the new one, though each connection has a lane of its own and the old one had
// much waiting. Otherwise what the peer asks on its new connection (its
// subscriptions) would be ended by the close of the old one.
TEST_F(PeerTest, APeerBackAtOnceIsHeardAfterTheEndOfItsOldConnection)
{
    nettest::ManualTime time;
    HeldQueue queue(*library);
    const auto held = [&](std::size_t count) { return eventually([&] { return queue.waiting() == count; }); };
    const int asked = 16;
    start();
    {
        Peer old(io, 3, "10.9.0.10");
        old.handshake(0x1234);
        old.receive(); // Hello
        old.receive(); // DiscoInfo
        time.advance(Node::STANDING_AFTER_MS);
        for (int i = 0; i < asked; ++i)
            old.send(GetVDList(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), STRING()));
        ASSERT_TRUE(held(1 + asked)) << queue.waiting();
    }
    ASSERT_TRUE(held(1 + asked + 1)) << queue.waiting();
    Peer again(io, 3, "10.9.0.10");
    again.handshake(0x5678);
    again.receive(); // Hello
    again.receive(); // DiscoInfo
    again.send(RequestEventLog(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT)));
    ASSERT_TRUE(held(1 + asked + 1 + 2)) << queue.waiting();

    while (queue.runOne()) {
    }
    std::vector<std::string> heard;
    for (const std::string& entry : recorder.log())
        if (entry != "data" && (heard.empty() || heard.back() != entry))
            heard.push_back(entry);
    EXPECT_EQ(heard, (std::vector<std::string>{"connected 3", "vd list from 3", "disconnected 3", "connected 3",
                                               "event log from 3"}));
}

} // namespace
