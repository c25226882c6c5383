// Shared by the tests of a running `model` against careless or hostile peers on port 3804
// (opening places, take-over and take-back, long messages, the log, the unit's ends): a
// peer's sockets and messages, hosts that never answer, what /proc shows of the unit's
// connections, and the fixture that boots the unit with its agent.
#pragma once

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

namespace hostile {

const unsigned char MAC[6] = {0, 1, 2, 3, 4, 5};
const auto UNIT_ADDRESS = boost::asio::ip::make_address("127.0.0.1");

// The first part of a message that announces `announced` payload bytes and carries 8.
inline bytes firstPart(unsigned short from, unsigned short to, unsigned int announced)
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
inline bool answered(Peer& peer, std::chrono::milliseconds limit = std::chrono::seconds(30))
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
inline std::unique_ptr<udp::socket> udpAt(boost::asio::io_context& io, const std::string& ip)
{
    auto socket = std::make_unique<udp::socket>(io, udp::v4());
    socket->set_option(boost::asio::socket_base::reuse_address(true));
    socket->bind(udp::endpoint(boost::asio::ip::make_address(ip), 3804));
    return socket;
}

// A TCP listener on port 3804 of `ip` that accepts nothing; with `backlog` 0 and its queue
// full, connections to it stay unanswered.
inline std::unique_ptr<tcp::acceptor> listenerAt(boost::asio::io_context& io, const std::string& ip, int backlog)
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

inline std::unique_ptr<tcp::socket> fillerOf(boost::asio::io_context& io)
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
inline bytes discoInfo(unsigned short node, unsigned short to, const std::string& named, bool information,
                unsigned short keepAliveMs = 10000)
{
    DiscoInfo disco(ZynbusAddressImpl(node), ZynbusAddressImpl(to), BLOCK(),
                    NetworkInfo(false, MAC, boost::asio::ip::make_address_v4(named).to_uint(), 0xFF000000, 0),
                    keepAliveMs);
    disco.setInformationFlag(information);
    return encodedOf(disco);
}

// The datagram that arrives on the socket within the time, or nothing.
inline bytes datagramOn(udp::socket& socket, std::chrono::milliseconds limit)
{
    pollfd p{socket.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1)
        return bytes();
    bytes datagram(2048);
    const ssize_t got = ::recv(socket.native_handle(), datagram.data(), datagram.size(), 0);
    datagram.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return datagram;
}

inline bool connectionWaits(tcp::acceptor& listener, std::chrono::milliseconds limit)
{
    pollfd p{listener.native_handle(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

// Connections of this network now connecting to port 3804 (the unit's, the only ones that
// open towards that port and wait).
inline int connectingTo3804()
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

// Waits until at least `count` more connections than `before` are connecting to port 3804,
// within `limit`; the most seen at one reading.
inline int awaitConnecting(int before, int count, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int held = 0;
    while ((held = connectingTo3804() - before) < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return held;
}

// The local ends (address:port, as /proc/net/tcp shows them) of this network's connections now
// connecting to port 3804 of `ip`.
inline std::set<std::string> connectingTo(const std::string& ip)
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
inline bool readMessages(tcp::socket& socket, std::chrono::milliseconds limit, const std::function<bool(const bytes&)>& each)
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
inline bool staleConnectionTaken(tcp::socket& stale, std::chrono::milliseconds limit = std::chrono::seconds(30))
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
inline unsigned short unitNodeFrom(udp::socket& socket, const std::string& ip, unsigned short node)
{
    socket.send_to(boost::asio::buffer(discoInfo(node, 0xFFFF, ip, false)), udp::endpoint(UNIT_ADDRESS, 3804));
    const bytes reply = datagramOn(socket, std::chrono::seconds(20));
    return reply.empty() ? 0 : DiscoInfo(reply).getNodeAddress();
}

inline std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace hostile

using namespace hostile;

// A unit booted with its agent, stopped in order after each test; each theme's fixture is one.
struct HostilePeerUnit : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(agentpeer::startWithAgent(unit)) << unit.output(); }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    ModelProcess unit;
};
