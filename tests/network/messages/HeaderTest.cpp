#include "network/messages/MessageHeader.h"
#include "network/messages/ValueCodec.h"
#include "network/messages/ZynbusMessage.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/messages/TestBytes.h"

#include <gtest/gtest.h>

using namespace zynbuslibrary;
using zbtest::hex;
using zbtest::toHex;

namespace {

const ZynbusAddressImpl SOURCE(0x0102, 3, 0x040506);
const ZynbusAddressImpl DESTINATION(0x0A0B, 1, 2);

bytes encoded(const MessageHeader& header)
{
    bytes out;
    header.encode(out);
    return out;
}

// A message with a fixed payload of p bytes.
class FixedMessage : public ZynbusMessage {
public:
    explicit FixedMessage(unsigned int p) : ZynbusMessage(MessageHeader(0x0100, SOURCE, DESTINATION)), _p(p)
    {
        updateMessageLength();
    }
    void encodePayload(bytes& out) const override { out.insert(out.end(), _p, 0x5A); }
    void decodePayload(const bytes&) override {}
    unsigned int calculatePayloadLength() const override { return _p; }

private:
    unsigned int _p;
};

} // namespace

TEST(MessageHeaderTest, DefaultHeaderIsTwentyFiveBytes)
{
    MessageHeader::resetSequenceNumber();
    MessageHeader header(0x0129, SOURCE, DESTINATION);
    header.setMessageLength(0x01020304);
    EXPECT_EQ(toHex(encoded(header)), "02 19 01 02 03 04 01 02 03 04 05 06 0A 0B 01 00 00 02 01 29 00 00 08 00 00");
    EXPECT_EQ(header.getHeaderLength(), 25);
    EXPECT_EQ(MessageHeader::getDefaultHeaderLength(), 25);
}

TEST(MessageHeaderTest, OptionalPartsInOrderAndCounted)
{
    MessageHeader::resetSequenceNumber();
    MessageHeader header(0x0100, SOURCE, DESTINATION);
    header.setError(0x0203, STRING(""));
    EXPECT_EQ(header.getHeaderLength(), 25); // setError alone changes nothing on the wire
    EXPECT_EQ(encoded(header).size(), 25u);

    header.setFlags(FLAG_ERROR);
    bytes withError = encoded(header);
    EXPECT_EQ(header.getHeaderLength(), 31);
    EXPECT_EQ(toHex(bytes(withError.begin() + 25, withError.end())), "02 03 00 02 00 00");

    header.setError(0x0203, STRING("ab"));
    EXPECT_EQ(header.getHeaderLength(), 35);
    header.setMultipart(0x1111, 0x22334455);
    header.setSessionNumber(0x6677);
    header.setFlags(FLAG_ERROR | FLAG_MULTIPART | FLAG_SESSION);
    bytes all = encoded(header);
    EXPECT_EQ(header.getHeaderLength(), 43);
    ASSERT_EQ(all.size(), 43u);
    EXPECT_EQ(all[1], 43);
    EXPECT_EQ(toHex(bytes(all.begin() + 25, all.end())), "02 03 00 06 00 61 00 62 00 00 11 11 22 33 44 55 66 77");

    MessageHeader back(all);
    EXPECT_EQ(back.getErrorCode(), 0x0203);
    EXPECT_EQ(back.getErrorText(), "ab");
    EXPECT_EQ(back.getMultipartStartSequenceNumber(), 0x1111);
    EXPECT_EQ(back.getMultipartBytesRemaining(), 0x22334455u);
    EXPECT_EQ(back.getSessionNumber(), 0x6677);
    EXPECT_TRUE(back.isErrorMessage());
    EXPECT_TRUE(back.isMultipartMessage());
    EXPECT_TRUE(back.hasSessionNumber());
    EXPECT_FALSE(back.isInformationMessage());
    EXPECT_EQ(back.getSourceAddress(), SOURCE);
    EXPECT_EQ(back.getDestinationAddress(), DESTINATION);
    EXPECT_EQ(back.getMessageId(), 0x0100);
}

TEST(MessageHeaderTest, ErrorTextThatWouldOverflowTheLengthByteIsRefused)
{
    nettest::captureOutput();
    MessageHeader header(0x0100, SOURCE, DESTINATION);
    header.setFlags(FLAG_ERROR);
    header.setError(1, STRING(std::string(112, 'e'))); // 25 + 6 + 224 = 255
    EXPECT_EQ(header.getHeaderLength(), 255);
    EXPECT_THROW(header.setError(2, STRING(std::string(113, 'e'))), NetworkException);
    EXPECT_EQ(header.getErrorCode(), 1);
    EXPECT_EQ(header.getHeaderLength(), 255);
    EXPECT_THROW(header.setFlags(FLAG_ERROR | FLAG_SESSION), NetworkException);
    EXPECT_EQ(header.getFlags(), FLAG_ERROR);
    EXPECT_EQ(encoded(header).size(), 255u);

    // A long text is accepted while the error flag is clear, but the flag is then refused.
    MessageHeader quiet(0x0100, SOURCE, DESTINATION);
    quiet.setError(1, STRING(std::string(200, 'e')));
    EXPECT_EQ(quiet.getHeaderLength(), 25);
    EXPECT_THROW(quiet.setFlags(FLAG_ERROR), NetworkException);
    EXPECT_EQ(quiet.getHeaderLength(), 25);
    testing::internal::GetCapturedStdout();
}

TEST(MessageHeaderTest, SequenceCounterAdvancesAndWraps)
{
    MessageHeader header(0x0100, SOURCE, DESTINATION);
    MessageHeader::resetSequenceNumber();
    auto sequenceOf = [](const bytes& b) { return (b[23] << 8) | b[24]; };
    EXPECT_EQ(sequenceOf(encoded(header)), 0);
    EXPECT_EQ(sequenceOf(encoded(header)), 1);
    for (int i = 2; i < 0xFFFF; ++i)
        encoded(header);
    EXPECT_EQ(sequenceOf(encoded(header)), 0xFFFF);
    EXPECT_EQ(sequenceOf(encoded(header)), 0);

    // A decoded header keeps its received number; encoding it sends the counter's value.
    bytes wire = encoded(header);
    wire[23] = 0x12;
    wire[24] = 0x34;
    MessageHeader back(wire);
    EXPECT_EQ(back.getSequenceNumber(), 0x1234);
    MessageHeader::resetSequenceNumber();
    EXPECT_EQ(sequenceOf(encoded(back)), 0);
}

TEST(MessageHeaderTest, RawReadersAndShortInput)
{
    bytes wire = encoded(MessageHeader(0x0100, SOURCE, DESTINATION));
    wire[5] = 40;
    EXPECT_EQ(MessageHeader::getHeaderLength(wire), 25);
    EXPECT_EQ(MessageHeader::getMessageLength(wire), 40u);

    nettest::captureOutput();
    EXPECT_THROW(MessageHeader::getHeaderLength(hex("02")), NetworkException);
    EXPECT_THROW(MessageHeader::getMessageLength(hex("02 19 00 00 00")), NetworkException);
    for (std::size_t n = 0; n < 25; ++n)
        EXPECT_THROW(MessageHeader(bytes(wire.begin(), wire.begin() + n)), NetworkException) << n;
    // Optional parts announced by the flags but missing.
    wire[20] = 0x01; // the session flag
    EXPECT_THROW(MessageHeader{wire}, NetworkException);
    testing::internal::GetCapturedStdout();
}

TEST(ZynbusMessageTest, LengthsFollowPayloadAndFlags)
{
    FixedMessage message(7);
    EXPECT_EQ(message.getHeader().getMessageLength(), 32u);
    bytes out = hex("EE EE");
    message.encode(out);
    ASSERT_EQ(out.size(), 34u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[2], 2);

    message.setSessionNumber(0x4242);
    bytes quiet;
    message.encode(quiet);
    EXPECT_EQ(quiet.size(), 32u); // no session flag yet

    message.setFlags(FLAG_GUARANTEED | FLAG_SESSION);
    EXPECT_EQ(message.getHeader().getHeaderLength(), 27);
    EXPECT_EQ(message.getHeader().getMessageLength(), 34u);
    bytes withSession;
    message.encode(withSession);
    ASSERT_EQ(withSession.size(), 34u);
    EXPECT_EQ(withSession[25], 0x42);
    EXPECT_EQ(withSession[26], 0x42);
    EXPECT_EQ(withSession[27], 0x5A);

    message.setInformationFlag(true);
    EXPECT_EQ(message.getFlags(), FLAG_GUARANTEED | FLAG_SESSION | FLAG_INFORMATION);
    message.setInformationFlag(false);
    EXPECT_EQ(message.getFlags(), FLAG_GUARANTEED | FLAG_SESSION);
}

TEST(ZynbusMessageTest, PayloadThatCannotBeEncodedLeavesTheBufferAlone)
{
    class TooLong : public FixedMessage {
    public:
        TooLong() : FixedMessage(1) {}
        void encodePayload(bytes& out) const override
        {
            out.push_back(1);
            checkCount(70000, MAX_U16_COUNT, "List");
        }
    } message;
    MessageHeader::resetSequenceNumber();
    bytes out = hex("01 02");
    nettest::captureOutput();
    EXPECT_THROW(message.encode(out), NetworkException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "List too long for its count\n");
    EXPECT_EQ(out, hex("01 02"));
    EXPECT_EQ(MessageHeader::peekSequenceNumber(), 0);
}
