#include "drivers/DigBoardProtocol.h"
#include "drivers/FPProtocol.h"
#include "tests/drivers/FakePort.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testdrivers::FakePort;
using Bytes = std::vector<unsigned char>;

namespace {

template <class Protocol, class Message>
struct Link {
    Link() : port(std::make_shared<FakePort>()), protocol(port)
    {
        protocol.setPacketListener([this](std::shared_ptr<Message> m) { received.push_back(m); });
    }
    Bytes build(std::uint8_t command, const Bytes& data)
    {
        Message m(command, static_cast<std::uint32_t>(data.size()), data.empty() ? nullptr : data.data());
        unsigned char buffer[255];
        std::size_t size = 0;
        protocol.buildMessage(m, buffer, size);
        return Bytes(buffer, buffer + size);
    }
    std::shared_ptr<FakePort> port;
    Protocol protocol;
    std::vector<std::shared_ptr<Message>> received;
};

using PanelLink = Link<FPProtocol, fpMessage>;
using BoardLink = Link<DigBoardProtocol, DigBoardMessage>;

}

TEST(SerialFrames, ChecksumAndBuiltFrames)
{
    const std::uint8_t data[] = {0x01, 0x02};
    EXPECT_EQ(SerialFrameMessage::checksumOf(data, 2), 0x0102);
    const std::uint8_t negative[] = {0x80};
    EXPECT_EQ(SerialFrameMessage::checksumOf(negative, 1), 0x007F);
    fpMessage noBytes(0x86, 2, nullptr);
    EXPECT_EQ(noBytes.length, 0u);
    EXPECT_EQ(noBytes.checksum, 0);
    EXPECT_EQ(noBytes.inverse, 0x79);

    BoardLink board;
    EXPECT_EQ(board.build(0x80, {}), (Bytes {0x80, 0x7F}));
    EXPECT_EQ(board.build(0xBF, {}), (Bytes {0xBF, 0x40}));
    PanelLink panel;
    EXPECT_EQ(panel.build(0x86, {0x05, 0x20}), (Bytes {0x86, 0x79, 0x05, 0x20, 0x01, 0x24}));

    // The builder computes the checksum itself, and refuses what no frame can hold.
    fpMessage stale(0x86, 1);
    stale.data[0] = 0x10;
    stale.checksum = 0xBEEF;
    unsigned char buffer[255];
    std::size_t size = 99;
    panel.protocol.buildMessage(stale, buffer, size);
    EXPECT_EQ(Bytes(buffer, buffer + size), (Bytes {0x86, 0x79, 0x10, 0x01, 0x0F}));
    panel.protocol.buildMessage(stale, nullptr, size);
    EXPECT_EQ(size, 0u);
    Bytes big(252, 1);
    fpMessage tooLong(0x86, 252, big.data());
    panel.protocol.buildMessage(tooLong, buffer, size);
    EXPECT_EQ(size, 0u);
}

TEST(SerialFrames, VersionReplyAcrossChunksAndBadChecksum)
{
    PanelLink panel;
    panel.port->deliver({0xFF});
    panel.port->deliver({0x00, 0x01});
    panel.port->deliver({0x02, 0x01, 0x02});
    ASSERT_EQ(panel.received.size(), 1u);
    EXPECT_EQ(panel.received[0]->command, 0xFF);
    EXPECT_EQ(panel.received[0]->data, (Bytes {0x01, 0x02}));

    testing::internal::CaptureStdout();
    panel.port->deliver({0xFF, 0x00, 0x01, 0x02, 0x01, 0x03, 0xC0, 0x3F});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Invalid Checksum detected in FPProtocol\n");
    ASSERT_EQ(panel.received.size(), 2u) << "the frame after a bad one still arrives";
    EXPECT_EQ(panel.received[1]->command, 0xC0);
}

TEST(SerialFrames, PanelLinkSkipsUnknownBytesOneAtATime)
{
    PanelLink panel;
    testing::internal::CaptureStdout();
    panel.port->deliver({0x55, 0xC0, 0x3F, 0xC6, 0x39});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Unkown Message received in FPProtocol: U\n");
    ASSERT_EQ(panel.received.size(), 2u);
    EXPECT_EQ(panel.received[0]->command, 0xC0);
    EXPECT_EQ(panel.received[1]->command, 0xC6);
}

TEST(SerialFrames, BoardLinkTakesUnknownCommandsAsTwoByteFrames)
{
    BoardLink board;
    board.port->deliver({0xC2, 0x3D, 0xC0, 0x3F});
    ASSERT_EQ(board.received.size(), 2u);
    EXPECT_EQ(board.received[0]->command, 0xC2);
    EXPECT_EQ(board.received[0]->length, 0u);

    testing::internal::CaptureStdout();
    board.port->deliver({0xFF, 0x00, 0x07, 0x00, 0x01, 0x07});
    board.port->deliver({0xFF, 0x00, 0x07, 0x00, 0x01, 0x06});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid Checksum detected in DigBoardProtocol\n");
    ASSERT_EQ(board.received.size(), 3u);
    EXPECT_EQ(board.received[2]->data, (Bytes {0x07, 0x00}));
}

TEST(SerialFrames, LatestProtocolOnAPortReceives)
{
    auto port = std::make_shared<FakePort>();
    DigBoardProtocol first(port);
    DigBoardProtocol second(port);
    EXPECT_EQ(port->listener, &second);
}
