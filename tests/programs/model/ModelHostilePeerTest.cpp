// A running `model` against careless or hostile peers on port 3804: connections that never
// identify themselves, first parts of long messages that never finish, Goodbyes for another
// peer.
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/MessageIds.h"
#include "tests/programs/model/AgentPeer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

using namespace zynbuslibrary;
using agentpeer::encodedOf;
using agentpeer::Peer;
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
bool answered(Peer& peer)
{
    peer.send(GetNetworkInfo(ZynbusAddressImpl(peer.node), ZynbusAddressImpl(peer.unit), BLOCK()));
    return !peer.next(MSG_GET_NETWORK_INFO, std::chrono::seconds(30)).empty();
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

} // namespace
