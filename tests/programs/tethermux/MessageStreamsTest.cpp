#include "programs/tethermux/MessageStreams.h"

#include "programs/tethermux/Messages.h"
#include "tests/programs/tethermux/BridgeFixture.h"

#include <gtest/gtest.h>

namespace {

using tethermux::AmbervaultRequest;
using tethermux::AmbervaultRxMessageStream;
using tethermux::AmbervaultTxMessageStream;

std::vector<unsigned char> header(uint16_t type, uint32_t length)
{
    return { static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8),
             static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
             static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24) };
}

TEST(RxMessageStream, AssemblesAFrameByteByByteAsWhole)
{
    auto frame = header(0, 4);
    frame.insert(frame.end(), { 7, 0, 0, 0 });
    AmbervaultRxMessageStream byByte;
    for (size_t i = 0; i < frame.size(); ++i) {
        EXPECT_FALSE(byByte.IsValid());
        EXPECT_EQ(1u, byByte.write(&frame[i], 1));
    }
    EXPECT_TRUE(byByte.IsValid());
    EXPECT_EQ(0u, byByte.write(frame.data(), 1));

    AmbervaultRxMessageStream whole;
    frame.push_back(99); // the start of the next frame is left
    EXPECT_EQ(10u, whole.write(frame.data(), static_cast<unsigned>(frame.size())));
    EXPECT_TRUE(whole.IsValid());
    EXPECT_EQ(0, whole.readShort());
    EXPECT_EQ(4, whole.readInt());
    EXPECT_EQ(7, whole.readInt());
    EXPECT_FALSE(whole.overrun());
}

TEST(RxMessageStream, PayloadLengthLimits)
{
    tethermuxtest::ConsoleCapture console;
    AmbervaultRxMessageStream empty;
    auto h0 = header(2, 0);
    EXPECT_EQ(6u, empty.write(h0.data(), 6));
    EXPECT_TRUE(empty.IsValid());

    AmbervaultRxMessageStream largest;
    std::vector<unsigned char> frame = header(14, 8186);
    frame.resize(8192, 0xAB);
    EXPECT_EQ(8192u, largest.write(frame.data(), 8192));
    EXPECT_TRUE(largest.IsValid());
    EXPECT_EQ("", console.text());

    AmbervaultRxMessageStream tooLarge;
    auto h = header(14, 8187);
    EXPECT_EQ(6u, tooLarge.write(h.data(), 6));
    EXPECT_FALSE(tooLarge.IsValid());
    EXPECT_EQ(0u, tooLarge.size());
    EXPECT_EQ("invalid size read - 8187\nInvalid header - dumping message\n", console.text());
}

TEST(RxMessageStream, ReadsStayWithinTheFrame)
{
    tethermuxtest::ConsoleCapture console;
    auto frame = header(17, 12);
    // string count 0, string count with the sign bit set, then 4 bytes.
    frame.insert(frame.end(), { 0, 0, 0, 0, 0x01, 0, 0, 0x80, 'a', 'b', 'c', 'd' });
    AmbervaultRxMessageStream s;
    s.write(frame.data(), static_cast<unsigned>(frame.size()));
    s.readShort();
    s.readInt();
    EXPECT_EQ("", AmbervaultRequest::readString(s));
    EXPECT_EQ("", AmbervaultRequest::readString(s));
    EXPECT_EQ(4u, s.remaining());
    char out[10] = {};
    EXPECT_EQ(4u, s.read(out, 10));
    EXPECT_EQ("abcd", std::string(out));
    EXPECT_EQ("Attempt to read past end of RX message stream\n", console.text());
    EXPECT_FALSE(s.overrun());
    EXPECT_EQ(0, s.readByte());
    EXPECT_TRUE(s.overrun());
    EXPECT_EQ(nullptr, s.GetRawData(1));
}

TEST(TxMessageStream, WritesNeverPassTheFrame)
{
    tethermuxtest::ConsoleCapture console;
    AmbervaultTxMessageStream s;
    std::vector<char> fill(8192, 'f');
    EXPECT_EQ(8180u, s.write(fill.data(), 8180));
    EXPECT_FALSE(s.overflowed());
    char twenty[20] = {};
    EXPECT_EQ(12u, s.write(twenty, 20));
    EXPECT_EQ("Buffer full, discarding bytes\n", console.text());
    EXPECT_TRUE(s.overflowed());
    s.writeInt64(1);
    EXPECT_EQ(8192u, s.size());

    s.Clear();
    EXPECT_FALSE(s.overflowed());
    s.write(fill.data(), 8190);
    s.writeInt(5); // does not fit: nothing written
    EXPECT_EQ(8190u, s.size());
    EXPECT_TRUE(s.overflowed());
}

TEST(TxMessageStream, LittleEndianEncodingAndSize)
{
    AmbervaultTxMessageStream s;
    s.writeShort(2);
    s.writeInt(0);
    s.writeInt(7);
    s.writeInt64((int64_t(1) << 32) | 2);
    s.UpdateSize(s.size() - 6);
    std::vector<unsigned char> bytes(s.data(), s.data() + s.size());
    EXPECT_EQ((std::vector<unsigned char> { 2, 0, 12, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0 }), bytes);
}

TEST(Messages, SuccessResponseFrameHeader)
{
    AmbervaultTxMessageStream s;
    tethermux::SuccessResponse reply(9);
    s.writeShort(static_cast<int16_t>(reply.type));
    s.writeInt(0);
    EXPECT_EQ(0, reply.serializePayload(s));
    s.UpdateSize(s.size() - 6);
    EXPECT_EQ((std::vector<unsigned char> { 2, 0, 4, 0, 0, 0, 9, 0, 0, 0 }),
              std::vector<unsigned char>(s.data(), s.data() + s.size()));
}

TEST(Messages, PropertyNotificationsRefuseIdsOutsideTheirRange)
{
    AmbervaultTxMessageStream s;
    EXPECT_EQ(-1, tethermux::IntPropertyChangedNotification(18, 1).serializePayload(s));
    EXPECT_EQ(-1, tethermux::StringPropertyChangedNotification(0x8019, "x").serializePayload(s));
    EXPECT_EQ(0u, s.size());
}

}
