#include "network/messages/AttributeMessages.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/EventLogMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/VenueMessages.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/messages/TestBytes.h"

#include <gtest/gtest.h>

using namespace zynbuslibrary;
using zbtest::hex;
using zbtest::payloadOf;
using zbtest::received;
using zbtest::toHex;

namespace {

const ZynbusAddressImpl SOURCE(0x0102, 0, 0);
const ZynbusAddressImpl DESTINATION(0x0A0B, 1, 2);

template <class M>
std::unique_ptr<M> roundTrip(const M& built)
{
    bytes all;
    built.encode(all);
    std::unique_ptr<M> back(new M(all));
    EXPECT_EQ(toHex(payloadOf(*back)), toHex(payloadOf(built)));
    EXPECT_EQ(back->getFlags(), built.getFlags());
    return back;
}

class ShortCatalogueMessages : public testing::Test {
protected:
    void SetUp() override { nettest::captureOutput(); }
    void TearDown() override { testing::internal::GetCapturedStdout(); }
};

BLOCK serial16()
{
    bytes b;
    for (int i = 0; i < 16; ++i)
        b.push_back(static_cast<unsigned char>(0xA0 + i));
    return BLOCK(b);
}

const char* const SERIAL16 = "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF";

NetworkInfo record()
{
    const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    return NetworkInfo(true, mac, 0xC0A80114, 0xFFFFFF00, 0xC0A80101);
}
const char* const RECORD = "00 11 22 33 44 55 01 C0 A8 01 14 FF FF FF 00 C0 A8 01 01";

} // namespace

TEST(SubscriptionMessageTest, BuiltPayloads)
{
    SubscriptionInfoList entries;
    entries.add(SubscriptionInfo(3, SOURCE, 3, 0));
    entries.add(SubscriptionInfo(7, SOURCE, 7, 0));
    MultiSVSubscribe subscribe(SOURCE, DESTINATION, entries);
    EXPECT_EQ(toHex(payloadOf(subscribe)), toHex(hex("00 02 00 03 00 01 02 00 00 00 00 00 03 00 00 00 00 00"
                                                     "00 07 00 01 02 00 00 00 00 00 07 00 00 00 00 00")));
    EXPECT_EQ(subscribe.getHeader().getMessageLength(), 59u);
    EXPECT_EQ(subscribe.getFlags(), 0);
    MultiSVSubscribePercent percent(SOURCE, DESTINATION, entries);
    EXPECT_EQ(payloadOf(percent), payloadOf(subscribe));
    EXPECT_EQ(percent.getHeader().getMessageId(), MSG_MULTI_SV_SUBSCRIBE_PERCENT);

    EXPECT_EQ(MultiSVSubscribe(SOURCE, DESTINATION, SubscriptionInfoList()).getHeader().getMessageLength(), 27u);
    MultiSVSubscribeString emptyString(SOURCE, DESTINATION, SOURCE, ShortSubscriptionInfoList());
    EXPECT_EQ(toHex(payloadOf(emptyString)), "01 02 00 00 00 00 00 00");
    EXPECT_EQ(emptyString.getHeader().getMessageLength(), 33u);

    ShortSubscriptionInfoList pairs;
    pairs.add(ShortSubscriptionInfo(9, 9));
    MultiSVUnSubscribe unsubscribe(SOURCE, DESTINATION, ZynbusAddressImpl(5, 1, 0x203), pairs);
    EXPECT_EQ(toHex(payloadOf(unsubscribe)), "00 05 01 00 02 03 00 01 00 09 00 09");

    SVSubscribeAll all(SOURCE, DESTINATION, ZynbusAddressImpl(0x0010), 0x05, 50, 0x0001);
    EXPECT_EQ(toHex(payloadOf(all)), "00 10 00 00 00 00 05 00 32 00 01");
    EXPECT_EQ(all.getHeader().getMessageLength(), 36u);
    SVUnSubscribeAll none(SOURCE, DESTINATION, SOURCE, 0x01);
    EXPECT_EQ(toHex(payloadOf(none)), "01 02 00 00 00 00 01");
    EXPECT_EQ(none.getHeader().getMessageLength(), 32u);
}

TEST(SubscriptionMessageTest, DecodesWhatWasBuiltAndReceived)
{
    SubscriptionInfoList entries;
    entries.add(SubscriptionInfo(3, ZynbusAddressImpl(4, 5, 6), 8, 100));
    auto sub = roundTrip(MultiSVSubscribe(SOURCE, DESTINATION, entries));
    ASSERT_EQ(sub->getEntryCount(), 1);
    EXPECT_EQ(sub->getEntryAt(0)->subscriberAddress, ZynbusAddressImpl(4, 5, 6));
    EXPECT_EQ(sub->getEntryAt(0)->subscriberSvId, 8);
    EXPECT_EQ(sub->getEntryAt(0)->period, 100);
    EXPECT_THROW(sub->getEntryAt(1), std::out_of_range);
    roundTrip(MultiSVSubscribePercent(SOURCE, DESTINATION, entries));

    ShortSubscriptionInfoList pairs;
    pairs.add(ShortSubscriptionInfo(1, 2));
    auto text = roundTrip(MultiSVSubscribeString(SOURCE, DESTINATION, ZynbusAddressImpl(9, 8, 7), pairs));
    EXPECT_EQ(text->getSubscriberAddress(), ZynbusAddressImpl(9, 8, 7));
    EXPECT_EQ(text->getEntryAt(0)->subscriberSvId, 2);
    auto un = roundTrip(MultiSVUnSubscribe(SOURCE, DESTINATION, ZynbusAddressImpl(9, 8, 7), pairs));
    EXPECT_EQ(un->getEntryAt(0)->publisherSvId, 1);

    SVSubscribeAll set(received(MSG_SV_SUBSCRIBE_ALL, FLAG_INFORMATION, hex("00 10 00 00 00 00 05 00 32 00 01")));
    EXPECT_TRUE(set.initialUpdateRequested());
    EXPECT_EQ(set.getChangeType(), 0x05);
    EXPECT_EQ(set.getSensorRate(), 50);
    SVSubscribeAll high(received(MSG_SV_SUBSCRIBE_ALL, 0, hex("00 10 00 00 00 00 01 00 00 01 00")));
    EXPECT_FALSE(high.initialUpdateRequested());
    SVUnSubscribeAll end(received(MSG_SV_UNSUBSCRIBE_ALL, 0, hex("00 10 00 00 00 00 04 FF")));
    EXPECT_EQ(end.getChangeType(), 0x04);
    EXPECT_EQ(end.getSubscriberAddress(), ZynbusAddressImpl(0x10));
}

TEST_F(ShortCatalogueMessages, SubscriptionMessagesRejectShortPayloads)
{
    EXPECT_THROW(SVSubscribeAll(received(MSG_SV_SUBSCRIBE_ALL, 0, hex("00 10 00 00 00 00 05"))), NetworkException);
    bytes twoAnnounced = hex("00 02");
    twoAnnounced.resize(22, 0);
    EXPECT_THROW(MultiSVSubscribe(received(MSG_MULTI_SV_SUBSCRIBE, 0, twoAnnounced)), NetworkException);
    EXPECT_THROW(MultiSVUnSubscribe(received(MSG_MULTI_SV_UNSUBSCRIBE, 0, hex("00 05 01 00 02 03 00 01 00"))),
                 NetworkException);
    EXPECT_THROW(SVUnSubscribeAll(received(MSG_SV_UNSUBSCRIBE_ALL, 0, hex("00 10 00 00 00 00"))), NetworkException);
}

TEST(AttributeMessageTest, BuiltPayloadsAndDecoding)
{
    ValueList ids;
    EXPECT_EQ(toHex(payloadOf(GetAttributes(SOURCE, DESTINATION, ids))), "00 00");
    for (unsigned short id : {0, 1, 2})
        ids.add(BaseValueGroup(id));
    GetAttributes get(SOURCE, DESTINATION, ids);
    EXPECT_EQ(toHex(payloadOf(get)), "00 03 00 00 00 01 00 02");
    EXPECT_EQ(get.calculatePayloadLength(), 8u);
    roundTrip(get);

    ValueList typed;
    typed.add(AttributeInfo<unsigned int>(7, DT_ULONG, 258));
    typed.add(AttributeInfo<BLOCK>(8, DT_BLOCK, BLOCK(hex("01 02 03"))));
    GetAttributesInformation info(SOURCE, DESTINATION, typed);
    EXPECT_EQ(toHex(payloadOf(info)), "00 02 00 07 05 00 00 01 02 00 08 08 00 03 01 02 03");
    EXPECT_EQ(info.getFlags(), FLAG_INFORMATION);
    auto back = roundTrip(info);
    EXPECT_EQ(back->getEntryAt(1)->getDataType(), DT_BLOCK);
    EXPECT_NE(dynamic_cast<AttributeInfo<BLOCK>*>(back->getEntryAt(1)), nullptr);
    EXPECT_THROW(back->getEntryAt(2), std::out_of_range);
    auto set = roundTrip(SetAttributes(SOURCE, DESTINATION, typed));
    EXPECT_EQ(set->getFlags(), 0);

    GetAttributesInformation noEntries(received(MSG_GET_ATTRIBUTES, FLAG_INFORMATION, hex("00 00")));
    EXPECT_EQ(noEntries.getEntryCount(), 0);
    // Data type 13: no entry; the bytes after its type byte are the next entry.
    SetAttributes skipped(received(MSG_SET_ATTRIBUTES, 0, hex("00 02 00 01 0D 00 02 01 05")));
    ASSERT_EQ(skipped.getEntryCount(), 1);
    EXPECT_EQ(skipped.getEntryAt(0)->getID(), 2);
}

TEST(AttributeMessageTest, PerStateVariableCollections)
{
    ValueList wanted;
    wanted.add(BaseValueGroup(1));
    wanted.add(BaseValueGroup(2));
    SVCollection request;
    request.add(5, wanted);
    MultiSVGetAttributes get(SOURCE, DESTINATION, request);
    EXPECT_EQ(toHex(payloadOf(get)), "00 01 00 05 00 02 00 01 00 02");
    auto back = roundTrip(get);
    ASSERT_EQ(back->getEntryCount(), 1);
    EXPECT_EQ(back->getEntryAt(0)->getID(), 5);
    EXPECT_EQ(back->getEntryAt(0)->getValueGroups().size(), 2u);

    ValueList values;
    values.add(AttributeInfo<STRING>(1, DT_STRING, STRING("dB")));
    SVCollection reply;
    reply.add(5, values);
    MultiSVGetAttributesInformation info(SOURCE, DESTINATION, reply);
    EXPECT_EQ(toHex(payloadOf(info)), "00 01 00 05 00 01 00 01 09 00 06 00 64 00 42 00 00");
    EXPECT_EQ(info.getFlags(), FLAG_INFORMATION);
    auto infoBack = roundTrip(info);
    auto* text = dynamic_cast<AttributeInfo<STRING>*>(infoBack->getEntryAt(0)->getValueGroups().getObjectAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getValue(), "dB");
    roundTrip(MultiSVSetAttributes(SOURCE, DESTINATION, reply));
}

TEST_F(ShortCatalogueMessages, AttributeMessagesRejectShortPayloads)
{
    EXPECT_THROW(GetAttributes(received(MSG_GET_ATTRIBUTES, 0, hex("00 02 00 01"))), NetworkException);
    EXPECT_THROW(SetAttributes(received(MSG_SET_ATTRIBUTES, 0, hex("00 01 00 07 05 00 00"))), NetworkException);
    EXPECT_THROW(SetAttributes(received(MSG_SET_ATTRIBUTES, 0, hex("00 01 00 07 08 00 04 01"))), NetworkException);
    EXPECT_THROW(MultiSVSetAttributes(received(MSG_MULTI_SV_SET_ATTRIBUTES, 0, hex("00 01 00 05 00 01 00"))),
                 NetworkException);
}

TEST(ListMessageTest, BuiltPayloadsAndDecoding)
{
    GetObjectList objects(SOURCE, DESTINATION);
    EXPECT_EQ(payloadOf(objects).size(), 0u);
    EXPECT_EQ(objects.getHeader().getMessageLength(), 25u);
    roundTrip(objects);
    GetSVList svs(SOURCE, DESTINATION);
    EXPECT_EQ(svs.getHeader().getMessageLength(), 25u);
    roundTrip(svs);

    GetVDList vds(SOURCE, DESTINATION, STRING());
    EXPECT_EQ(toHex(payloadOf(vds)), "00 02 00 00");
    EXPECT_EQ(vds.calculatePayloadLength(), 4u);
    roundTrip(GetVDList(SOURCE, DESTINATION, STRING("name")));

    GetVDListInformation vdInfo(SOURCE, DESTINATION, STRING(), makeVDInfoList({1}, {0x0010}));
    EXPECT_EQ(toHex(payloadOf(vdInfo)), "00 02 00 00 00 01 01 00 10");
    auto vdBack = roundTrip(vdInfo);
    EXPECT_EQ(vdBack->getEntryAt(0)->classId, 0x0010);

    GetObjectListInformation objectInfo(SOURCE, DESTINATION, makeObjectListInfoList({5}, {2}));
    EXPECT_EQ(toHex(payloadOf(objectInfo)), "00 01 00 00 00 05 00 02");
    EXPECT_EQ(roundTrip(objectInfo)->getEntryAt(0)->objectId, 5u);

    GetSVListInformation svInfo(SOURCE, DESTINATION, makeSVListInfoList({3}, {7}));
    EXPECT_EQ(toHex(payloadOf(svInfo)), "00 01 00 03 00 07");
    auto svBack = roundTrip(svInfo);
    EXPECT_EQ(svBack->getEntryAt(0)->svId, 3);
    EXPECT_THROW(svBack->getEntryAt(1), std::out_of_range);
}

TEST(ListMessageTest, DescribeVD)
{
    DataTypeValue<BaseDataTypeValue> textId(new StoreID<STRING>(DT_STRING, STRING()));
    DescribeVD describe(SOURCE, DESTINATION, 0, textId, STRING(), 0);
    EXPECT_EQ(toHex(payloadOf(describe)), "00 09 00 02 00 00 00 02 00 00 00");
    EXPECT_EQ(describe.getFlags(), 0x0001);
    EXPECT_EQ(describe.getHeader().getMessageLength(), 36u);
    roundTrip(describe);

    DataTypeValue<BaseDataTypeValue> numberId(new StoreID<unsigned short>(DT_UWORD, 0x1234));
    DescribeVD numbered(SOURCE, DESTINATION, 3, numberId, STRING("v"), 9);
    EXPECT_EQ(toHex(payloadOf(numbered)), "03 03 12 34 00 04 00 76 00 00 09");
    auto back = roundTrip(numbered);
    auto* id = dynamic_cast<StoreID<unsigned short>*>(back->getIdentifier().get());
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->getValue(), 0x1234);

    // Another identifier type: no identifier, no value bytes read; it cannot be encoded.
    DescribeVD other(received(MSG_DESCRIBE_VD, 0, hex("01 05 00 02 00 00 07")));
    EXPECT_EQ(other.getIdentifier().get(), nullptr);
    EXPECT_EQ(other.getTrailingByte(), 7);
    bytes out;
    nettest::captureOutput();
    EXPECT_THROW(other.encode(out), NetworkException);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.empty());
}

TEST_F(ShortCatalogueMessages, ListMessagesRejectShortPayloads)
{
    EXPECT_THROW(GetSVListInformation(received(MSG_GET_SV_LIST, 4, hex("00 02 00 03 00 07"))), NetworkException);
    EXPECT_THROW(GetVDListInformation(received(MSG_GET_VD_LIST, 4, hex("00 02 00 00 00 01 01"))), NetworkException);
    EXPECT_THROW(GetVDList(received(MSG_GET_VD_LIST, 0, hex("00 04 00"))), NetworkException);
    EXPECT_THROW(DescribeVD(received(MSG_DESCRIBE_VD, 0, hex("01 03 12"))), NetworkException);
}

TEST(DiscoveryMessageTest, BuiltPayloads)
{
    DiscoInfo disco(SOURCE, DESTINATION, serial16(), record(), 10000);
    EXPECT_EQ(toHex(payloadOf(disco)),
              toHex(hex(std::string("01 02 01 00 10 ") + SERIAL16 + " 00 00 80 00 27 10 01 " + RECORD)));
    EXPECT_EQ(disco.calculatePayloadLength(), 47u);
    EXPECT_EQ(disco.getFlags(), 0);

    EXPECT_EQ(toHex(payloadOf(Hello(SOURCE, DESTINATION, 0x1234, 0x012F))), "12 34 01 2F");
    AddressUsed used(SOURCE, DESTINATION);
    EXPECT_TRUE(payloadOf(used).empty());
    EXPECT_EQ(used.getZynbusNode(), 0x0102);
    EXPECT_EQ(toHex(payloadOf(RequestAddress(SOURCE, DESTINATION, 0x0033))), "00 33");
    EXPECT_EQ(toHex(payloadOf(Goodbye(SOURCE, DESTINATION, 0x0102))), "01 02");

    EXPECT_EQ(SetAddress(SOURCE, DESTINATION, serial16(), 5, record()).calculatePayloadLength(), 40u);
    SetAddress noSerial(SOURCE, DESTINATION, BLOCK(), 5, record());
    EXPECT_EQ(toHex(payloadOf(noSerial)), toHex(hex(std::string("00 00 00 05 01 ") + RECORD)));

    EXPECT_EQ(toHex(payloadOf(GetNetworkInfo(SOURCE, DESTINATION, BLOCK(hex("01 02"))))), "00 02 01 02");
    GetNetworkInfoInformation reply(SOURCE, DESTINATION, serial16(), record());
    bytes payload = payloadOf(reply);
    ASSERT_EQ(payload.size(), 44u);
    EXPECT_EQ(toHex(bytes(payload.begin() + 18, payload.begin() + 25)), "00 01 00 00 FF FF 01");
    EXPECT_EQ(reply.getFlags(), FLAG_INFORMATION);
    GetNetworkInfoInformation none(SOURCE, DESTINATION, BLOCK(hex("0A")), NetworkInfoInterfaceList());
    EXPECT_EQ(toHex(payloadOf(none)), "00 01 0A 00 00");
}

TEST(DiscoveryMessageTest, DecodesWhatWasBuilt)
{
    auto disco = roundTrip(DiscoInfo(SOURCE, DESTINATION, serial16(), record(), 10000));
    EXPECT_EQ(disco->getNodeAddress(), 0x0102);
    EXPECT_EQ(disco->getCost(), 1);
    EXPECT_EQ(disco->getSerialNumber(), serial16());
    EXPECT_EQ(disco->getMaxMessageSize(), 32768u);
    EXPECT_EQ(disco->getKeepAlivePeriod(), 10000);
    EXPECT_EQ(disco->getNetworkInfo(), record());

    auto hello = roundTrip(Hello(SOURCE, DESTINATION, 0x1234, 0xFFFF));
    EXPECT_EQ(hello->getSessionNumber(), 0x1234);
    EXPECT_EQ(roundTrip(RequestAddress(SOURCE, DESTINATION, 0x33))->getNodeAddress(), 0x33);
    EXPECT_EQ(roundTrip(Goodbye(SOURCE, DESTINATION, 0x44))->getNodeAddress(), 0x44);
    EXPECT_EQ(roundTrip(AddressUsed(SOURCE, DESTINATION))->getZynbusNode(), 0x0102);
    auto set = roundTrip(SetAddress(SOURCE, DESTINATION, serial16(), 5, record()));
    EXPECT_EQ(set->getNewNodeAddress(), 5);
    EXPECT_EQ(set->getNetworkInfo(), record());
    EXPECT_EQ(roundTrip(GetNetworkInfo(SOURCE, DESTINATION, serial16()))->getSerialNumber(), serial16());
    auto reply = roundTrip(GetNetworkInfoInformation(SOURCE, DESTINATION, serial16(), record()));
    ASSERT_EQ(reply->getEntryCount(), 1);
    EXPECT_EQ(reply->getEntryAt(0)->interfaceValue, 0xFFFFu);
    EXPECT_EQ(reply->getEntryAt(0)->networkInfo, record());

    auto locate = roundTrip(Locate(SOURCE, DESTINATION, 3000, serial16()));
    EXPECT_EQ(locate->getTime(), 3000);
    EXPECT_EQ(locate->getSerialNumber(), serial16());
    EXPECT_EQ(roundTrip(Reset(SOURCE, DESTINATION, serial16()))->getSerialNumber(), serial16());
}

TEST(LocateResetTest, BuiltPayloads)
{
    Locate locate(SOURCE, DESTINATION, 3000, serial16());
    EXPECT_EQ(toHex(payloadOf(locate)), toHex(hex(std::string("0B B8 00 10 ") + SERIAL16)));
    EXPECT_EQ(locate.calculatePayloadLength(), 20u);
    EXPECT_EQ(locate.getFlags(), 0);
    EXPECT_EQ(payloadOf(Reset(SOURCE, DESTINATION, serial16())).size(), 18u);
    EXPECT_EQ(toHex(payloadOf(Reset(SOURCE, DESTINATION, BLOCK()))), "00 00");
}

TEST_F(ShortCatalogueMessages, DiscoveryMessagesRejectShortPayloads)
{
    bytes disco = payloadOf(DiscoInfo(SOURCE, DESTINATION, serial16(), record(), 10000));
    disco.pop_back();
    EXPECT_THROW(DiscoInfo(received(MSG_DISCO_INFO, 0, disco)), NetworkException);
    EXPECT_THROW(Hello(received(MSG_HELLO, 0, hex("12 34 01"))), NetworkException);
    EXPECT_THROW(SetAddress(received(MSG_SET_ADDRESS, 0, hex("00 05 01 02"))), NetworkException);
    EXPECT_THROW(GetNetworkInfoInformation(received(MSG_GET_NETWORK_INFO, 4, hex("00 00 00 01 00 00 FF FF 01"))),
                 NetworkException);
    EXPECT_THROW(Locate(received(MSG_LOCATE, 0, hex("0B B8"))), NetworkException);
    EXPECT_THROW(Reset(received(MSG_RESET, 0, hex("00 10 01"))), NetworkException);
    EXPECT_THROW(Goodbye(received(MSG_GOODBYE, 0, hex("01"))), NetworkException);
}

TEST(EventLogMessageTest, BuiltPayloadsAndDecoding)
{
    SubscribeEventLog subscribe(SOURCE, DESTINATION, 0xFFFF, 4);
    EXPECT_EQ(toHex(payloadOf(subscribe)), "FF FF 00 00 00 04");
    EXPECT_EQ(subscribe.calculatePayloadLength(), 6u);
    auto subBack = roundTrip(subscribe);
    EXPECT_EQ(subBack->getValue(), 0xFFFF);
    EXPECT_EQ(subBack->getCategory(), 4u);

    UnSubscribeEventLog unsubscribe(SOURCE, DESTINATION, 5);
    EXPECT_EQ(toHex(payloadOf(unsubscribe)), "00 00 00 05");
    EXPECT_EQ(roundTrip(unsubscribe)->getCategory(), 5u);

    RequestEventLog request(SOURCE, DESTINATION);
    EXPECT_TRUE(payloadOf(request).empty());
    EXPECT_EQ(request.getFlags(), 0x0001);
    EXPECT_EQ(request.getHeader().getMessageLength(), 25u);
    roundTrip(request);

    RequestEventLogInformation empty(SOURCE, DESTINATION, EventLogInfoList());
    EXPECT_EQ(toHex(payloadOf(empty)), "00 00");
    EXPECT_EQ(empty.getFlags(), FLAG_INFORMATION);

    EventLogInfoList entries;
    entries.add(EventLogInfo(4, 15, 2, 77, STRING("10:00:00"), STRING("2020-02-02"), STRING("clash"), BLOCK(hex("01"))));
    auto back = roundTrip(RequestEventLogInformation(SOURCE, DESTINATION, entries));
    ASSERT_EQ(back->getEntryCount(), 1);
    EXPECT_EQ(*back->getEntryAt(0), *entries.getObjectAt(0));
    EXPECT_THROW(back->getEntryAt(1), std::out_of_range);
}

TEST_F(ShortCatalogueMessages, EventLogMessagesRejectShortPayloads)
{
    EXPECT_THROW(SubscribeEventLog(received(MSG_SUBSCRIBE_EVENT_LOG, 0, hex("FF FF 00 00 00"))), NetworkException);
    EXPECT_THROW(UnSubscribeEventLog(received(MSG_UNSUBSCRIBE_EVENT_LOG, 0, hex("00 00 05"))), NetworkException);
    EventLogInfoList one;
    one.add(EventLogInfo(1, 2, 3, 4, STRING("t"), STRING("d"), STRING("i"), BLOCK()));
    bytes payload = payloadOf(RequestEventLogInformation(SOURCE, DESTINATION, one));
    payload[1] = 2; // two announced, one present
    EXPECT_THROW(RequestEventLogInformation(received(MSG_REQUEST_EVENT_LOG, 4, payload)), NetworkException);
}

TEST(StoreRecallTest, BuiltPayloadsAndDecoding)
{
    RecallMsg recall(SOURCE, DESTINATION, 2, 7, STRING(), 0);
    EXPECT_EQ(toHex(payloadOf(recall)), "02 00 07 00 02 00 00 00");
    EXPECT_EQ(recall.getHeader().getMessageLength(), 33u);
    Store store(SOURCE, DESTINATION, 2, 7, STRING(), 0);
    EXPECT_EQ(payloadOf(store), payloadOf(recall));
    EXPECT_EQ(store.getHeader().getMessageId(), MSG_STORE);
    EXPECT_EQ(StoreInformation(SOURCE, DESTINATION, 2, 7, STRING(), 0).getFlags(), FLAG_INFORMATION);

    RecallMsg named(SOURCE, DESTINATION, 4, 0x0102, STRING("ab"), 9);
    EXPECT_EQ(toHex(payloadOf(named)), "04 01 02 00 06 00 61 00 62 00 00 09");
    auto back = roundTrip(named);
    EXPECT_EQ(back->getAction(), 4);
    EXPECT_EQ(back->getNumber(), 0x0102);
    EXPECT_EQ(back->getName(), "ab");
    EXPECT_EQ(back->getTrailingByte(), 9);
    EXPECT_EQ(roundTrip(store)->getNumber(), 7);
    roundTrip(StoreInformation(SOURCE, DESTINATION, 9, 1, STRING("x"), 1));
}

TEST(VenueMessageTest, BuiltPayloadsAndAccessors)
{
    GetVenueTable request(SOURCE, DESTINATION);
    EXPECT_EQ(request.getHeader().getMessageLength(), 25u);
    GetVenueTable requestBack(received(MSG_GET_VENUE_TABLE, 0, bytes()));
    EXPECT_EQ(requestBack.getSourceAddress(), ZynbusAddressImpl(0x0102, 3, 0x40506));

    VenueTable table;
    table.addLocalAction(1, LocalAction(4, STRING(), 2, LOCAL_ACTION_SCENE));
    SetVenueTable set(SOURCE, DESTINATION, VenueRecallMappings(table));
    EXPECT_EQ(toHex(payloadOf(set)), "00 01 03 00 01 01 00 04 02 02");
    EXPECT_EQ(set.getFlags(), 0);

    VenueTable text(DT_STRING);
    text.addLocalAction(1, LocalAction(0, STRING("x"), 2, LOCAL_ACTION_SCENE));
    text.addLocalAction(1, LocalAction(0, STRING("y"), 3, LOCAL_ACTION_PRESET));
    GetVenueTableInformation reply(SOURCE, DESTINATION, VenueRecallMappings(text));
    EXPECT_EQ(reply.getFlags(), FLAG_INFORMATION);
    auto back = roundTrip(reply);
    EXPECT_EQ(back->getDataType(), DT_STRING);
    unsigned short venueId = 0;
    unsigned char count = 0;
    back->getMappingAt(0, venueId, count);
    EXPECT_EQ(venueId, 1);
    EXPECT_EQ(count, 2);
    STRING key;
    unsigned char vd = 0, action = 0;
    back->getLocalActionAt(0, 1, key, vd, action);
    EXPECT_EQ(key, "y");
    EXPECT_EQ(vd, 3);
    EXPECT_EQ(action, LOCAL_ACTION_PRESET);
    // Past the actions, or of the other form: the outputs stay.
    unsigned short number = 99;
    back->getLocalActionAt(0, 5, key, vd, action);
    back->getLocalActionAt(0, 0, number, vd, action);
    EXPECT_EQ(key, "y");
    EXPECT_EQ(number, 99);
    EXPECT_THROW(back->getMappingAt(1, venueId, count), std::out_of_range);

    SetVenueTable empty(SOURCE, DESTINATION, VenueRecallMappings());
    EXPECT_EQ(toHex(payloadOf(empty)), "00 00 03");
    EXPECT_EQ(empty.calculatePayloadLength(), 3u);

    SetVenueTable unknown(received(MSG_SET_VENUE_TABLE, 0, hex("00 04 05 00 01 01 00 04 02 02")));
    EXPECT_EQ(unknown.getNumberOfMappings(), 0);
    SetVenueTable twice(received(MSG_SET_VENUE_TABLE, 0, hex("00 02 03 00 01 01 00 04 02 02 00 01 00")));
    ASSERT_EQ(twice.getNumberOfMappings(), 2);
    twice.getMappingAt(1, venueId, count);
    EXPECT_EQ(venueId, 1);
    EXPECT_EQ(count, 0);
}

TEST_F(ShortCatalogueMessages, StoreAndVenueMessagesRejectShortPayloads)
{
    EXPECT_THROW(RecallMsg(received(MSG_RECALL, 0, hex("02 00 07 00 02 00 00"))), NetworkException);
    EXPECT_THROW(Store(received(MSG_STORE, 0, hex("02 00"))), NetworkException);
    EXPECT_THROW(SetVenueTable(received(MSG_SET_VENUE_TABLE, 0, hex("00 01 03 00 01 02 00 04 02 02"))),
                 NetworkException);
    EXPECT_THROW(GetVenueTableInformation(received(MSG_GET_VENUE_TABLE, 4, hex("00 01 09 00 01 01 00 04 00"))),
                 NetworkException);
}
