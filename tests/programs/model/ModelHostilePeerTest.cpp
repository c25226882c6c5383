// A running `model` against careless or hostile peers on port 3804: connections that never
// identify themselves, first parts of long messages that never finish, Goodbyes for another
// peer, discovery datagrams that name another address, keep-alive periods of nothing, stale
// connections from a peer's address, peers that hold all the memory for long messages.
#include "framework/core/PeriodicTrace.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/MultiPart.h"
#include "network/messages/ValueMessages.h"
#include "network/transport/Bounds.h"
#include "tests/diag/Client.h"
#include "tests/network/messages/Parts.h"
#include "tests/programs/model/AgentPeer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <map>
#include <set>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

using namespace zynbuslibrary;
using agentpeer::encodedOf;
using agentpeer::Peer;
using nettest::partsOf;
using boost::asio::ip::tcp;
using boost::asio::ip::udp;
using testsupport::ModelProcess;

namespace {

const unsigned char MAC[6] = {0, 1, 2, 3, 4, 5};
const auto UNIT_ADDRESS = boost::asio::ip::make_address("127.0.0.1");

// The first part of a message that announces `announced` payload bytes and carries 8.
bytes firstPart(unsigned short from, unsigned short to, unsigned int announced)
{
    MessageHeader header(0x0100, ZynbusAddressImpl(from), ZynbusAddressImpl(to));
    // The part carries the sequence number the next encoding gives it.
    bytes probe;
    header.encode(probe);
    MessageHeader part(probe);
    const unsigned short start = static_cast<unsigned short>(part.getSequenceNumber() + 1);
    part.setFlags(static_cast<Flags>(part.getFlags() | FLAG_MULTIPART));
    part.setMultipart(start, announced);
    part.setMessageLength(part.getHeaderLength() + 8);
    bytes out;
    part.encode(out);
    out.resize(out.size() + 8, 0x5A);
    return out;
}

// A question the unit answers at once over a session: its answer shows that everything sent
// before it on the session was taken.
bool answered(Peer& peer, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    peer.send(GetNetworkInfo(ZynbusAddressImpl(peer.node), ZynbusAddressImpl(peer.unit), BLOCK()));
    return !peer.next(MSG_GET_NETWORK_INFO, limit).empty();
}

// A message of `payload` bytes the unit has no use for.
class Filler : public ZynbusMessage {
public:
    Filler(unsigned short from, unsigned short to, unsigned int payload)
        : ZynbusMessage(MessageHeader(0x0100, ZynbusAddressImpl(from), ZynbusAddressImpl(to))), _payload(payload)
    {
        updateMessageLength();
    }
    void encodePayload(bytes& out) const override { out.resize(out.size() + _payload, 0x5A); }
    void decodePayload(const bytes&) override {}
    unsigned int calculatePayloadLength() const override { return _payload; }

private:
    unsigned int _payload;
};

// A UDP socket on port 3804 of `ip`, as a peer's.
std::unique_ptr<udp::socket> udpAt(boost::asio::io_context& io, const std::string& ip)
{
    auto socket = std::make_unique<udp::socket>(io, udp::v4());
    socket->set_option(boost::asio::socket_base::reuse_address(true));
    socket->bind(udp::endpoint(boost::asio::ip::make_address(ip), 3804));
    return socket;
}

// A TCP listener on port 3804 of `ip` that accepts nothing; with `backlog` 0 and its queue
// full, connections to it stay unanswered.
std::unique_ptr<tcp::acceptor> listenerAt(boost::asio::io_context& io, const std::string& ip, int backlog)
{
    auto listener = std::make_unique<tcp::acceptor>(io, tcp::v4());
    listener->set_option(boost::asio::socket_base::reuse_address(true));
    listener->bind(tcp::endpoint(boost::asio::ip::make_address(ip), 3804));
    listener->listen(backlog);
    return listener;
}

// The test's own connections that fill a host's queue come from this address: they are not
// the unit's.
const char* const FILLER_ADDRESS = "127.0.0.254";

std::unique_ptr<tcp::socket> fillerOf(boost::asio::io_context& io)
{
    auto socket = std::make_unique<tcp::socket>(io, tcp::v4());
    socket->bind(tcp::endpoint(boost::asio::ip::make_address(FILLER_ADDRESS), 0));
    socket->non_blocking(true);
    return socket;
}

// Port 3804 of `ip` where connections go unanswered: a listener whose one place is taken,
// so that the host drops every further connection's first packet.
struct SilentHost {
    SilentHost(boost::asio::io_context& io, const std::string& ip) : listener(listenerAt(io, ip, 0))
    {
        for (int i = 0; i < 2; ++i) {
            queued.push_back(fillerOf(io));
            // Begun, not waited for: the second one stays unanswered.
            const tcp::endpoint to(boost::asio::ip::make_address(ip), 3804);
            (void)::connect(queued.back()->native_handle(), to.data(), static_cast<socklen_t>(to.size()));
        }
    }
    std::unique_ptr<tcp::acceptor> listener;
    std::vector<std::unique_ptr<tcp::socket>> queued;
};

// Hosts at `prefix` + first ... that announce themselves by UDP and never answer a connection.
struct SilentAnnouncers {
    SilentAnnouncers(boost::asio::io_context& io, const std::string& prefix, int first, int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string ip = prefix + std::to_string(first + i);
            sockets.push_back(udpAt(io, ip));
            silent.push_back(std::make_unique<SilentHost>(io, ip));
        }
    }
    std::vector<std::unique_ptr<udp::socket>> sockets;
    std::vector<std::unique_ptr<SilentHost>> silent;
};

// A DiscoInfo from `node` naming `named` as its address; a query unless `information`.
bytes discoInfo(unsigned short node, unsigned short to, const std::string& named, bool information,
                unsigned short keepAliveMs = 10000)
{
    DiscoInfo disco(ZynbusAddressImpl(node), ZynbusAddressImpl(to), BLOCK(),
                    NetworkInfo(false, MAC, boost::asio::ip::make_address_v4(named).to_uint(), 0xFF000000, 0),
                    keepAliveMs);
    disco.setInformationFlag(information);
    return encodedOf(disco);
}

// The datagram that arrives on the socket within the time, or nothing.
bytes datagramOn(udp::socket& socket, std::chrono::milliseconds limit)
{
    pollfd p{socket.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1)
        return bytes();
    bytes datagram(2048);
    const ssize_t got = ::recv(socket.native_handle(), datagram.data(), datagram.size(), 0);
    datagram.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return datagram;
}

bool connectionWaits(tcp::acceptor& listener, std::chrono::milliseconds limit)
{
    pollfd p{listener.native_handle(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

// Connections of this network now connecting to port 3804 (the unit's, the only ones that
// open towards that port and wait).
int connectingTo3804()
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        count += remote.size() > 5 && remote.substr(remote.size() - 5) == ":0EDC" && state == "02" &&
                 local.compare(0, 8, "FE00007F") != 0;
    }
    return count;
}

// The local ends (address:port, as /proc/net/tcp shows them) of this network's connections now
// connecting to port 3804 of `ip`.
std::set<std::string> connectingTo(const std::string& ip)
{
    const auto address = boost::asio::ip::make_address_v4(ip).to_bytes();
    char remote[16];
    std::snprintf(remote, sizeof remote, "%02X%02X%02X%02X:0EDC", address[3], address[2], address[1], address[0]);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    std::set<std::string> found;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, to, state;
        fields >> slot >> local >> to >> state;
        if (to == remote && state == "02" && local.compare(0, 8, "FE00007F") != 0)
            found.insert(local);
    }
    return found;
}

// Reads the messages that arrive on the connection until the time runs out, handing each to
// `each`; stops early when `each` returns true. False when the connection ended first.
bool readMessages(tcp::socket& socket, std::chrono::milliseconds limit, const std::function<bool(const bytes&)>& each)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bytes pending;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{socket.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            continue;
        unsigned char buffer[65536];
        const ssize_t n = ::recv(socket.native_handle(), buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending.insert(pending.end(), buffer, buffer + n);
        while (pending.size() >= 6) {
            const std::size_t length = MessageHeader::getMessageLength(pending);
            if (length < 6 || pending.size() < length)
                break;
            const bytes message(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
            if (each(message))
                return true;
        }
    }
    return true;
}

// Sends a GetVDList on a connection that never says who it is, and waits until the unit has
// taken it: the answer to a GetNetworkInfo sent behind it on the same connection (the unit
// answers a node not yet identified too) shows that both were handled.
bool staleConnectionTaken(tcp::socket& stale, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    boost::asio::write(stale, boost::asio::buffer(encodedOf(GetVDList(ZynbusAddressImpl(0), ZynbusAddressImpl(0), STRING()))));
    boost::asio::write(stale, boost::asio::buffer(encodedOf(GetNetworkInfo(ZynbusAddressImpl(0), ZynbusAddressImpl(0), BLOCK()))));
    bool answered = false;
    readMessages(stale, limit, [&](const bytes& message) {
        return answered = MessageHeader(message).getMessageId() == MSG_GET_NETWORK_INFO;
    });
    return answered;
}

// The unit's node number, from its answer to a query sent from `socket`.
unsigned short unitNodeFrom(udp::socket& socket, const std::string& ip, unsigned short node)
{
    socket.send_to(boost::asio::buffer(discoInfo(node, 0xFFFF, ip, false)), udp::endpoint(UNIT_ADDRESS, 3804));
    const bytes reply = datagramOn(socket, std::chrono::seconds(20));
    return reply.empty() ? 0 : DiscoInfo(reply).getNodeAddress();
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

struct ModelHostilePeerTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(agentpeer::startWithAgent(unit)) << unit.output(); }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    ModelProcess unit;
};

// Connections that hold every place of the server with one message each and never say who
// they are make way for a peer that does.
TEST_F(ModelHostilePeerTest, ConnectionsThatNeverIdentifyMakeWayForAPeer)
{
    boost::asio::io_context io;
    MessageHeader bare(0x7777, ZynbusAddressImpl(5), ZynbusAddressImpl(1));
    bare.setMessageLength(bare.getHeaderLength());
    bytes message;
    bare.encode(message);
    ASSERT_EQ(message.size(), 25u);
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < 128; ++i) {
        held.push_back(std::make_unique<tcp::socket>(io));
        held.back()->connect(tcp::endpoint(UNIT_ADDRESS, 3804));
        boost::asio::write(*held.back(), boost::asio::buffer(message));
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        Peer peer("127.0.0." + std::to_string(5 + attempt), static_cast<unsigned short>(3 + attempt));
        ASSERT_TRUE(peer.ok) << peer.failure;
        EXPECT_TRUE(answered(peer));
    }
    // The oldest went first.
    pollfd first{held.front()->native_handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&first, 1, 10000), 1);
    unsigned char byte;
    EXPECT_LE(::recv(held.front()->native_handle(), &byte, 1, 0), 0);
}

// First parts of long messages that never finish hold what they carried, not what they
// announce.
TEST_F(ModelHostilePeerTest, UnfinishedLongMessagesHoldWhatArrived)
{
    std::vector<std::unique_ptr<Peer>> peers;
    for (unsigned short i = 0; i < 16; ++i) {
        peers.push_back(std::make_unique<Peer>("127.0.0." + std::to_string(10 + i), static_cast<unsigned short>(10 + i)));
        ASSERT_TRUE(peers.back()->ok) << peers.back()->failure;
        ASSERT_TRUE(answered(*peers.back()));
    }
    const long before = unit.residentKb();
    ASSERT_GT(before, 0);
    for (auto& peer : peers) {
        for (int sequence = 0; sequence < 8; ++sequence)
            peer->sendBytes(firstPart(peer->node, peer->unit, 1000 * 1000));
    }
    for (auto& peer : peers)
        ASSERT_TRUE(answered(*peer));
    // 128 first parts that announce 1 MB each.
    EXPECT_LT(unit.residentKb() - before, 32 * 1024) << before;
}

// A Goodbye that names a peer's node from another address leaves its session as it was.
TEST_F(ModelHostilePeerTest, AGoodbyeFromAnotherAddressEndsNoSession)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    boost::asio::io_context io;
    const auto elsewhere = boost::asio::ip::make_address_v4("127.0.0.9");
    udp::socket forger(io, udp::v4());
    forger.set_option(boost::asio::socket_base::reuse_address(true));
    forger.bind(udp::endpoint(elsewhere, 3804));
    forger.send_to(boost::asio::buffer(encodedOf(Goodbye(ZynbusAddressImpl(3), ZynbusAddressImpl(peer.unit), 3))),
                   udp::endpoint(UNIT_ADDRESS, 3804));
    // The answer to a query sent after it shows the Goodbye was taken.
    forger.send_to(boost::asio::buffer(encodedOf(DiscoInfo(ZynbusAddressImpl(9), ZynbusAddressImpl(peer.unit), BLOCK(),
                                                           NetworkInfo(false, MAC, elsewhere.to_uint(), 0xFF000000, 0),
                                                           10000))),
                   udp::endpoint(UNIT_ADDRESS, 3804));
    pollfd reply{forger.native_handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&reply, 1, 20000), 1) << unit.output();
    EXPECT_TRUE(answered(peer));
}

// The answer to a discovery query goes where the query came from, and an announcement makes
// the unit connect there, never to the address the datagram names.
TEST_F(ModelHostilePeerTest, DiscoveryAnswersAndConnectsOnlyWhereTheDatagramCameFrom)
{
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    auto senderListener = listenerAt(io, "127.0.0.9", 16);
    auto named = udpAt(io, "127.0.0.20");
    auto namedListener = listenerAt(io, "127.0.0.20", 16);
    const udp::endpoint unitEndpoint(UNIT_ADDRESS, 3804);

    sender->send_to(boost::asio::buffer(discoInfo(40, 0xFFFF, "127.0.0.20", false)), unitEndpoint);
    const bytes reply = datagramOn(*sender, std::chrono::seconds(20));
    ASSERT_FALSE(reply.empty()) << unit.output();
    EXPECT_TRUE(datagramOn(*named, std::chrono::milliseconds(200)).empty());
    const unsigned short unitNode = DiscoInfo(reply).getNodeAddress();

    sender->send_to(boost::asio::buffer(discoInfo(41, unitNode, "127.0.0.20", true)), unitEndpoint);
    EXPECT_TRUE(connectionWaits(*senderListener, std::chrono::seconds(20))) << unit.output();
    EXPECT_FALSE(connectionWaits(*namedListener, std::chrono::milliseconds(500)));
}

// Announcements from an address where nothing answers make the unit open a few connections
// at a time, each given up after a short while; a peer that connects to the unit meanwhile is
// served.
TEST_F(ModelHostilePeerTest, AnnouncementsFromASilentAddressKeepNoPeerOut)
{
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    const SilentHost silent(io, "127.0.0.9");
    const udp::endpoint unitEndpoint(UNIT_ADDRESS, 3804);
    sender->send_to(boost::asio::buffer(discoInfo(40, 0xFFFF, "127.0.0.9", false)), unitEndpoint);
    const bytes reply = datagramOn(*sender, std::chrono::seconds(20));
    ASSERT_FALSE(reply.empty()) << unit.output();
    const unsigned short unitNode = DiscoInfo(reply).getNodeAddress();
    const int before = connectingTo3804();

    for (unsigned short node = 100; node < 400; node += 25) {
        for (unsigned short n = node; n < node + 25; ++n)
            sender->send_to(boost::asio::buffer(discoInfo(n, unitNode, "127.0.0.9", true)), unitEndpoint);
        // The answer to a query sent behind them shows they were taken (and the socket's
        // buffer never drops one).
        sender->send_to(boost::asio::buffer(discoInfo(41, 0xFFFF, "127.0.0.9", false)), unitEndpoint);
        ASSERT_FALSE(datagramOn(*sender, std::chrono::seconds(20)).empty()) << unit.output();
    }
    const int opening = connectingTo3804() - before;
    EXPECT_GT(opening, 0);
    EXPECT_LE(opening, 16);

    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    EXPECT_TRUE(answered(peer));

    // Given up within seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (connectingTo3804() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(connectingTo3804(), before);
}

// A peer that announces a keep-alive period of nothing in its first DiscoInfo gets at most
// four keep-alives a second.
TEST_F(ModelHostilePeerTest, KeepAlivesComeAtMostFourASecond)
{
    Peer peer("127.0.0.5", 3, 0);
    ASSERT_TRUE(peer.ok) << peer.failure;
    peer.take();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int keepAlives = 0;
    for (const bytes& message : peer.take())
        keepAlives += MessageHeader(message).getMessageId() == MSG_DISCO_INFO;
    EXPECT_GE(keepAlives, 4);
    EXPECT_LE(keepAlives, 10);
}

// A connection from a peer's address that never said who it is does not take the DiscoInfo
// the peer sends on its own connection: the peer is served.
TEST_F(ModelHostilePeerTest, ADiscoInfoIdentifiesTheConnectionItCameOn)
{
    boost::asio::io_context io;
    tcp::socket stale(io, tcp::v4());
    stale.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
    stale.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    ASSERT_TRUE(staleConnectionTaken(stale)) << unit.output();

    for (unsigned short node = 3; node < 5; ++node) {
        SCOPED_TRACE(node);
        Peer peer("127.0.0.5", node);
        ASSERT_TRUE(peer.ok) << peer.failure;
        EXPECT_TRUE(answered(peer, std::chrono::seconds(10)));
    }
}

// Two peers that keep all the memory for long messages with unfinished ones keep no other
// peer's long message out; the parts the unit refuses are one line each a minute.
TEST_F(ModelHostilePeerTest, PeersHoldingAllLongMessageMemoryKeepNoMessageOut)
{
    std::vector<std::unique_ptr<Peer>> greedy;
    for (unsigned short i = 0; i < 2; ++i) {
        greedy.push_back(std::make_unique<Peer>("127.0.0." + std::to_string(10 + i), static_cast<unsigned short>(10 + i)));
        ASSERT_TRUE(greedy.back()->ok) << greedy.back()->failure;
        for (std::size_t m = 0; m < MultiPartMessageHandler::MAX_OPEN_SEQUENCES; ++m) {
            const std::vector<bytes> parts = partsOf(
                Filler(greedy.back()->node, greedy.back()->unit, MultiPartMessageHandler::MAX_REASSEMBLED_SIZE - 100),
                64 * 1024);
            // All but the last part: the message holds its whole size (its buffer doubled
            // past half of it).
            for (std::size_t p = 0; p + 1 < parts.size(); ++p)
                greedy.back()->sendBytes(parts[p]);
        }
        ASSERT_TRUE(answered(*greedy.back()));
    }

    Peer peer("127.0.0.12", 12);
    ASSERT_TRUE(peer.ok) << peer.failure;
    const BLOCK serial(bytes(60000, 0x33));
    for (const bytes& part : partsOf(GetNetworkInfo(ZynbusAddressImpl(peer.node), ZynbusAddressImpl(peer.unit), serial), 16384))
        peer.sendBytes(part);
    EXPECT_FALSE(peer.next(MSG_GET_NETWORK_INFO, std::chrono::seconds(10)).empty()) << unit.output();

    // First parts of messages beyond the limit, refused one after the other.
    for (int i = 0; i < 50; ++i)
        peer.sendBytes(firstPart(peer.node, peer.unit, 4 * 1024 * 1024));
    ASSERT_TRUE(answered(peer));
    const std::string output = unit.output();
    EXPECT_EQ(occurrences(output, "Multipart message larger than the reassembly limit"), 1u) << output;
    EXPECT_EQ(occurrences(output, "Multipart message larger than the reassembly limit\n"), 1u) << output;
}

// Connections closed to make way for a peer leave no line behind, and the end of connections
// that peers close is one line a minute: a peer reconnecting without end cannot fill the log.
TEST_F(ModelHostilePeerTest, ConnectionsThatComeAndGoLeaveNoFloodOfLines)
{
    boost::asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < 128; ++i) {
        held.push_back(std::make_unique<tcp::socket>(io));
        held.back()->connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        Peer peer("127.0.0." + std::to_string(5 + attempt), static_cast<unsigned short>(3 + attempt));
        ASSERT_TRUE(peer.ok) << peer.failure;
        EXPECT_TRUE(answered(peer));
    }
    held.clear();
    for (int i = 0; i < 20; ++i)
        tcp::socket(io).connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    Peer peer("127.0.0.9", 9);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    const std::string output = unit.output();
    EXPECT_EQ(output.find("Operation canceled"), std::string::npos) << output;
    EXPECT_EQ(output.find("_sink invalid"), std::string::npos) << output;
    EXPECT_GE(occurrences(output, "TcpSocket::onReceive(): End of file\n"), 1u) << output;
    EXPECT_LE(occurrences(output, "TcpSocket::onReceive(): End of file\n"), Vorn::PeriodicTrace::BURST) << output;
}

// A peer that connects from its own address, sends a DiscoInfo naming another host and resets
// the connection makes the unit open no connection to that host.
TEST_F(ModelHostilePeerTest, AResetConnectionAimsTheUnitAtNoOtherHost)
{
    boost::asio::io_context io;
    auto named = listenerAt(io, "127.0.0.3", 64);
    auto sender = udpAt(io, "127.0.0.4");
    const unsigned short unitNode = unitNodeFrom(*sender, "127.0.0.4", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    for (unsigned short i = 0; i < 20; ++i) {
        tcp::socket reset(io, tcp::v4());
        reset.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.4"), 0));
        reset.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
        boost::asio::write(reset, boost::asio::buffer(discoInfo(static_cast<unsigned short>(50 + i), unitNode, "127.0.0.3", true)));
        reset.set_option(boost::asio::socket_base::linger(true, 0));
        reset.close();
    }
    // A peer served after them shows they were all taken.
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    EXPECT_FALSE(connectionWaits(*named, std::chrono::seconds(2))) << unit.output();
}

// A connection from a host that sent one message and never said who it is does not take the
// node of a peer of that host that announces itself by UDP: the unit connects to the peer.
TEST_F(ModelHostilePeerTest, AStaleConnectionTakesNoPeerThatAnnouncesByUdp)
{
    boost::asio::io_context io;
    tcp::socket stale(io, tcp::v4());
    stale.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
    stale.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    ASSERT_TRUE(staleConnectionTaken(stale)) << unit.output();

    auto peer = udpAt(io, "127.0.0.5");
    auto listener = listenerAt(io, "127.0.0.5", 16);
    const unsigned short unitNode = unitNodeFrom(*peer, "127.0.0.5", 7);
    ASSERT_NE(unitNode, 0) << unit.output();
    peer->send_to(boost::asio::buffer(discoInfo(7, unitNode, "127.0.0.5", true)), udp::endpoint(UNIT_ADDRESS, 3804));
    EXPECT_TRUE(connectionWaits(*listener, std::chrono::seconds(5))) << unit.output();
}

// DiscoInfos from another host that name a peer's node with a keep-alive period of their own
// do not count for that peer: the unit's keep-alives to it keep the period the peer announced
// (one every 1.5 s), neither pushed off by a long period nor hurried by a short one.
TEST_F(ModelHostilePeerTest, AThirdPartySilencesNoKeepAlive)
{
    // The unit sends this peer a keep-alive every 1.5 s.
    Peer peer("127.0.0.5", 3, 2000);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    boost::asio::io_context io;
    auto forger = udpAt(io, "127.0.0.9");
    // The keep-alives the peer gets in 4.5 s while the forger names its node with the period.
    auto keepAlivesWhileForged = [&](unsigned short period) {
        peer.take();
        int keepAlives = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
        while (std::chrono::steady_clock::now() < end) {
            forger->send_to(boost::asio::buffer(discoInfo(3, peer.unit, "127.0.0.5", true, period)),
                            udp::endpoint(UNIT_ADDRESS, 3804));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const bytes& message : peer.take())
                keepAlives += MessageHeader(message).getMessageId() == MSG_DISCO_INFO;
        }
        return keepAlives;
    };
    // Counted for the peer, a minute's period would leave it none; a quarter second's, 18.
    EXPECT_GE(keepAlivesWhileForged(60000), 2) << unit.output();
    EXPECT_LE(keepAlivesWhileForged(250), 4) << unit.output();
}

// A connection from another address whose first message carries a peer's node number (no
// DiscoInfo) takes that peer's node; the peer's period is no longer known, so the connection
// gets no keep-alive until it identifies itself (at most the floor's four a second), not a
// stream of them.
TEST_F(ModelHostilePeerTest, ATakeOverConnectionGetsNoStreamOfKeepAlives)
{
    // The unit sends this peer a keep-alive every half second.
    Peer peer("127.0.0.5", 3, 1000);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    boost::asio::io_context io;
    tcp::socket taker(io, tcp::v4());
    taker.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.9"), 0));
    taker.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
    boost::asio::write(taker, boost::asio::buffer(encodedOf(AddressUsed(ZynbusAddressImpl(3), ZynbusAddressImpl(peer.unit)))));
    std::size_t discoInfos = 0;
    readMessages(taker, std::chrono::seconds(5), [&](const bytes& message) {
        discoInfos += MessageHeader(message).getMessageId() == MSG_DISCO_INFO;
        return false;
    });
    EXPECT_LE(discoInfos, 20u) << unit.output();
    // The unit still serves others.
    Peer other("127.0.0.6", 4);
    ASSERT_TRUE(other.ok) << other.failure;
    EXPECT_TRUE(answered(other));
}

// A host that announces many node numbers and never answers the connections the unit opens
// to it holds few of the opening places: a peer at another address that announces itself
// once a second is connected to within seconds.
TEST_F(ModelHostilePeerTest, OneHostHoldsNotEveryOpeningConnection)
{
    boost::asio::io_context io;
    auto attacker = udpAt(io, "127.0.0.9");
    const SilentHost silent(io, "127.0.0.9");
    const unsigned short unitNode = unitNodeFrom(*attacker, "127.0.0.9", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    std::atomic<bool> attacking{true};
    std::thread attack([&] {
        while (attacking) {
            for (unsigned short n = 100; n < 116; ++n)
                attacker->send_to(boost::asio::buffer(discoInfo(n, unitNode, "127.0.0.9", true)),
                                  udp::endpoint(UNIT_ADDRESS, 3804));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The attacker's connections are opening; each is given up after 5 s and opened again
    // at its next announcement.
    const auto holding = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (connectingTo3804() < 2 && std::chrono::steady_clock::now() < holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto peer = udpAt(io, "127.0.0.20");
    auto listener = listenerAt(io, "127.0.0.20", 16);
    bool connected = false;
    // Within the attacker's first 5 s: connected at once, not when a place comes free.
    for (int second = 0; second < 3 && !connected; ++second) {
        peer->send_to(boost::asio::buffer(discoInfo(7, unitNode, "127.0.0.20", true)), udp::endpoint(UNIT_ADDRESS, 3804));
        connected = connectionWaits(*listener, std::chrono::seconds(1));
    }
    attacking = false;
    attack.join();
    EXPECT_TRUE(connected) << unit.output();
}

// One host with eight addresses that announces many node numbers from each, again and
// again, and never answers the connections the unit opens, holds every opening place in
// turn: the places give way to a new announcer, so a peer at another address that announces
// itself and answers is connected to within 2 s.
TEST_F(ModelHostilePeerTest, OpeningPlacesGiveWayToANewAnnouncer)
{
    boost::asio::io_context io;
    SilentAnnouncers hosts(io, "127.0.0.", 30, 8);
    auto& attackers = hosts.sockets;
    const unsigned short unitNode = unitNodeFrom(*attackers.front(), "127.0.0.30", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    // The silent hosts' own connections that wait.
    const int before = connectingTo3804();
    std::atomic<bool> attacking{true};
    std::thread attack([&] {
        while (attacking) {
            for (std::size_t a = 0; a < attackers.size(); ++a)
                for (unsigned short n = 0; n < 4; ++n)
                    attackers[a]->send_to(boost::asio::buffer(discoInfo(static_cast<unsigned short>(100 + 4 * a + n), unitNode,
                                                                        "127.0.0." + std::to_string(30 + a), true)),
                                          udp::endpoint(UNIT_ADDRESS, 3804));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Every opening place is the attacker's. Its own announcers take its places from each
    // other, so a place may be between two connections at any one reading: the reading
    // that saw them all counts.
    const auto holding = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int held = 0;
    while ((held = connectingTo3804() - before) < 16 && std::chrono::steady_clock::now() < holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto peer = udpAt(io, "127.0.0.20");
    auto listener = listenerAt(io, "127.0.0.20", 16);
    bool connected = false;
    const auto start = std::chrono::steady_clock::now();
    // Announced every 200 ms: a busy host may drop a datagram among the attacker's.
    for (int i = 0; i < 10 && !connected; ++i) {
        peer->send_to(boost::asio::buffer(discoInfo(7, unitNode, "127.0.0.20", true)), udp::endpoint(UNIT_ADDRESS, 3804));
        connected = connectionWaits(*listener, std::chrono::milliseconds(200));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    attacking = false;
    attack.join();
    EXPECT_GE(held, 16) << "the attacker held every place";
    EXPECT_TRUE(connected) << took.count() << " ms\n" << unit.output();
}

// Junk on port 3804 of every kind, again and again, grows the log by a few lines only: each
// repeated line is said once a minute with its count.
TEST_F(ModelHostilePeerTest, JunkOnThePortGrowsTheLogByFewLines)
{
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.4");
    const unsigned short unitNode = unitNodeFrom(*sender, "127.0.0.4", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    // A peer first, so that the lines of a session's start are behind.
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    const std::size_t before = unit.output().size();

    std::mt19937 random(7);
    auto randomBytes = [&](std::size_t count) {
        bytes data(count);
        for (auto& byte : data)
            byte = static_cast<unsigned char>(random());
        return data;
    };
    auto header = [](unsigned int length, unsigned char headerLength) {
        bytes data(32, 0);
        data[0] = 0x02;
        data[1] = headerLength;
        // The length as the header carries it (bytes 2-5, most significant first).
        data[2] = static_cast<unsigned char>(length >> 24);
        data[3] = static_cast<unsigned char>(length >> 16);
        data[4] = static_cast<unsigned char>(length >> 8);
        data[5] = static_cast<unsigned char>(length);
        return data;
    };
    struct Kind {
        const char* name;
        std::function<bytes(int)> data;
        bool reset;
    };
    const std::vector<Kind> kinds = {
        {"length 0", [&](int) { return header(0, 25); }, false},
        {"too long", [&](int) { return header(16 * 1024 * 1024, 25); }, false},
        {"bad header", [&](int) { return header(20, 30); }, false},
        {"random bytes", [&](int) { return randomBytes(200); }, false},
        {"persistent stream", [&](int) { return randomBytes(64 * 1024); }, false},
        {"connect and reset", [&](int) { return bytes(); }, true},
        {"a new node's DiscoInfo", [&](int i) { return discoInfo(static_cast<unsigned short>(1000 + i), unitNode, "127.0.0.4", true); }, false},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (int i = 0; i < 150; ++i) {
            tcp::socket junk(io, tcp::v4());
            junk.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.4"), 0));
            junk.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
            const bytes data = kind.data(i);
            boost::system::error_code ignored;
            if (!data.empty())
                boost::asio::write(junk, boost::asio::buffer(data), ignored);
            if (kind.reset)
                junk.set_option(boost::asio::socket_base::linger(true, 0));
            junk.close();
        }
        // Taken by now.
        ASSERT_TRUE(answered(peer)) << unit.output();
    }
    const std::string output = unit.output();
    // 1,050 connections; each line said once with no count to follow within the minute.
    EXPECT_LT(output.size() - before, 4096u) << output.substr(before);
}

// Inputs on the unit's ports that make it print, each time with values of their own and long
// texts, for a minute: SV sets over a session and by UDP with no session (a configuration that
// is refused, a backup value that starts none, texts of 8 kB), Locates with times of their
// own, and the DSP command server's `--verbose` with module paths of 2 kB. Each kind of line
// is its format, a line is cut, each kind said once a minute: the log grows by a few hundred
// bytes a second at most.
TEST_F(ModelHostilePeerTest, InputsWithValuesOfTheirOwnGrowTheLogByFewBytes)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    diagtest::Client dsp(19274);
    ASSERT_TRUE(dsp.connected);
    dsp.readUntil("\r\n");
    const ZynbusAddressImpl me(peer.node);
    const ZynbusAddressImpl node = peer.at(0, 0);
    const std::size_t before = unit.output().size();
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++i, ++rounds) {
        const std::string text = std::to_string(i) + std::string(8000, static_cast<char>('a' + i % 26));
        ValueList sets;
        sets.add(SVInfo<unsigned int>(2, DT_ULONG, static_cast<unsigned int>(9 + i)));
        sets.add(SVInfo<int>(7, DT_LONG, 2 + i));
        peer.send(MultiSVSet(me, node, sets));
        ValueList texts;
        texts.add(SVInfo<STRING>(9, DT_STRING, STRING(text.c_str())));
        peer.send(MultiSVSet(me, node, texts));
        peer.send(Locate(me, node, static_cast<unsigned short>(i), BLOCK()));
        ValueList loose;
        loose.add(SVInfo<unsigned int>(2, DT_ULONG, static_cast<unsigned int>(100000 + i)));
        loose.add(SVInfo<int>(7, DT_LONG, -i));
        loose.add(SVInfo<STRING>(9, DT_STRING, STRING(text.substr(0, 1000).c_str())));
        sender->send_to(boost::asio::buffer(encodedOf(MultiSVSet(ZynbusAddressImpl(9), node, loose))),
                        udp::endpoint(UNIT_ADDRESS, 3804));
        dsp.send("--verbose -rc module \"" + std::to_string(i) + std::string(2000, static_cast<char>('A' + i % 26)) +
                 "\" modules\n");
        dsp.readUntil("\r\n");
        peer.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(answered(peer)) << unit.output().substr(before);
    const std::string grown = unit.output().substr(before);
    EXPECT_GT(rounds, 100);
    // 300 bytes a second.
    EXPECT_LE(grown.size(), 60u * 300u) << rounds << " rounds\n" << grown;
}

// Queries whose senders have no way back (their sources forged, say) make the unit's answers
// fail, one destination each: the failures are a bounded number of lines, the kinds past the
// trace's bound sharing one line with their count.
TEST_F(ModelHostilePeerTest, SendFailuresToManyAddressesAreFewLines)
{
    // Nothing sent to 127.1.0.0/16 leaves this host: "Permission denied". The rule comes
    // before the table of local addresses, which moves behind it.
    ASSERT_EQ(0, std::system("ip rule add from all lookup local pref 100 && ip rule del pref 0 && "
                             "ip rule add to 127.1.0.0/16 prohibit pref 10"));
    boost::asio::io_context io;
    for (unsigned int i = 0; i < 600; ++i) {
        const std::string ip = "127.1." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200);
        auto sender = udpAt(io, ip);
        sender->send_to(boost::asio::buffer(discoInfo(3, 0xFFFF, ip, false)), udp::endpoint(UNIT_ADDRESS, 3804));
        if (i % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A peer served after them shows they were all taken.
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    std::size_t failures = 0;
    for (const std::string& line : unit.lines())
        failures += line.find("send_to: ") != std::string::npos && line.find("127.1.") != std::string::npos;
    EXPECT_GT(failures, 0u) << unit.output();
    EXPECT_LE(failures, Vorn::PeriodicTrace::MAX_KINDS + 1) << unit.output();
}

} // namespace

namespace {

// Whether the connection ends (its peer closes it or resets it) within the time; what arrives
// before is read and dropped.
bool endsWithin(int fd, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1)
            continue;
        unsigned char buffer[65536];
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
}

} // namespace

// A peer's node taken by another address while the peer was away, with the unit's node number
// below the peer's or above it.
struct ModelNodeTakeBackTest : ::testing::TestWithParam<const char*> {
    void SetUp() override
    {
        unit.start({"-eth", "lo", "-node", GetParam()});
        ASSERT_TRUE(unit.waitForAll({"Running Model", "Control network on 127.0.0.1 port 3804"})) << unit.output();
    }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    ModelProcess unit;
};

// A peer that left (its Goodbye said) and whose node number another address then announced,
// so that the unit connected there, gets its node back when it comes again from its own
// address: when it connects, and when it announces itself by UDP. The taker's connection is
// the one that ends.
TEST_P(ModelNodeTakeBackTest, APeerGetsItsNodeBackFromAnotherAddress)
{
    constexpr unsigned short PEER = 0xA001;
    boost::asio::io_context io;
    auto takerUdp = udpAt(io, "127.0.0.9");
    auto takerListener = listenerAt(io, "127.0.0.9", 16);
    unsigned short unitNode = 0;
    // The peer leaves (its session's end says so); the taker announces the peer's node number
    // and the unit connects to it.
    auto leaveAndTake = [&](int session) {
        const bytes goodbye = encodedOf(Goodbye(ZynbusAddressImpl(PEER), ZynbusAddressImpl(unitNode), PEER));
        EXPECT_EQ(::send(session, goodbye.data(), goodbye.size(), MSG_NOSIGNAL), static_cast<ssize_t>(goodbye.size()));
        EXPECT_TRUE(endsWithin(session, std::chrono::seconds(10))) << "the unit ends the peer's session";
        takerUdp->send_to(boost::asio::buffer(discoInfo(PEER, unitNode, "127.0.0.9", true)), udp::endpoint(UNIT_ADDRESS, 3804));
        auto taken = std::make_unique<tcp::socket>(io);
        if (connectionWaits(*takerListener, std::chrono::seconds(10)))
            takerListener->accept(*taken);
        return taken;
    };

    std::unique_ptr<tcp::socket> taker;
    {
        Peer away("127.0.0.5", PEER);
        ASSERT_TRUE(away.ok) << away.failure << unit.output();
        unitNode = away.unit;
        taker = leaveAndTake(away.fd());
        ASSERT_TRUE(taker->is_open()) << "the unit connects to the taker\n" << unit.output();
    }
    // Back, it connects (with no datagram first) and opens its session.
    {
        tcp::socket back(io, tcp::v4());
        back.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
        back.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
        boost::asio::write(back, boost::asio::buffer(discoInfo(PEER, unitNode, "127.0.0.5", true)));
        boost::asio::write(back, boost::asio::buffer(encodedOf(Hello(ZynbusAddressImpl(PEER), ZynbusAddressImpl(unitNode), 0x4321, 0x012F))));
        bool hello = false;
        readMessages(back, std::chrono::seconds(10), [&](const bytes& message) {
            return hello = MessageHeader(message).getMessageId() == MSG_HELLO;
        });
        EXPECT_TRUE(hello) << "the peer's session opens\n" << unit.output();
        EXPECT_TRUE(endsWithin(taker->native_handle(), std::chrono::seconds(5))) << "the taker's connection ends";
        taker = leaveAndTake(back.native_handle());
        ASSERT_TRUE(taker->is_open()) << "the unit connects to the taker again\n" << unit.output();
    }
    // Back, it announces itself.
    auto peerUdp = udpAt(io, "127.0.0.5");
    auto peerListener = listenerAt(io, "127.0.0.5", 16);
    peerUdp->send_to(boost::asio::buffer(discoInfo(PEER, unitNode, "127.0.0.5", true)), udp::endpoint(UNIT_ADDRESS, 3804));
    EXPECT_TRUE(connectionWaits(*peerListener, std::chrono::seconds(5))) << unit.output();
    EXPECT_TRUE(endsWithin(taker->native_handle(), std::chrono::seconds(5))) << "the taker's connection ends";
}

INSTANTIATE_TEST_SUITE_P(UnitNode, ModelNodeTakeBackTest, ::testing::Values("1001", "60001"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '1' ? "Below" : "Above") + "ThePeers";
                         });

// Port 3804 of `ip` behind a slow link: a connection to it is answered only when it has been
// connecting for 900 ms (its first packet dropped, the one sent again a second later taken),
// as a peer whose handshake takes a second. A connection that got through sooner is reset.
struct SlowHost {
    SlowHost(boost::asio::io_context& io, const std::string& ip) : io(io), ip(ip), silent(io, ip) {}

    // Looks at the connections to the host once; true when one that waited its time is taken.
    bool step()
    {
        const auto now = std::chrono::steady_clock::now();
        bool due = false;
        for (const std::string& local : connectingTo(ip)) {
            const auto at = seen.emplace(local, now).first;
            due |= now - at->second >= std::chrono::milliseconds(900);
        }
        if (due && !open) {
            // Room for one: the host's own connections leave its queue.
            silent.queued.clear();
            tcp::socket waiting(io);
            silent.listener->accept(waiting);
            open = true;
        }
        if (!connectionWaits(*silent.listener, std::chrono::milliseconds(0)))
            return false;
        tcp::socket taken(io);
        silent.listener->accept(taken);
        const auto at = seen.find(procName(taken.remote_endpoint()));
        if (at != seen.end() && now - at->second >= std::chrono::milliseconds(900)) {
            connected = std::make_unique<tcp::socket>(std::move(taken));
            return true;
        }
        // Too soon for this link: reset, and the queue is full again.
        taken.set_option(boost::asio::socket_base::linger(true, 0));
        taken.close();
        refill();
        return false;
    }

    void refill()
    {
        open = false;
        for (int i = 0; i < 2; ++i) {
            silent.queued.push_back(fillerOf(io));
            const tcp::endpoint to(boost::asio::ip::make_address(ip), 3804);
            (void)::connect(silent.queued.back()->native_handle(), to.data(), static_cast<socklen_t>(to.size()));
        }
    }

    // An endpoint as /proc/net/tcp shows it.
    static std::string procName(const tcp::endpoint& at)
    {
        char name[32];
        const auto address = at.address().to_v4().to_bytes();
        std::snprintf(name, sizeof name, "%02X%02X%02X%02X:%04X", address[3], address[2], address[1], address[0], at.port());
        return name;
    }

    boost::asio::io_context& io;
    const std::string ip;
    SilentHost silent;
    // When each of the unit's connections was first seen.
    std::map<std::string, std::chrono::steady_clock::time_point> seen;
    bool open = false;
    std::unique_ptr<tcp::socket> connected;
};

// A peer behind a link that takes a second to answer a connection, announcing itself every
// 300 ms beside 200 one-shot announcements a second from 32 hosts that never answer, is
// connected to: a connection begun for an announcer heard before is kept until it connects,
// and the one-shot announcers leave places free for such announcers. The connections opening
// stay within their bound throughout.
TEST_F(ModelHostilePeerTest, ASlowPeerIsConnectedAmidOneShotAnnouncers)
{
    boost::asio::io_context io;
    SilentAnnouncers hosts(io, "127.0.1.", 1, 32);
    auto& attackers = hosts.sockets;
    const unsigned short unitNode = unitNodeFrom(*attackers.front(), "127.0.1.1", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    auto peer = udpAt(io, "127.0.0.20");
    SlowHost slow(io, "127.0.0.20");
    const int before = connectingTo3804();
    std::atomic<bool> attacking{true};
    std::atomic<int> mostOpening{0};
    std::thread attack([&] {
        unsigned short node = 1000;
        while (attacking) {
            for (int k = 0; k < 2; ++k, ++node)
                attackers[node % attackers.size()]->send_to(
                    boost::asio::buffer(discoInfo(node, unitNode, "127.0.1." + std::to_string(1 + node % attackers.size()), true)),
                    udp::endpoint(UNIT_ADDRESS, 3804));
            mostOpening = std::max(mostOpening.load(), connectingTo3804() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The flood holds the places first.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    bool connected = false;
    const auto start = std::chrono::steady_clock::now();
    auto announce = start;
    while (!connected && std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
        if (std::chrono::steady_clock::now() >= announce) {
            peer->send_to(boost::asio::buffer(discoInfo(7, unitNode, "127.0.0.20", true)), udp::endpoint(UNIT_ADDRESS, 3804));
            announce += std::chrono::milliseconds(300);
        }
        connected = slow.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    attacking = false;
    attack.join();
    EXPECT_TRUE(connected) << took.count() << " ms\n" << unit.output();
    EXPECT_LE(mostOpening.load(), static_cast<int>(bounds::OPENING_CONNECTIONS));
}

// Announcements that all name one host that never answers, each with a new node number, 100 a
// second for 3 s, aim at most two connections a second at that host.
TEST_F(ModelHostilePeerTest, AnnouncementsAimFewConnectionsAtOneHost)
{
    boost::asio::io_context io;
    auto forger = udpAt(io, "127.0.0.9");
    const SilentHost silent(io, "127.0.0.9");
    const unsigned short unitNode = unitNodeFrom(*forger, "127.0.0.9", 40);
    ASSERT_NE(unitNode, 0) << unit.output();
    std::set<std::string> begun;
    const auto start = std::chrono::steady_clock::now();
    auto announce = start;
    unsigned short node = 1000;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        if (std::chrono::steady_clock::now() >= announce) {
            forger->send_to(boost::asio::buffer(discoInfo(node++, unitNode, "127.0.0.9", true)), udp::endpoint(UNIT_ADDRESS, 3804));
            announce += std::chrono::milliseconds(10);
        }
        for (const std::string& local : connectingTo("127.0.0.9"))
            begun.insert(local);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(node - 1000, 200) << "announcements sent";
    EXPECT_GE(begun.size(), 1u) << unit.output();
    EXPECT_LE(begun.size(), 3 * bounds::OPENING_BEGUN_PER_ADDRESS + bounds::OPENING_CONNECTIONS_PER_ADDRESS) << unit.output();
}

// Clients of the four DSP command servers, eight at once, each asking for verbose copies of
// commands that name words and files of their own: a line's kind is where it is made, never a
// client's word, and each kind prints a short burst a minute however the threads interleave.
TEST_F(ModelHostilePeerTest, CommandClientsWithWordsOfTheirOwnGrowTheLogByFewLines)
{
    const std::size_t before = unit.lines().size();
    std::vector<std::thread> clients;
    std::atomic<int> answers { 0 };
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&answers, c] {
            diagtest::Client dsp(19274 + 10 * (c % 4));
            if (!dsp.connected)
                return;
            dsp.readUntil("\r\n");
            std::mt19937 random(static_cast<unsigned int>(c));
            for (int i = 0; i < 60; ++i) {
                std::string word;
                for (int letter = 0; letter < 20; ++letter)
                    word += static_cast<char>('a' + random() % 26);
                dsp.send(i % 2 ? "--verbose echofile " + word + "\n" : "--verbose echo " + word + "\n");
            }
            // Verbose lines that only log answer nothing: a last line that fails answers, after
            // all of them.
            dsp.send("-rc module nosuch\n");
            if (dsp.readUntil("\r\n").find("unable to get id") != std::string::npos)
                ++answers;
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(answers.load(), 8) << unit.output();
    const std::vector<std::string> lines = unit.lines();
    // 480 verbose commands: a few places make their lines, each a burst of ten.
    EXPECT_LE(lines.size() - before, 60u) << unit.output();
}

// A peer with no session switching the configuration between 1 and 2 by UDP again and again:
// the switches happen, their lines print a burst of each a minute.
TEST_F(ModelHostilePeerTest, RepeatedConfigurationSwitchesByUdpAreBounded)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    boost::asio::io_context io;
    auto sender = udpAt(io, "127.0.0.9");
    const ZynbusAddressImpl node = peer.at(0, 0);
    const std::size_t before = unit.output().size();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) {
        ValueList sets;
        sets.add(SVInfo<unsigned int>(2, DT_ULONG, static_cast<unsigned int>(1 + i % 2)));
        sender->send_to(boost::asio::buffer(encodedOf(MultiSVSet(ZynbusAddressImpl(9), node, sets))),
                        udp::endpoint(UNIT_ADDRESS, 3804));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A configuration that is refused, said after the switches: they are all done.
    ValueList refused;
    refused.add(SVInfo<unsigned int>(2, DT_ULONG, 9));
    sender->send_to(boost::asio::buffer(encodedOf(MultiSVSet(ZynbusAddressImpl(9), node, refused))),
                    udp::endpoint(UNIT_ADDRESS, 3804));
    ASSERT_TRUE(unit.waitToSee("Configuration Change to 9 Refused", std::chrono::seconds(120))) << unit.output();
    const std::string grown = unit.output().substr(before);
    // A burst of each kind in every minute the switches took.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - start).count();
    const std::size_t bound = Vorn::PeriodicTrace::BURST * static_cast<std::size_t>(minutes + 2);
    // Lines of the switch itself, of the manager and of the product objects it sets up.
    const char* const switchLines[] = { "Configuration Completed Changing to: ", "Pushing SVs", "Activating config: ",
                                        "Presets Started", "storeCurrentSettings", "Changing samplerate",
                                        "Setting Host Priority:" };
    for (const char* line : switchLines) {
        std::size_t count = 0;
        for (std::size_t at = grown.find(line); at != std::string::npos; at = grown.find(line, at + 1))
            ++count;
        EXPECT_GE(count, 1u) << line << "\n" << grown;
        EXPECT_LE(count, bound)
            << line << "\n" << grown;
    }
    // Some were held back: their count comes at the end.
    unit.signal(SIGTERM);
    unit.waitForExit();
    for (const char* line : switchLines) {
        bool counted = false;
        for (const std::string& printed : unit.lines())
            counted = counted || (printed.find(line) != std::string::npos && printed.find("more since the last line") != std::string::npos);
        EXPECT_TRUE(counted) << line << "\n" << unit.output().substr(before);
    }
}

// A peer's Reset ends the unit at once (the platform's reboot): what its traces held back is
// printed, with the counts, before the end.
TEST_F(ModelHostilePeerTest, AResetPrintsWhatTheTracesHeldBack)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    const ZynbusAddressImpl me(peer.node);
    const unsigned int locates = Vorn::PeriodicTrace::BURST + 20;
    for (unsigned int i = 0; i < locates; ++i)
        peer.send(Locate(me, peer.at(0, 0), static_cast<unsigned short>(1000 + i), BLOCK()));
    ASSERT_TRUE(answered(peer)) << unit.output();
    peer.send(Reset(me, peer.at(0, 0), peer.serial));
    EXPECT_EQ(0, unit.waitForExit()) << unit.output();
    EXPECT_TRUE(unit.saw("Unit reboot requested")) << unit.output();
    EXPECT_TRUE(unit.saw("locateReceived( time= " + std::to_string(1000 + locates - 1) + "ms ) (20 more since the last line)"))
        << unit.output();
}

// Persistent junk streams on port 3804: each connection is closed at its first message whose
// length is out of range, and no read is started on it after that, not even by a read that had
// completed before the close (it would fail on the closed socket, a line each time).
TEST_F(ModelHostilePeerTest, NoReadFollowsTheCloseOfAJunkStream)
{
    boost::asio::io_context io;
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    std::mt19937 random(11);
    bytes junk(256 * 1024);
    for (auto& byte : junk)
        byte = static_cast<unsigned char>(random());
    for (int i = 0; i < 60; ++i) {
        tcp::socket stream(io, tcp::v4());
        stream.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.4"), 0));
        stream.connect(tcp::endpoint(UNIT_ADDRESS, 3804));
        boost::system::error_code ignored;
        // Written until the unit closes the connection.
        for (int round = 0; round < 8 && !ignored; ++round)
            boost::asio::write(stream, boost::asio::buffer(junk), ignored);
    }
    ASSERT_TRUE(answered(peer)) << unit.output();
    // Held lines are printed at the end.
    unit.signal(SIGTERM);
    unit.waitForExit();
    EXPECT_FALSE(unit.saw("Bad file descriptor")) << unit.output();
}

namespace {

// Clients of the console (19272) and of the four DSP command servers, two per port, each
// sending lines the servers' input threads hand on and trace, connecting again whenever the
// unit closes them, until the object goes. `host` is the unit's address they connect to.
class BusyClients {
public:
    explicit BusyClients(const std::string& host)
    {
        for (unsigned short port : { 19272, 19274, 19284, 19294, 19304, 19272, 19274, 19284 })
            threads.emplace_back([this, host, port] { run(host, port); });
    }
    ~BusyClients()
    {
        stopping = true;
        for (std::thread& thread : threads)
            thread.join();
    }
    // Lines sent so far by all of them together.
    long sent() const { return lines.load(); }

private:
    void run(const std::string& host, unsigned short port)
    {
        const std::string line = port == 19272 ? "get \\\\nowhere\\SV\\Nothing\n" : "--verbose echofile junkword\n";
        std::string batch;
        for (int i = 0; i < 64; ++i)
            batch += line;
        boost::asio::io_context io;
        while (!stopping) {
            tcp::socket socket(io);
            boost::system::error_code error;
            socket.connect(tcp::endpoint(boost::asio::ip::make_address(host), port), error);
            while (!error && !stopping) {
                // A short wait for room: the loop sees the end of the test, or of the unit.
                pollfd room{socket.native_handle(), POLLOUT, 0};
                if (::poll(&room, 1, 100) != 1)
                    continue;
                const ssize_t n = ::send(socket.native_handle(), batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN)
                    break;
                if (n > 0)
                    lines += n / static_cast<long>(line.size());
            }
            if (error && !stopping) {
                pollfd none{-1, 0, 0};
                ::poll(&none, 0, 10); // the port not open yet, or the unit gone: again shortly
            }
        }
    }

    std::atomic<bool> stopping { false };
    std::atomic<long> lines { 0 };
    std::vector<std::thread> threads;
};

// Waits until the clients have sent `count` lines more.
bool busyFor(const BusyClients& clients, long count)
{
    const long until = clients.sent() + count;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (clients.sent() < until)
        if (std::chrono::steady_clock::now() > limit)
            return false;
        else
            std::this_thread::yield();
    return true;
}

} // namespace

// The ends of the unit while the input threads of its consoles and command servers trace
// line after line: each ends in order with its status, nothing used after it went. The
// stack's failure after the boot (the adapter's address changed to one whose port 3804
// another program holds) returns from main, through the exit handlers and the destructors of
// statics; a peer's Reset ends the process at once.
TEST_F(ModelHostilePeerTest, TheUnitEndsInOrderWhileItsInputThreadsTrace)
{
    // The loopback's first address goes: the Ethernet manager's next look finds the adapter
    // at 10.9.0.1, where another program listens on 3804.
    boost::asio::io_context io;
    tcp::acceptor holder(io, tcp::v4());
    holder.set_option(boost::asio::socket_base::reuse_address(true));
    holder.bind(tcp::endpoint(boost::asio::ip::make_address("10.9.0.1"), 3804));
    holder.listen();
    {
        BusyClients clients("10.9.0.1");
        ASSERT_TRUE(busyFor(clients, 20000)) << unit.output();
        ASSERT_EQ(0, std::system("ip addr del 127.0.0.1/8 dev lo"));
        EXPECT_EQ(1, unit.waitForExit(std::chrono::seconds(90))) << unit.output();
    }
    EXPECT_TRUE(unit.saw("Error starting ZynBus stack: port 3804: Address already in use")) << unit.output();
    EXPECT_EQ("", unit.sanitizerReport()) << unit.output();
    EXPECT_FALSE(unit.saw("Rec signal")) << unit.output();
}

TEST_F(ModelHostilePeerTest, AResetEndsTheUnitInOrderWhileItsInputThreadsTrace)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    {
        BusyClients clients("127.0.0.1");
        ASSERT_TRUE(busyFor(clients, 20000)) << unit.output();
        peer.send(Reset(ZynbusAddressImpl(peer.node), peer.at(0, 0), peer.serial));
        EXPECT_EQ(0, unit.waitForExit()) << unit.output();
    }
    EXPECT_TRUE(unit.saw("Unit reboot requested")) << unit.output();
    EXPECT_EQ("", unit.sanitizerReport()) << unit.output();
    EXPECT_FALSE(unit.saw("Rec signal")) << unit.output();
}
