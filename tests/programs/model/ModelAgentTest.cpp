// The device agent of a running `model`, booted in a temporary root on its simulators: a
// peer on port 3804 over real sockets discovers the unit, opens a session and walks, reads,
// writes and watches its object model, locates and resets it, stores and recalls, and
// reads its event log, which outlives a restart. The test and the program share a network
// namespace of their own.
#include "network/messages/AttributeMessages.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/EventLogMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/ValueMessages.h"
#include "network/messages/VenueMessages.h"
#include "tests/programs/model/AgentPeer.h"
#include "tests/support/ModelProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sstream>

using namespace zynbuslibrary;
using agentpeer::Peer;
using agentpeer::ids;
using agentpeer::numberOf;
using agentpeer::payloadOf;
using agentpeer::startWithAgent;
using testsupport::ModelProcess;

namespace {

constexpr unsigned short PEER = 3;

std::vector<std::string> readEventLog(Peer& peer)
{
    const std::optional<std::vector<std::string>> entries = peer.readEventLog();
    EXPECT_TRUE(entries) << "the unit stopped answering, or a reply held other than one entry";
    return entries.value_or(std::vector<std::string>());
}

} // namespace

// `model` with its agent on port 3804, and a peer with a session to it.
struct ModelAgentTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(startWithAgent(unit)) << unit.output();
        peer = std::make_unique<Peer>();
        ASSERT_TRUE(peer->ok);
    }
    void TearDown() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    ModelProcess unit;
    std::unique_ptr<Peer> peer;
    const ZynbusAddressImpl me {PEER, 0, 0};
};

TEST_F(ModelAgentTest, APeerListsReadsWritesAndWatchesTheUnit)
{
    Peer& peer = *this->peer;

    peer.send(GetObjectList(me, peer.at(0, 0)));
    const GetObjectListInformation objects(peer.next(MSG_GET_OBJECT_LIST));
    std::vector<std::pair<unsigned int, unsigned short>> listed;
    for (unsigned short i = 0; i < objects.getEntryCount(); ++i)
        listed.emplace_back(objects.getEntryAt(i)->objectId, objects.getEntryAt(i)->classId);
    EXPECT_THAT(listed, ::testing::Contains(std::make_pair(1u, static_cast<unsigned short>(1920))));

    peer.send(GetSVList(me, peer.at(0, 1)));
    const GetSVListInformation svs(peer.next(MSG_GET_SV_LIST));
    ASSERT_GE(svs.getEntryCount(), 2);
    EXPECT_EQ(1, svs.getEntryAt(0)->svId);
    EXPECT_EQ(2, svs.getEntryAt(1)->svId);
    EXPECT_EQ(peer.at(0, 1), svs.getHeader().getSourceAddress());

    // A get of "Configuration" (ULONG), "DeviceBusy" (LONG) and a missing SV.
    peer.send(MultiSVGet(me, peer.at(0, 0), ids({2, 99, 9})));
    const MultiSVGetInformation values(peer.next(MSG_MULTI_SV_GET));
    ASSERT_EQ(2, values.getEntryCount());
    EXPECT_EQ(2, values.getEntryAt(0)->getID());
    EXPECT_EQ(DT_ULONG, values.getEntryAt(0)->getDataType());
    EXPECT_EQ(9, values.getEntryAt(1)->getID());
    EXPECT_EQ(0, numberOf(values.getEntryAt(1)));

    // Subscribed as (3, 1, 0), the peer hears a change it makes as (3, 0, 0), packed at the tick.
    SubscriptionInfoList subscription;
    subscription.add(SubscriptionInfo(9, ZynbusAddressImpl(PEER, 1, 0), 40, 0));
    peer.send(MultiSVSubscribe(me, peer.at(0, 0), subscription));
    const MultiSVSet initial(peer.next(MSG_MULTI_SV_SET));
    ASSERT_EQ(1, initial.getEntryCount());
    EXPECT_EQ(9, initial.getEntryAt(0)->getID());
    ValueList set;
    set.add(SVInfo<int>(9, DT_LONG, 1));
    peer.send(MultiSVSet(me, peer.at(0, 0), set));
    const bytes update = peer.next(MSG_MULTI_OBJECT_SV_SET);
    ASSERT_FALSE(update.empty());
    const MultiObjectSVSetInformation changed(update);
    ASSERT_EQ(1, changed.getObjectCount());
    ASSERT_EQ(1, changed.getObjectEntryCount(0));
    EXPECT_EQ(9, changed.getEntryAt(0, 0)->getID());
    EXPECT_EQ(1, numberOf(changed.getEntryAt(0, 0)));

    // A bump steps it back; a get shows it.
    ValueList bump;
    bump.add(SVInfo<int>(9, DT_LONG, -1));
    peer.send(MultiSVBump(me, peer.at(0, 0), bump));
    peer.send(MultiSVGet(me, peer.at(0, 0), ids({9})));
    EXPECT_EQ(0, numberOf(MultiSVGetInformation(peer.next(MSG_MULTI_SV_GET)).getEntryAt(0)));

    // The node manager's attribute 0x8000 holds the node address.
    peer.send(GetAttributes(me, peer.at(0, 0), ids({0x8000})));
    const GetAttributesInformation attributes(peer.next(MSG_GET_ATTRIBUTES));
    ASSERT_EQ(1, attributes.getEntryCount());
    EXPECT_EQ(DT_ULONG, attributes.getEntryAt(0)->getDataType());
    EXPECT_EQ(peer.unit, static_cast<const AttributeInfo<unsigned int>*>(attributes.getEntryAt(0))->getValue());

    // A write of the node address with the value it holds, and of an attribute the node lacks.
    ValueList write;
    write.add(AttributeInfo<unsigned int>(0x8000, DT_ULONG, peer.unit));
    write.add(AttributeInfo<unsigned int>(99, DT_ULONG, 1));
    peer.send(SetAttributes(me, peer.at(0, 0), write));

    // Event-log information nobody asked for is not kept.
    EventLogInfoList unasked;
    unasked.add(EventLogInfo(4, 77, 2, 1, STRING("12:00:00"), STRING("2026-01-01"), STRING("planted by a peer"), BLOCK()));
    peer.send(RequestEventLogInformation(me, peer.at(0, 0), unasked));

    // The missing SV and attribute are in the event log, each once.
    const std::vector<std::string> log = readEventLog(peer);
    EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string& entry) {
                  return entry.find(" 5 SV NOT FOUND 0:0:ID 99\n") != std::string::npos;
              }));
    EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string& entry) {
                  return entry.find(" 13 ATTRIBUTE NOT FOUND 0:0:ID 99\n") != std::string::npos;
              }));
    EXPECT_THAT(log, ::testing::Not(::testing::Contains(::testing::HasSubstr("planted by a peer"))));

    EXPECT_TRUE(unit.waitFor("SV 0:0:ID 9 = 1 ( 1"));
    EXPECT_TRUE(unit.waitFor("SV 0:0:ID 9 Bump -1 ( 0"));
    const std::string node = std::to_string(peer.unit);
    EXPECT_TRUE(unit.waitFor("SET ATTRIBUTE 0:0:ID 32768 = " + node + " ( " + node + " )"));
    EXPECT_TRUE(unit.waitFor("ATTRIBUTE NOT FOUND 0:0:ID 99"));
}

TEST_F(ModelAgentTest, LocateStoreRecallEventLogAndResetAndTheLogOutlivesARestart)
{
    std::vector<std::string> before;
    {
        Peer& peer = *this->peer;
        peer.send(Locate(me, peer.at(0, 0), 0xFFFF, peer.serial));
        EXPECT_TRUE(unit.waitFor("locateReceived( time= 65535ms )"));
        // Another unit's serial number: traced, nothing else.
        BLOCK other(std::vector<unsigned char>(16, 9));
        peer.send(Reset(me, peer.at(0, 0), other));
        EXPECT_TRUE(unit.waitFor("RESET received"));

        peer.send(Store(me, peer.at(0, 0), 2, 3, STRING(), 0));
        EXPECT_TRUE(unit.waitFor("STORE 3, Action 2"));
        peer.send(RecallMsg(me, peer.at(0, 0), 2, 3, STRING(), 0));
        EXPECT_TRUE(unit.waitFor("RECALL 3, Action 2"));

        // A numeric venue table set by a peer comes back from the unit.
        VenueTable venues(DT_UWORD);
        venues.addLocalAction(7, LocalAction(12, STRING(), 3, LOCAL_ACTION_SCENE));
        peer.send(SetVenueTable(me, peer.at(0, 0), VenueRecallMappings(venues)));
        EXPECT_TRUE(unit.waitFor("VENUE RECALL 7, Local ID 12, VD 3 Action 2"));
        peer.send(GetVenueTable(me, peer.at(0, 0)));
        const GetVenueTableInformation table(peer.next(MSG_GET_VENUE_TABLE));
        EXPECT_EQ(DT_UWORD, table.getDataType());
        bool found = false;
        for (unsigned short m = 0; m < table.getNumberOfMappings(); ++m) {
            unsigned short venue = 0, local = 0;
            unsigned char count = 0, vd = 0, action = 0;
            table.getMappingAt(m, venue, count);
            if (venue != 7)
                continue;
            table.getLocalActionAt(m, 0, local, vd, action);
            found = count == 1 && local == 12 && vd == 3 && action == LOCAL_ACTION_SCENE;
        }
        EXPECT_TRUE(found);

        before = readEventLog(peer);
        ASSERT_FALSE(before.empty());
        EXPECT_THAT(before, ::testing::Contains(::testing::HasSubstr(" 32795 System Boot")));

        // The unit's own serial number reboots it, through the platform's reboot.
        peer.send(Reset(me, peer.at(0, 0), peer.serial));
        EXPECT_TRUE(unit.waitFor("********Reboot**********"));
        EXPECT_TRUE(unit.waitFor("Unit reboot requested"));
    }
    peer.reset();
    unit.waitForExit();
    for (const char* link : {"/dev/ser3", "/dev/ser5"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(unit.hostPath(link))))
            << link << " outlived the reboot";

    // The flash as the reboot left it: the entries before it are still there, in slot order.
    ModelProcess rebooted(unit.root());
    ASSERT_TRUE(startWithAgent(rebooted)) << rebooted.output();
    Peer again;
    ASSERT_TRUE(again.ok);
    const std::vector<std::string> after = readEventLog(again);
    ASSERT_GT(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], after[i]);
    EXPECT_THAT(after, ::testing::Contains(::testing::HasSubstr(
                           " 32770 Rebooting as a result of ZynBus RESET message reception.")));
    rebooted.signal(SIGTERM);
    rebooted.waitForExit();
}

namespace {

ValueList words(unsigned short id, unsigned short word)
{
    ValueList out;
    out.add(SVIDValue(id, word));
    return out;
}

SVIDValueStringList textIds(unsigned short id)
{
    SVIDValueStringList out;
    out.add(SVIDValueString(id, STRING()));
    return out;
}

SubscriptionInfoList subscription(unsigned short publisherSv, unsigned short subscriberSv)
{
    SubscriptionInfoList out;
    out.add(SubscriptionInfo(publisherSv, ZynbusAddressImpl(PEER, 1, 0), subscriberSv, 0));
    return out;
}

// One request to the node's virtual device and the payload of the reply it must bring
// (none for a request answered by nothing).
struct Exchange {
    const char* what;
    std::shared_ptr<ZynbusMessage> request;
    unsigned short replyId;
    bytes payload;
};

} // namespace

// The replies of a running unit, byte for byte. The node's virtual device holds "Locate"
// (1, UBYTE), "Configuration" (2, ULONG 0..255), "Backup" (7, LONG) and "DeviceBusy"
// (9, UWORD 0..1), and attribute 0x8000, the node address (ULONG).
TEST_F(ModelAgentTest, TheRepliesCarryTheirBytes)
{
    Peer& peer = *this->peer;
    const ZynbusAddressImpl node = peer.at(0, 0);
    ValueList busy;
    busy.add(SVInfo<unsigned short>(9, DT_UWORD, 1));
    const unsigned char unitHigh = static_cast<unsigned char>(peer.unit >> 8);
    const unsigned char unitLow = static_cast<unsigned char>(peer.unit & 0xFF);

    const std::vector<Exchange> exchanges = {
        // An empty text (byte count 2, the terminator), one entry: VD 0 of class 0x0528.
        {"VD list", std::make_shared<GetVDList>(me, node, STRING()), MSG_GET_VD_LIST,
         {0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x28}},
        // SV 99 is missing and skipped; the others in request order with their own types.
        {"typed get", std::make_shared<MultiSVGet>(me, node, ids({9, 99, 7})), MSG_MULTI_SV_GET,
         {0x00, 0x02, 0x00, 0x09, 0x03, 0x00, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00, 0x00, 0x00}},
        {"typed set", std::make_shared<MultiSVSet>(me, node, busy), 0, {}},
        {"typed get after the set", std::make_shared<MultiSVGet>(me, node, ids({9})), MSG_MULTI_SV_GET,
         {0x00, 0x01, 0x00, 0x09, 0x03, 0x00, 0x01}},
        // The top of the range is 32767.
        {"percent get at the top", std::make_shared<MultiSVGetPercent>(me, node, ids({9})),
         MSG_MULTI_SV_GET_PERCENT, {0x00, 0x01, 0x00, 0x09, 0x7F, 0xFF}},
        {"text get", std::make_shared<MultiSVGetValueString>(me, node, textIds(9)), MSG_MULTI_SV_GET_VALUE_STRING,
         {0x00, 0x01, 0x00, 0x09, 0x00, 0x04, 0x00, 0x31, 0x00, 0x00}},
        // A percent step is signed: 0x8000 steps down by the whole range (taken unsigned it
        // would step up and leave the value at the top).
        {"percent bump 0x8000", std::make_shared<MultiSVBumpPercent>(me, node, words(9, 0x8000)), 0, {}},
        {"percent get at the bottom", std::make_shared<MultiSVGetPercent>(me, node, ids({9})),
         MSG_MULTI_SV_GET_PERCENT, {0x00, 0x01, 0x00, 0x09, 0x00, 0x00}},
        {"attribute get", std::make_shared<GetAttributes>(me, node, ids({0x8000, 0x8001})), MSG_GET_ATTRIBUTES,
         {0x00, 0x01, 0x80, 0x00, 0x05, 0x00, 0x00, unitHigh, unitLow}},
        // A subscription answers with the value under the publisher's SV id.
        {"typed set again", std::make_shared<MultiSVSet>(me, node, busy), 0, {}},
        {"value subscription", std::make_shared<MultiSVSubscribe>(me, node, subscription(9, 40)), MSG_MULTI_SV_SET,
         {0x00, 0x01, 0x00, 0x09, 0x03, 0x00, 0x01}},
        {"percent subscription", std::make_shared<MultiSVSubscribePercent>(me, node, subscription(2, 41)),
         MSG_MULTI_SV_SET_PERCENT, {0x00, 0x01, 0x00, 0x02, 0x00, 0x00}},
    };
    for (const Exchange& exchange : exchanges) {
        SCOPED_TRACE(exchange.what);
        peer.send(*exchange.request);
        if (exchange.replyId == 0)
            continue;
        const bytes reply = peer.next(exchange.replyId);
        ASSERT_FALSE(reply.empty()) << unit.output();
        EXPECT_EQ(exchange.payload, payloadOf(reply));
    }

    // A percent write of 386 is 386 / 32767 of the range: configuration 3 of 0..255 (the
    // node takes values it does not act on, so the range is wider than its configurations).
    // Read back, 3 / 255 of 32767 is 385 (truncated), not the word written. A configuration
    // switch is slow on a busy host: the waits are long.
    peer.send(MultiSVSetPercent(me, node, words(2, 386)));
    ASSERT_TRUE(peer.awaitLine(unit, "Config 3 now active", std::chrono::minutes(3))) << unit.output();
    peer.send(MultiSVGetPercent(me, node, ids({2})));
    const bytes half = peer.next(MSG_MULTI_SV_GET_PERCENT, std::chrono::minutes(1));
    EXPECT_EQ((bytes {0x00, 0x01, 0x00, 0x02, 0x01, 0x81}), payloadOf(half));
}
