// A running `model` against peers that send long messages in parts and never finish them,
// hold all the memory for them, or stream junk lengths.
#include "tests/programs/model/HostilePeers.h"

struct ModelLongMessageTest : HostilePeerUnit {};

// First parts of long messages that never finish hold what they carried, not what they
// announce.
TEST_F(ModelLongMessageTest, UnfinishedLongMessagesHoldWhatArrived)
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

// Two peers that keep all the memory for long messages with unfinished ones keep no other
// peer's long message out; the parts the unit refuses are one line each a minute.
TEST_F(ModelLongMessageTest, PeersHoldingAllLongMessageMemoryKeepNoMessageOut)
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
    // The refusals all came before the answer, but their line reaches the output on a path of
    // its own: wait for it.
    EXPECT_TRUE(unit.waitToSee("Multipart message larger than the reassembly limit", std::chrono::seconds(30))) << unit.output();
    const std::string output = unit.output();
    EXPECT_EQ(occurrences(output, "Multipart message larger than the reassembly limit"), 1u) << output;
    EXPECT_EQ(occurrences(output, "Multipart message larger than the reassembly limit\n"), 1u) << output;
}

// Persistent junk streams on port 3804: each connection is closed at its first message whose
// length is out of range, and no read is started on it after that, not even by a read that had
// completed before the close (it would fail on the closed socket, a line each time).
TEST_F(ModelLongMessageTest, NoReadFollowsTheCloseOfAJunkStream)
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
