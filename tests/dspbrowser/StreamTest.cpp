#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dspbrowser/Message.h"
#include "dspbrowser/RxMessageStream.h"
#include "dspbrowser/TxMessageStream.h"

using Bytes = std::vector<unsigned>;
using Kelverstone::String;

namespace {

Bytes bytesOf(const TxMessageStream& s, unsigned from = 0)
{
    Bytes out;
    for (unsigned i = from; i < s.GetLength(); ++i)
        out.push_back(static_cast<unsigned char>(s.GetBuffer()[i]));
    return out;
}

// The payload a message serialises to.
Bytes payloadOf(const Message& m)
{
    TxMessageStream s;
    EXPECT_EQ(m.Serialize(s), 0);
    return bytesOf(s, Message::kHeaderSize);
}

std::string chars(const Bytes& b)
{
    std::string s;
    for (unsigned v : b)
        s += static_cast<char>(v);
    return s;
}

unsigned feed(RxMessageStream& rx, const Bytes& run)
{
    std::string s = chars(run);
    return rx.Write(s.data(), static_cast<unsigned>(s.size()));
}

}

TEST(TxStream, WritesLittleEndianPrimitives)
{
    TxMessageStream s;
    EXPECT_TRUE(s.IsClear());
    s.WriteInt16(-2);
    s.WriteFloat(1.0f);
    s.WriteCoordinate(Coordinate(1, 2));
    s.WriteBool(true);
    s.WriteInt32(0x01020304);
    s.WriteString("ab");
    EXPECT_EQ(bytesOf(s), (Bytes{0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 1, 0, 0, 0, 2, 0, 0, 0, 1, 4, 3, 2, 1, 'a', 'b', 0}));
    s.UpdateSize(0, 0xAABBCCDD);
    EXPECT_EQ(bytesOf(s)[0], 0xDDu);
    s.Clear();
    EXPECT_TRUE(s.IsClear());
}

TEST(TxStream, AddressWithAndWithoutItsCount)
{
    const char bytes[] = {0x11, 0x22, 0x33};
    TxMessageStream s;
    s.WriteAddress(CTindershotAddress(bytes, 3), true);
    EXPECT_EQ(bytesOf(s), (Bytes{3, 0x11, 0x22, 0x33}));
    s.Clear();
    s.WriteAddress(CTindershotAddress(bytes, 3), false);
    EXPECT_EQ(bytesOf(s), (Bytes{0x11, 0x22, 0x33}));
}

TEST(TxStream, NeverHoldsMoreThanOneTransfer)
{
    TxMessageStream s;
    std::string fill(120, 'x');
    s.Write(fill.data(), 120);
    testing::internal::CaptureStdout();
    s.WriteString("0123456789");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Buffer full, discarding bytes\n");
    EXPECT_EQ(s.GetLength(), 128u);
    EXPECT_EQ(s.GetBuffer()[127], '\0');  // the cut text keeps its NUL
    EXPECT_FALSE(s.HasOverflowed());
    s.WriteInt32(5);  // no room: nothing written, the frame is marked incomplete
    EXPECT_EQ(s.GetLength(), 128u);
    EXPECT_TRUE(s.HasOverflowed());
}

TEST(Messages, RequestPayloads)
{
    EXPECT_EQ(payloadOf(SetParamValueRequest(1.0f, Coordinate(0, 0), nullptr, false)),
              (Bytes{0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(payloadOf(ParamValueTextRequest(0.5f, Coordinate(0, 1))),
              (Bytes{0x00, 0x00, 0x00, 0x3F, 0, 0, 0, 0, 1, 0, 0, 0}));
    const char data[] = {9, 8, 7, 6};
    Bytes echo = payloadOf(EchoMessage(data, 4));
    EXPECT_EQ(echo, (Bytes{4, 9, 8, 7, 6}));
    EXPECT_EQ(payloadOf(SendPOSpecPropertyRequest(String("Gain1"), TProperty<float>(String("Gain"), 0.25f))),
              (Bytes{'G', 'a', 'i', 'n', '1', 0, 'G', 'a', 'i', 'n', 0, 3, 0, 0x00, 0x00, 0x80, 0x3E}));
    EXPECT_EQ(payloadOf(SendPOSpecPropertyRequest(String("G"), TProperty<long>(String("channels"), 2))),
              (Bytes{'G', 0, 'c', 'h', 'a', 'n', 'n', 'e', 'l', 's', 0, 2, 0, 2, 0, 0, 0}));
    EXPECT_EQ(payloadOf(SendRouteRequest(String("{Input}"), 1, String("G"), 2, 1)),
              (Bytes{'{', 'I', 'n', 'p', 'u', 't', '}', 0, 1, 0, 0, 0, 'G', 0, 2, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(payloadOf(AddModuleListenerRequest(nullptr)), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(payloadOf(SubmoduleAddressesRequest(CTindershotAddress())), (Bytes{0}));
    EXPECT_EQ(payloadOf(ParamTickValueTextRequest(3)), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(payloadOf(NamedParamAddressRequest(String("Mute"))), (Bytes{'M', 'u', 't', 'e', 0}));
}

TEST(Messages, HeaderCarriesTypeSizeAndSerial)
{
    SendClearConfigRequest clear;
    TxMessageStream s;
    ASSERT_EQ(clear.Serialize(s), 0);
    Bytes frame = bytesOf(s);
    ASSERT_EQ(frame.size(), 7u);
    EXPECT_EQ(frame[0], 0xA9u);
    EXPECT_EQ((Bytes{frame[1], frame[2], frame[3], frame[4]}), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(frame[5] | frame[6] << 8, clear.GetSerialNumber());

    // Serial numbers are taken one after the other, wrapping at 65536.
    Message::_nextSerialNumber = 65535;
    ProtocolInfoRequest last;
    ProtocolInfoRequest wrapped;
    EXPECT_EQ(last.GetSerialNumber(), 65535);
    EXPECT_EQ(wrapped.GetSerialNumber(), 0);
    EXPECT_NE(RemoveModuleListenerRequest::kType, AddModuleListenerRequest::kType);
}

TEST(Messages, ResponsesRoundTripThroughTheReceiveStream)
{
    AddressesResponse addresses(7);
    const char a1[] = {0x01, 0x02};
    addresses.GetAddresses().PushBack(CTindershotAddress(a1, 2));
    addresses.SetContinuation(CTindershotAddress(5u));
    ParamInfo info;
    info.minimum = -1;
    info.maximum = 2;
    info.numTicks = 3;
    info.name = String("Gain");
    info.units = String("dB");
    info.dimensions = Coordinate(1, 4);

    TxMessageStream s;
    ASSERT_EQ(addresses.Serialize(s), 0);
    RxMessageStream rx;
    ASSERT_EQ(rx.Write(s.GetBuffer(), s.GetLength()), s.GetLength());
    ASSERT_TRUE(rx.IsValid());
    EXPECT_EQ(Message::GetType(&rx), 0x9Fu);
    EXPECT_EQ(Message::GetSize(&rx), s.GetLength() - 7);
    EXPECT_EQ(Message::GetSerialNumber(&rx), 7u);
    AddressesResponse* read = AddressesResponse::ReadPayload(rx, 7);
    EXPECT_FALSE(rx.HasOverrun());
    ASSERT_EQ(read->GetAddresses().Count(), 1u);
    EXPECT_EQ(read->GetAddresses().Head()->value, CTindershotAddress(a1, 2));
    EXPECT_EQ(read->GetContinuation(), CTindershotAddress(5u));
    delete read;

    s.Clear();
    ASSERT_EQ(ParamInfoResponse(9, info).Serialize(s), 0);
    RxMessageStream rx2;
    rx2.Write(s.GetBuffer(), s.GetLength());
    rx2.SetReadPosition(7);
    ParamInfoResponse* pinfo = ParamInfoResponse::ReadPayload(rx2, 9);
    EXPECT_FALSE(rx2.HasOverrun());
    EXPECT_EQ(pinfo->GetInfo().maximum, 2.0f);
    EXPECT_EQ(pinfo->GetInfo().numTicks, 3);
    EXPECT_STREQ(pinfo->GetInfo().units.c_str(), "dB");
    EXPECT_EQ(pinfo->GetInfo().dimensions, Coordinate(1, 4));
    delete pinfo;

    // An empty list with an empty continuation is five bytes.
    EXPECT_EQ(payloadOf(AddressesResponse(1)), (Bytes{0, 0, 0, 0, 0}));
    EXPECT_EQ(payloadOf(ProtocolInfoResponse(1, 1, 12, 0)), (Bytes{1, 12, 0, 0, 0, 0, 0x2A, 0x2A, 0x2A}));
}

TEST(RxStream, AssemblesMessagesFromRuns)
{
    struct Case {
        const char* what;
        std::vector<Bytes> runs;
        std::vector<unsigned> taken;
        bool valid;
    };
    const Case cases[] = {
        {"whole success response", {{0x9D, 0, 0, 0, 0, 5, 0}}, {7}, true},
        {"header in two runs", {{0x9D, 0x00}, {0, 0, 0, 5, 0}}, {2, 5}, true},
        {"payload in three runs", {{0xA1, 4, 0, 0, 0}, {1, 0, 0}, {0, 0x80, 0x3F}}, {5, 3, 3}, true},
        {"message followed by the next", {{0x9D, 0, 0, 0, 0, 5, 0, 0x9D, 0, 0}}, {7}, true},
        {"incomplete payload", {{0xA1, 4, 0, 0, 0, 1, 0, 0, 0, 0}}, {10}, false},
    };
    for (const Case& c : cases) {
        RxMessageStream rx;
        for (size_t i = 0; i < c.runs.size(); ++i)
            EXPECT_EQ(feed(rx, c.runs[i]), c.taken[i]) << c.what << " run " << i;
        EXPECT_EQ(rx.IsValid(), c.valid) << c.what;
    }

    RxMessageStream full;
    feed(full, {0x9D, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(feed(full, {0x9D}), 0u);  // a whole message takes nothing more
}

TEST(RxStream, AddressBytesInFrontOfTheHeader)
{
    RxMessageStream rx;
    EXPECT_EQ(feed(rx, {0x01, 0x02, 0x9D, 0, 0, 0, 0, 1, 0}), 9u);
    EXPECT_TRUE(rx.IsValid());
    EXPECT_EQ(rx.GetStart(), 2u);
    EXPECT_EQ(rx.GetNumBytesWithMsbCleared(), 2u);
    EXPECT_EQ(rx.ReadAddress(2), CTindershotAddress("\x01\x02", 2));
    EXPECT_EQ(rx.GetNumBytesWithMsbCleared(), 0u);

    // More than ten in front: only ten are kept, the message still assembles.
    RxMessageStream many;
    Bytes run(14, 0x05);
    run.insert(run.end(), {0x9D, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(feed(many, run), run.size());
    EXPECT_TRUE(many.IsValid());
    EXPECT_EQ(many.GetStart(), 10u);
}

TEST(RxStream, RejectsBadHeaders)
{
    struct Case {
        Bytes run;
        std::string printed;
    };
    const Case cases[] = {
        {{0xAC, 0, 0, 0, 0, 1, 0}, "Invalid message type - 172\nInvalid header - dumping message\n"},
        {{0x9D, 122, 0, 0, 0, 1, 0}, "payload is too big - 122 bytes\nInvalid header - dumping message\n"},
    };
    for (const Case& c : cases) {
        RxMessageStream rx;
        testing::internal::CaptureStdout();
        EXPECT_EQ(feed(rx, c.run), 7u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_FALSE(rx.IsValid());
        EXPECT_EQ(rx.GetEnd(), 0u);  // empty again
        EXPECT_EQ(feed(rx, {0x9D, 0, 0, 0, 0, 1, 0}), 7u);
        EXPECT_TRUE(rx.IsValid());
    }

    // A type byte with its top bit clear is taken as an address byte, never as a header.
    RxMessageStream rx;
    EXPECT_EQ(feed(rx, {0x7F, 0, 0, 0, 0, 1, 0}), 7u);
    EXPECT_FALSE(rx.IsValid());
    EXPECT_EQ(rx.GetEnd(), 7u);
}

TEST(RxStream, ReadsStayInsideTheHeldBytes)
{
    RxMessageStream rx;
    // A string response whose text has no NUL, then reads past the end.
    feed(rx, {0xA0, 3, 0, 0, 0, 1, 0, 'a', 'b', 'c'});
    ASSERT_TRUE(rx.IsValid());
    rx.SetReadPosition(7);
    EXPECT_STREQ(rx.ReadCString(), "abc");
    EXPECT_FALSE(rx.HasOverrun());
    EXPECT_EQ(rx.ReadInt32(), 0);
    EXPECT_TRUE(rx.HasOverrun());
    EXPECT_EQ(rx.ReadFloat(), 0.0f);
    EXPECT_EQ(rx.ReadAddress().GetSize(), 0u);
    char out[4];
    testing::internal::CaptureStdout();
    EXPECT_EQ(rx.Read(out, 4), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempt to read past end of RX message stream\n");
    EXPECT_EQ(rx.PeekInt32(0), 0);
    EXPECT_EQ(rx.PeekByte(3), 0u);

    // An address count above what is held, or above ten, is bounded.
    RxMessageStream big;
    Bytes run{0x9F, 13, 0, 0, 0, 1, 0, 12};
    for (unsigned i = 0; i < 12; ++i)
        run.push_back(i);
    feed(big, run);
    ASSERT_TRUE(big.IsValid());
    big.SetReadPosition(7);
    CTindershotAddress a = big.ReadAddress();
    EXPECT_EQ(a.GetSize(), 10u);
    EXPECT_FALSE(big.HasOverrun());
    EXPECT_EQ(big.GetRemaining(), 0u);
}
