#include "network/messages/MultiPart.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/messages/TestBytes.h"

#include <gtest/gtest.h>

using namespace zynbuslibrary;
using zbtest::hex;
using zbtest::toHex;

namespace {

const ZynbusAddressImpl SOURCE(0x0102, 3, 0x040506);
const ZynbusAddressImpl DESTINATION(0x0A0B, 1, 2);

class Payload : public ZynbusMessage {
public:
    explicit Payload(std::size_t size) : ZynbusMessage(MessageHeader(0x0100, SOURCE, DESTINATION))
    {
        for (std::size_t i = 0; i < size; ++i)
            _data.push_back(static_cast<unsigned char>(i * 7));
        updateMessageLength();
    }
    void encodePayload(bytes& out) const override { out.insert(out.end(), _data.begin(), _data.end()); }
    void decodePayload(const bytes&) override {}
    unsigned int calculatePayloadLength() const override { return static_cast<unsigned int>(_data.size()); }

private:
    bytes _data;
};

class RecordingNode : public MultiPartNode {
public:
    explicit RecordingNode(unsigned int max) : _max(max) {}
    unsigned int getMaxMessageSize() const override { return _max; }
    void writePart(const bytes& part) override { parts.push_back(part); }
    void onReassembledMessage(const bytes& message) override { delivered.push_back(message); }

    std::vector<bytes> parts;
    std::vector<bytes> delivered;

private:
    unsigned int _max;
};

// Cuts a 150-byte payload with a session header (27 bytes) for a peer maximum of 100.
std::vector<bytes> cutExample(unsigned short firstSequence, bytes* whole = nullptr)
{
    Payload message(150);
    message.setSessionNumber(0x5151);
    message.setFlags(FLAG_GUARANTEED | FLAG_SESSION);
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    MessageHeader::resetSequenceNumber();
    // Bring the counter to the wanted value: the cutter consumes two numbers (the whole
    // message and its header) before the parts.
    MessageHeader dummy(1, SOURCE, DESTINATION);
    bytes scratch;
    for (unsigned int i = 0; i < static_cast<unsigned short>(firstSequence - 2); ++i)
        dummy.encode(scratch);
    handler.sendMessage(&node, message);
    if (whole) {
        whole->clear();
        message.encode(*whole);
    }
    return node.parts;
}

unsigned short sequenceOf(const bytes& b)
{
    return static_cast<unsigned short>((b[23] << 8) | b[24]);
}

class MultiPartReceive : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test sees the first refusal of each kind.
        MultiPartMessageHandler::refusalTrace().forget();
        capture();
    }
    void TearDown() override
    {
        if (_capturing)
            output();
    }
    void capture()
    {
        nettest::captureOutput();
        _capturing = true;
    }
    std::string output()
    {
        _capturing = false;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool _capturing = false;
};

} // namespace

TEST(MultiPartSendTest, CutsIntoPartsThatFitThePeer)
{
    std::vector<bytes> parts = cutExample(10);
    ASSERT_EQ(parts.size(), 3u);
    const unsigned int lengths[] = {100, 100, 49};
    const unsigned int remaining[] = {150, 83, 16};
    for (int i = 0; i < 3; ++i) {
        MessageHeader header(parts[i]);
        EXPECT_EQ(header.getHeaderLength(), 33);
        EXPECT_EQ(header.getMessageLength(), lengths[i]);
        EXPECT_EQ(parts[i].size(), lengths[i]);
        EXPECT_EQ(header.getMultipartBytesRemaining(), remaining[i]);
        EXPECT_EQ(header.getMultipartStartSequenceNumber(), 10);
        EXPECT_EQ(header.getSequenceNumber(), 10 + i);
        EXPECT_EQ(header.getSessionNumber(), 0x5151);
        EXPECT_EQ(header.getFlags(), FLAG_GUARANTEED | FLAG_SESSION | FLAG_MULTIPART);
    }
}

TEST(MultiPartSendTest, RefusesAMaximumThatLeavesNoRoom)
{
    Payload message(10);
    RecordingNode node(31);
    MultiPartMessageHandler handler;
    nettest::captureOutput();
    EXPECT_THROW(handler.sendMessage(&node, message), NetworkException);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(node.parts.empty());
}

TEST_F(MultiPartReceive, ReassemblesPartsIntoTheCutMessage)
{
    bytes whole;
    std::vector<bytes> parts = cutExample(10, &whole);
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    for (const bytes& part : parts)
        handler.handleMessage(&node, MessageHeader(part), part);
    EXPECT_EQ(output(), "");
    ASSERT_EQ(node.delivered.size(), 1u);
    const bytes& message = node.delivered[0];
    MessageHeader header(message);
    EXPECT_EQ(header.getHeaderLength(), 27);
    EXPECT_EQ(header.getMessageLength(), 177u);
    EXPECT_EQ(message.size(), 177u);
    EXPECT_FALSE(header.isMultipartMessage());
    EXPECT_EQ(header.getSequenceNumber(), 10);
    EXPECT_EQ(header.getSessionNumber(), 0x5151);
    EXPECT_EQ(bytes(message.begin() + 25, message.end()), bytes(whole.begin() + 25, whole.end()));
    EXPECT_EQ(handler.getOpenSequenceCount(), 0u);
}

TEST_F(MultiPartReceive, SequenceNumbersWrapPastTheTop)
{
    std::vector<bytes> parts = cutExample(0xFFFF);
    ASSERT_EQ(sequenceOf(parts[1]), 0);
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    for (const bytes& part : parts)
        handler.handleMessage(&node, MessageHeader(part), part);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(node.delivered.size(), 1u);
}

TEST_F(MultiPartReceive, ASecondFirstPartDropsTheOpenSequence)
{
    std::vector<bytes> parts = cutExample(10);
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    handler.handleMessage(&node, MessageHeader(parts[0]), parts[0]);
    handler.handleMessage(&node, MessageHeader(parts[0]), parts[0]);
    EXPECT_EQ(output(), "Multipart message sequence error\n");
    EXPECT_EQ(handler.getOpenSequenceCount(), 0u);
    capture();
    handler.handleMessage(&node, MessageHeader(parts[1]), parts[1]); // its first part is gone
    handler.handleMessage(&node, MessageHeader(parts[2]), parts[2]);
    EXPECT_EQ(output(), "");
    EXPECT_TRUE(node.delivered.empty());
}

TEST_F(MultiPartReceive, InterleavedMessagesAreKeptApart)
{
    std::vector<bytes> a = cutExample(10);
    std::vector<bytes> b = cutExample(20);
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    for (int i = 0; i < 3; ++i) {
        handler.handleMessage(&node, MessageHeader(a[i]), a[i]);
        handler.handleMessage(&node, MessageHeader(b[i]), b[i]);
    }
    EXPECT_EQ(output(), "");
    ASSERT_EQ(node.delivered.size(), 2u);
    EXPECT_EQ(MessageHeader(node.delivered[0]).getSequenceNumber(), 10);
    EXPECT_EQ(MessageHeader(node.delivered[1]).getSequenceNumber(), 20);
}

TEST_F(MultiPartReceive, PartsThatDisagreeWithTheirHeaderAreRefused)
{
    std::vector<bytes> parts = cutExample(10);
    RecordingNode node(100);
    MultiPartMessageHandler handler;

    bytes badLength = parts[0];
    badLength[1] = 40; // header length byte
    handler.handleMessage(&node, MessageHeader(badLength), badLength);
    bytes truncated(parts[0].begin(), parts[0].end() - 1); // message length field says 100
    handler.handleMessage(&node, MessageHeader(parts[0]), truncated);
    // The second refusal of the kind within the period is only counted.
    EXPECT_EQ(output(), "Multipart message header does not match its bytes\n");
    EXPECT_EQ(handler.getOpenSequenceCount(), 0u);

    // A later part carrying more data than is left.
    capture();
    handler.handleMessage(&node, MessageHeader(parts[0]), parts[0]);
    handler.handleMessage(&node, MessageHeader(parts[1]), parts[1]);
    handler.handleMessage(&node, MessageHeader(parts[1]), parts[1]);
    handler.handleMessage(&node, MessageHeader(parts[1]), parts[1]);
    EXPECT_EQ(output(), "Multipart message data larger the specified size\n");
    EXPECT_EQ(handler.getOpenSequenceCount(), 0u);
    EXPECT_TRUE(node.delivered.empty());
}

TEST_F(MultiPartReceive, HugeAnnouncedSizesAreRefusedWithoutAllocating)
{
    std::vector<bytes> parts = cutExample(10);
    bytes huge = parts[0];
    // bytes remaining = 0xFFFFFFFF at offset 27..30 (after the 2-byte start number)
    huge[27] = huge[28] = huge[29] = huge[30] = 0xFF;
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    handler.handleMessage(&node, MessageHeader(huge), huge);
    EXPECT_EQ(output(), "Multipart message larger than the reassembly limit\n");
    EXPECT_EQ(handler.getOpenSequenceCount(), 0u);
}

// A peer can have its parts refused without end: each kind of refusal is one line a period,
// the next one with the count of those in between.
TEST_F(MultiPartReceive, RefusalsAreTracedOncePerPeriodWithACount)
{
    bytes huge = cutExample(10)[0];
    huge[27] = huge[28] = huge[29] = huge[30] = 0xFF;
    const bytes repeated = cutExample(20)[0];
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    auto now = std::chrono::steady_clock::now();
    handler.setClock([&now] { return now; });
    for (int i = 0; i < 1000; ++i)
        handler.handleMessage(&node, MessageHeader(huge), huge);
    handler.handleMessage(&node, MessageHeader(repeated), repeated);
    handler.handleMessage(&node, MessageHeader(repeated), repeated);
    EXPECT_EQ(output(), "Multipart message larger than the reassembly limit\nMultipart message sequence error\n");
    capture();
    now += MultiPartMessageHandler::TRACE_PERIOD - std::chrono::seconds(1);
    handler.handleMessage(&node, MessageHeader(huge), huge);
    EXPECT_EQ(output(), "");
    capture();
    now += std::chrono::seconds(1);
    handler.handleMessage(&node, MessageHeader(huge), huge);
    EXPECT_EQ(output(), "Multipart message larger than the reassembly limit (1000 more since the last line)\n");
}

TEST_F(MultiPartReceive, OpenSequencesAreCappedAndExpire)
{
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    auto now = std::chrono::steady_clock::time_point();
    handler.setClock([&now] { return now; });
    std::vector<std::vector<bytes>> messages;
    for (unsigned short s = 0; s < MultiPartMessageHandler::MAX_OPEN_SEQUENCES + 2; ++s) {
        messages.push_back(cutExample(static_cast<unsigned short>(100 + 10 * s)));
        handler.handleMessage(&node, MessageHeader(messages.back()[0]), messages.back()[0]);
        now += std::chrono::seconds(1);
    }
    EXPECT_EQ(handler.getOpenSequenceCount(), MultiPartMessageHandler::MAX_OPEN_SEQUENCES);
    // The oldest was dropped; the newest completes.
    for (int i = 1; i < 3; ++i) {
        handler.handleMessage(&node, MessageHeader(messages[0][i]), messages[0][i]);
        handler.handleMessage(&node, MessageHeader(messages.back()[i]), messages.back()[i]);
    }
    EXPECT_EQ(node.delivered.size(), 1u);

    now += MultiPartMessageHandler::SEQUENCE_TIMEOUT + std::chrono::seconds(1);
    std::vector<bytes> late = cutExample(7);
    handler.handleMessage(&node, MessageHeader(late[0]), late[0]);
    EXPECT_EQ(handler.getOpenSequenceCount(), 1u);
}

TEST_F(MultiPartReceive, AFirstPartCarryingEverythingIsDeliveredAtOnce)
{
    Payload message(20);
    RecordingNode sender(100);
    MultiPartMessageHandler handler;
    // Force a cut into a single part by cutting for a peer whose maximum exceeds the message.
    handler.sendMessage(&sender, message);
    ASSERT_EQ(sender.parts.size(), 1u);
    RecordingNode node(100);
    handler.handleMessage(&node, MessageHeader(sender.parts[0]), sender.parts[0]);
    EXPECT_EQ(output(), "");
    ASSERT_EQ(node.delivered.size(), 1u);
    EXPECT_EQ(node.delivered[0].size(), 45u);
}

namespace {

// The parts of a message of `size` payload bytes cut for a peer that takes `max` at a time.
std::vector<bytes> cut(std::size_t size, unsigned int max)
{
    RecordingNode node(max);
    MultiPartMessageHandler().sendMessage(&node, Payload(size));
    return node.parts;
}

} // namespace

// A sequence holds what has arrived of it, not what its first part announces, and a part
// that brings no data does not keep it from going stale.
TEST_F(MultiPartReceive, ASequenceHoldsWhatHasArrived)
{
    RecordingNode node(100);
    MultiPartMessageHandler handler;
    auto now = std::chrono::steady_clock::time_point();
    handler.setClock([&now] { return now; });
    std::vector<bytes> parts = cut(MultiPartMessageHandler::MAX_REASSEMBLED_SIZE - 100, 120);
    handler.handleMessage(&node, MessageHeader(parts[0]), parts[0]);
    ASSERT_EQ(handler.getOpenSequenceCount(), 1u);
    EXPECT_LE(handler.getHeldBytes(), 256u);
    for (int i = 1; i < 1000; ++i)
        handler.handleMessage(&node, MessageHeader(parts[i]), parts[i]);
    EXPECT_LE(handler.getHeldBytes(), 2u * 1000 * 120);
    EXPECT_GE(handler.getHeldBytes(), 1000u * 80);

    // A part of the same sequence with no data, every 20 s.
    bytes empty = parts[1000];
    const std::size_t headerLength = MessageHeader(empty).getHeaderLength();
    empty.resize(headerLength);
    empty[2] = static_cast<unsigned char>(headerLength >> 24);
    empty[3] = static_cast<unsigned char>(headerLength >> 16);
    empty[4] = static_cast<unsigned char>(headerLength >> 8);
    empty[5] = static_cast<unsigned char>(headerLength);
    now += std::chrono::seconds(20);
    handler.handleMessage(&node, MessageHeader(empty), empty);
    now += std::chrono::seconds(20);
    handler.handleMessage(&node, MessageHeader(empty), empty);
    EXPECT_EQ(handler.getOpenSequenceCount(), 0u) << "kept alive by parts without data";
    EXPECT_TRUE(node.delivered.empty());
    EXPECT_EQ(output(), "");
}

namespace {

// A handler that keeps `count` messages of about 1 MiB all but complete: they hold 1 MiB each.
std::unique_ptr<MultiPartMessageHandler> greedy(std::size_t count, RecordingNode& node)
{
    auto handler = std::make_unique<MultiPartMessageHandler>();
    for (std::size_t m = 0; m < count; ++m) {
        const std::vector<bytes> parts = cut(MultiPartMessageHandler::MAX_REASSEMBLED_SIZE - 100, 64 * 1024);
        for (std::size_t p = 0; p + 1 < parts.size(); ++p)
            handler->handleMessage(&node, MessageHeader(parts[p]), parts[p]);
    }
    return handler;
}

} // namespace

// Every unfinished sequence of the process together stays within its bound. When it is
// full, the peer that holds the most gives up its oldest message for a peer that holds less;
// a peer that holds as much as any other is refused and pushes nobody out.
TEST_F(MultiPartReceive, ThePeerThatHoldsTheMostMakesWay)
{
    RecordingNode node(100);
    std::vector<std::unique_ptr<MultiPartMessageHandler>> holders;
    holders.push_back(greedy(MultiPartMessageHandler::MAX_OPEN_SEQUENCES, node));
    holders.push_back(greedy(MultiPartMessageHandler::MAX_OPEN_SEQUENCES, node));
    ASSERT_EQ(holders[0]->getOpenSequenceCount() + holders[1]->getOpenSequenceCount(), 16u);
    EXPECT_GT(MultiPartMessageSequence::getHeldBytesOfAll(),
              MultiPartMessageSequence::MAX_HELD_BYTES - MultiPartMessageHandler::MAX_REASSEMBLED_SIZE / 2);
    EXPECT_EQ(output(), "");

    // One of the two holding the most opens a ninth message: refused.
    capture();
    const std::vector<bytes> more = cut(200 * 1024, 64 * 1024);
    holders[0]->handleMessage(&node, MessageHeader(more[0]), more[0]);
    EXPECT_EQ(output(), "Multipart reassembly memory full\n");
    EXPECT_EQ(holders[0]->getOpenSequenceCount() + holders[1]->getOpenSequenceCount(), 16u);

    // Other peers' messages go through whole, one after the other.
    for (int peer = 0; peer < 3; ++peer) {
        MultiPartMessageHandler other;
        for (const bytes& part : cut(200 * 1024, 64 * 1024))
            other.handleMessage(&node, MessageHeader(part), part);
        EXPECT_EQ(node.delivered.size(), static_cast<std::size_t>(peer + 1));
        EXPECT_LE(MultiPartMessageSequence::getHeldBytesOfAll(), MultiPartMessageSequence::MAX_HELD_BYTES);
    }
    // One message of one of the two made way; what it held served the others.
    EXPECT_EQ(holders[0]->getOpenSequenceCount() + holders[1]->getOpenSequenceCount(), 15u);
    holders.clear();
    EXPECT_EQ(MultiPartMessageSequence::getHeldBytesOfAll(), 0u);
}
