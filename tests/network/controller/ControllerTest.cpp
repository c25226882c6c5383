// The controller against a test provider: a peer (node 3) that connects to the controller's
// library, answers what it is asked and sends values, while a proxy model of node 3 (VD 1
// "Main" with "Strip", object 5: Gain FLOAT32 1, Mute UBYTE 2, the sensor Meter 3) takes
// what arrives. The main dispatcher is driven by the test; library time stands still.
#include "framework/objects/ZynInterface.h"
#include "framework/storage/Storage.h"
#include "network/agent/ZynEventLog.h"
#include "network/agent/ZynbusClientImpl.h"
#include "network/controller/ZynBusControllerImpl.h"
#include "network/messages/AttributeMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/ValueMessages.h"
#include "network/messages/VenueMessages.h"
#include "tests/framework/objects/Fixture.h"
#include "tests/network/FreshTrace.h"
#include "tests/network/transport/PeerFixture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <functional>

namespace {

using namespace peertest;
using nettest::eventually;

constexpr unsigned short REMOTE = 3;

// A sensor-free view of the proxy's values.
double gainOf(Vorn::ZynInterface& proxy)
{
    return proxy.getSVValueAsZynValue(Vorn::LocalSVAddress(1, 5, 1), Vorn::Admin).toDouble();
}

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        MessageHandler::setDispatcher(&dispatcher);
        client.startLibrary(UNIT, false, MAC, nettest::HOST_IP, "255.255.255.0", "", "1 2 3");
        local.setNodeAddress(UNIT);
        proxy.setNodeAddress(REMOTE);
        std::vector<Vorn::ZynInterface*> proxies{&proxy};
        controller.reset(new ZynBusControllerImpl(&local, proxies, &dispatcher, nullptr, false));
    }
    ~ControllerTest() override
    {
        controller.reset();
        client.stopLibrary();
        dispatcher.removeAllHandlers(false, true);
        MessageHandler::setDispatcher(nullptr);
    }

    // Runs the main dispatcher until the condition holds (at most 10 s).
    bool pumpUntil(const std::function<bool()>& done)
    {
        return eventually([&] {
            while (dispatcher.runOne()) {
            }
            return done();
        });
    }

    // The next message of that id on the peer's connection; others are passed over.
    bytes next(unsigned short id)
    {
        for (;;) {
            bytes message = peer->receive();
            if (MessageHeader(message).getMessageId() == id)
                return message;
        }
    }

    // Node 3 connects, opens a session and is asked for its virtual devices.
    void connectRemote()
    {
        peer.reset(new Peer(io, REMOTE, "10.9.0.10"));
        timeval limit{10, 0};
        ::setsockopt(peer->socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        peer->handshake(0x3333);
        session = Hello(next(MSG_HELLO)).getSessionNumber();
        ASSERT_TRUE(pumpUntil([&] { return controller->getConsumer()->getNodes(nullptr, 0) == 1; }));
        const GetVDList request(next(MSG_GET_VD_LIST));
        EXPECT_EQ(request.getDestinationAddress(), ZynbusAddressImpl(REMOTE));
    }

    // Sends a message in the peer's session.
    void send(ZynbusMessage& message)
    {
        message.setSessionNumber(session);
        message.setFlags(static_cast<Flags>(message.getFlags() | FLAG_SESSION));
        peer->send(message);
    }

    void sendVDs(unsigned short mainClass)
    {
        VDInfoList vds;
        vds.add(VDInfo(0, 25));
        vds.add(VDInfo(1, mainClass));
        GetVDListInformation reply(ZynbusAddressImpl(REMOTE), ZynbusAddressImpl(UNIT), STRING(), vds);
        send(reply);
    }

    void sendGain(unsigned char destinationVD, unsigned short svId, float value)
    {
        ValueList values;
        values.add(SVInfo<float>(svId, DT_FLOAT32, value));
        MultiSVGetInformation reply(ZynbusAddressImpl(REMOTE, 1, 5), ZynbusAddressImpl(UNIT, destinationVD, 5), values);
        send(reply);
    }

    nettest::ManualTime time;
    Vorn::DispatcherBase dispatcher;
    ZynbusClientImpl client{false};
    Vorn::test::Tree localTree, remoteTree;
    Vorn::ZynInterface local{*localTree.device, nullptr};
    Vorn::ZynInterface proxy{*remoteTree.device, nullptr};
    std::unique_ptr<ZynBusControllerImpl> controller;
    boost::asio::io_context io;
    std::unique_ptr<Peer> peer;
    unsigned short session = 0;
};

TEST_F(ControllerTest, MirrorsValuesIntoTheProxyAndReportsAMissingSvOnce)
{
    const Vorn::LocalSVAddress gain(1, 5, 1);
    controller->start(&client);
    EXPECT_FALSE(proxy.isSVEnabled(gain, Vorn::Admin)) << "disabled until a value arrives";
    connectRemote();
    controller->svSubscribe(REMOTE, gain, false, 0, false);

    const MultiSVSubscribe subscribe(next(MSG_MULTI_SV_SUBSCRIBE));
    EXPECT_EQ(subscribe.getSourceAddress(), ZynbusAddressImpl(UNIT, 255, 5));
    EXPECT_EQ(subscribe.getDestinationAddress(), ZynbusAddressImpl(REMOTE, 1, 5));
    ASSERT_EQ(subscribe.getEntryCount(), 1);
    EXPECT_EQ(subscribe.getEntryAt(0)->publisherSvId, 1);

    nettest::captureOutput();
    sendGain(0, 1, 0.75f); // not addressed to the controller's VD 255: ignored
    sendGain(255, 1, 0.5f);
    sendGain(255, 9, 1.0f); // no SV 9 on the proxy: reported once
    sendGain(255, 9, 2.0f);
    sendGain(255, 1, 0.25f); // the messages of one session are handled in order
    ASSERT_TRUE(pumpUntil([&] { return gainOf(proxy) == 0.25; }));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(proxy.isSVEnabled(gain, Vorn::Admin));
    std::size_t reports = 0;
    for (std::size_t at = output.find("SV NOT FOUND 3:1:5:SV 9\n"); at != std::string::npos;
         at = output.find("SV NOT FOUND 3:1:5:SV 9\n", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << output;

    // A value set locally goes out from the controller's address of that object.
    controller->sendSVSet(Vorn::NetObjectAddress(REMOTE, 1, 5), 2, Vorn::ZynValue(static_cast<unsigned char>(7)));
    controller->sendSVSet(Vorn::NetObjectAddress(REMOTE, 1, 5), 1, Vorn::ZynValue(Vorn::ZynPercent(25)));
    const MultiSVSet set(next(MSG_MULTI_SV_SET));
    EXPECT_EQ(set.getSourceAddress(), ZynbusAddressImpl(UNIT, 255, 5));
    EXPECT_EQ(set.getEntryAt(0)->getDataType(), DT_UBYTE);
    const MultiSVSetPercent percent(next(MSG_MULTI_SV_SET_PERCENT));
    EXPECT_EQ(static_cast<SVIDValue*>(percent.getEntryAt(0))->getValue(), 8192);
}

// A peer naming a new missing state variable or attribute of its proxy in each message: each
// node's list of those reported keeps the last ones only (the oldest, forgotten, is reported
// again), and one of the last named again is not reported again.
TEST_F(ControllerTest, TheListsOfMissingStateVariablesAndAttributesReportedAreBounded)
{
    const ZynbusAddressImpl remote(REMOTE, 1, 5);
    const std::function<bool(unsigned short)> reports[] = {
        [&](unsigned short id) { return controller->reportBadSv(remote, Vorn::LocalSVAddress(1, 1000u + id, id)); },
        [&](unsigned short id) {
            return controller->reportBadAttribute(remote, Vorn::LocalAttributeAddress(1, 1000u + id, id));
        },
    };
    for (const auto& report : reports) {
        for (unsigned short id = 0; id < 5000; ++id)
            ASSERT_TRUE(report(id)) << id;
        EXPECT_FALSE(report(4999));
        EXPECT_FALSE(report(5000 - ReportedBad::LIMIT));
        EXPECT_TRUE(report(0)) << "the oldest is forgotten";
    }
}

TEST_F(ControllerTest, SubscriptionsAreRecordedOnceAndSentAgainOnReconnection)
{
    const Vorn::LocalSVAddress mute(1, 5, 2);
    controller->svSubscribe(REMOTE, mute, false, 0, false); // not started: nothing sent, nothing kept
    EXPECT_TRUE(controller->getSubscriptions().getNodes().empty());

    controller->start(&client);
    connectRemote();
    controller->svSubscribe(REMOTE, mute, false, 0, false);
    controller->svSubscribe(REMOTE, mute, false, 0, false);
    EXPECT_EQ(MultiSVSubscribe(next(MSG_MULTI_SV_SUBSCRIBE)).getEntryAt(0)->publisherSvId, 2);
    EXPECT_EQ(MultiSVSubscribe(next(MSG_MULTI_SV_SUBSCRIBE)).getEntryAt(0)->publisherSvId, 2);
    const auto nodes = controller->getSubscriptions().getNodes();
    ASSERT_EQ(nodes.count(REMOTE), 1u);
    EXPECT_EQ(nodes.at(REMOTE).subscriptions.size(), 2u) << "the discovery subscription and one SV subscription";

    // VD 1 seen for the first time: its subscriptions are sent again; seen again with the
    // same class, nothing; with a new class, again.
    sendVDs(100);
    sendVDs(100);
    sendVDs(105);
    ASSERT_TRUE(pumpUntil([&] {
        const auto vds = controller->getSubscriptions().getNodes().at(REMOTE).vds;
        return vds.size() == 2 && vds[1].classId == 105;
    }));
    // Forgotten: later changes send nothing more for it.
    controller->svUnSubscribe(REMOTE, mute, true);
    int resent = 0;
    for (bytes message = peer->receive(); MessageHeader(message).getMessageId() != MSG_MULTI_SV_UNSUBSCRIBE;
         message = peer->receive())
        resent += MessageHeader(message).getMessageId() == MSG_MULTI_SV_SUBSCRIBE;
    EXPECT_EQ(resent, 2) << "once for the new VD, once for its new class";
    EXPECT_EQ(controller->getSubscriptions().getNodes().at(REMOTE).subscriptions.size(), 1u);
}

TEST_F(ControllerTest, ASensorIsUnsubscribedAfterItsGracePeriod)
{
    const Vorn::LocalSVAddress meter(1, 5, 3);
    controller->start(&client);
    connectRemote();
    controller->svSubscribe(REMOTE, meter, false, 100, false);
    EXPECT_EQ(MultiSVSubscribe(next(MSG_MULTI_SV_SUBSCRIBE)).getEntryAt(0)->period, 100);

    controller->markSensorSvForUnsubscribe(REMOTE, meter);
    controller->svSubscribe(REMOTE, meter, false, 100, false); // still subscribed remotely: nothing sent
    for (int tick = 0; tick < 10; ++tick)
        controller->onSubscriptionTimerTimeout();
    controller->markSensorSvForUnsubscribe(REMOTE, meter); // keeps its remaining time
    for (int tick = 10; tick < 30; ++tick)
        controller->onSubscriptionTimerTimeout();
    EXPECT_TRUE(controller->isSensorSvActive(REMOTE, meter));
    controller->onSubscriptionTimerTimeout(); // the 31st tick
    EXPECT_FALSE(controller->isSensorSvActive(REMOTE, meter));

    const MultiSVUnSubscribe unsubscribe(next(MSG_MULTI_SV_UNSUBSCRIBE));
    EXPECT_EQ(unsubscribe.getSourceAddress(), ZynbusAddressImpl(UNIT, 255, 5));
    ASSERT_EQ(unsubscribe.getEntryCount(), 1);
    EXPECT_EQ(unsubscribe.getEntryAt(0)->publisherSvId, 3);
    EXPECT_EQ(controller->getSubscriptions().getNodes().at(REMOTE).subscriptions.size(), 2u)
        << "the record stays, so a reconnection subscribes it again";

    // The library's timers post the ticks to the main thread: five seconds of library time
    // bring the active monitor's discovery of node 3.
    time.advance(5000);
    ASSERT_TRUE(pumpUntil([&] { return peer->socket.available() > 0; }));
    EXPECT_EQ(MessageHeader(next(MSG_GET_VD_LIST)).getDestinationAddress().getNode(), REMOTE);
}

TEST_F(ControllerTest, AttributesOnlyOfTheSendersOwnProxyAndAnsweredFromTheOwnNode)
{
    controller->start(&client);
    connectRemote();
    nettest::captureOutput();
    // A SetAttributes from node 3 for an attribute its proxy lacks: reported once.
    ValueList attributes;
    attributes.add(AttributeInfo<unsigned short>(77, DT_UWORD, 5));
    SetAttributes set(ZynbusAddressImpl(REMOTE, 1, 5), ZynbusAddressImpl(UNIT, 255, 5), attributes);
    send(set);
    send(set);
    // A peer's request for attributes of an object of the controller's own node that does
    // not exist there: skipped, so no reply; the report is logged once.
    ValueList ids;
    ids.add(BaseValueGroup(99));
    GetAttributes request(ZynbusAddressImpl(REMOTE, 0, 0), ZynbusAddressImpl(9, 1, 5), ids);
    send(request);
    sendGain(255, 1, 0.25f); // the messages of one session are handled in order
    ASSERT_TRUE(pumpUntil([&] { return gainOf(proxy) == 0.25; }));
    EXPECT_FALSE(controller->reportBadAttribute(ZynbusAddressImpl(REMOTE), {1, 5, 99})) << "logged already";
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ATTRIBUTE NOT FOUND 3:1:5:ID 77\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("ATTRIBUTE NOT FOUND 3:1:5:ID 77\n"), output.rfind("ATTRIBUTE NOT FOUND 3:1:5:ID 77\n"));

    // A state-variable attribute from node 3 reaches the SV of node 3's proxy, never the SV of
    // the controller's own node, with the rights of node 3's object (user 0): refused while
    // the proxy grants user 0 nothing, taken once it lets user 0 see and set that SV.
    ValueList name;
    name.add(AttributeInfo<STRING>(1, DT_STRING, STRING("Level")));
    SVCollection items;
    items.add(1, name);
    const Vorn::LocalSVAddress gain(1, 5, 1);
    const auto nameOf = [&](Vorn::ZynInterface& node) {
        return std::string(node.getSVAttributeAsZynValue(gain, 1, Vorn::Admin).toString());
    };
    nettest::captureOutput();
    MultiSVGetAttributesInformation renamed(ZynbusAddressImpl(REMOTE, 1, 5), ZynbusAddressImpl(UNIT, 255, 5), items);
    send(renamed);
    sendGain(255, 1, 0.5f); // handled after the attribute
    ASSERT_TRUE(pumpUntil([&] { return gainOf(proxy) == 0.5; }));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SV ATTRIBUTE NOT FOUND 1:5: SV 1, ATTR ID 1\n"),
              std::string::npos);
    EXPECT_EQ(nameOf(proxy), "Gain") << "refused: a peer has no raised rights";

    // The proxy lets user 0 see its "Main" and "Strip" and see and set "Gain".
    remoteTree.main->getSecurity().setUserPermissions(0, 1);
    remoteTree.strip->getSecurity().setUserPermissions(0, 1);
    remoteTree.strip->getSecurity().setSVUserPermissions(0, 1, 0x30000);
    send(renamed);
    ASSERT_TRUE(pumpUntil([&] { return nameOf(proxy) == "Level"; }));
    EXPECT_EQ(nameOf(local), "Gain");

    // A VD-list request is answered with the own node's virtual devices.
    GetVDList askVDs(ZynbusAddressImpl(REMOTE), ZynbusAddressImpl(UNIT), STRING(""));
    send(askVDs);
    ASSERT_TRUE(pumpUntil([&] { return peer->socket.available() > 0; }));
    const GetVDListInformation vds(next(MSG_GET_VD_LIST));
    ASSERT_EQ(vds.getEntryCount(), 2);
    EXPECT_EQ(vds.getEntryAt(1)->vdId, 1);
    EXPECT_EQ(vds.getEntryAt(1)->classId, 100);
}

// Without a library: what discovery records, a venue table copied into its node's proxy,
// and the recall table moving the discovery subscriptions.
TEST(ControllerBookkeepingTest, DiscoveryRecordsVenueTablesAndTheRecallTable)
{
    Vorn::test::Tree localTree, remoteTree;
    Vorn::ZynInterface local{*localTree.device, nullptr};
    Vorn::ZynInterface proxy{*remoteTree.device, nullptr};
    proxy.setNodeAddress(REMOTE);
    Vorn::DispatcherBase dispatcher;
    std::vector<Vorn::ZynInterface*> proxies{&proxy};
    ZynBusControllerImpl controller(&local, proxies, &dispatcher, nullptr, true);

    // New things are explored, known ones not; a new class of a VD drops its objects.
    EXPECT_TRUE(controller.discoveredVD(REMOTE, 1, 100));
    EXPECT_FALSE(controller.discoveredVD(REMOTE, 1, 100));
    EXPECT_FALSE(controller.discoveredObject(REMOTE, 2, 5, 200)) << "VD 2 was never reported";
    EXPECT_TRUE(controller.discoveredObject(REMOTE, 1, 5, 200));
    EXPECT_FALSE(controller.discoveredObject(REMOTE, 1, 5, 201));
    EXPECT_FALSE(controller.discoveredSV(REMOTE, 1, 9, 1, 11));
    EXPECT_TRUE(controller.discoveredSV(REMOTE, 1, 5, 1, 11));
    EXPECT_TRUE(controller.discoveredSV(REMOTE, 1, 5, 1, 12)) << "asked again, its class kept";
    EXPECT_EQ(controller.getDiscoveredNodes().at(REMOTE).vds.at(1).objects.at(5).svs.at(1), 11);
    EXPECT_TRUE(controller.discoveredVD(REMOTE, 1, 105));
    EXPECT_TRUE(controller.getDiscoveredNodes().at(REMOTE).vds.at(1).objects.empty());
    controller.discoveredNodeDisconnected(REMOTE);
    EXPECT_EQ(controller.getDiscoveredNodes().count(REMOTE), 0u);

    // A numeric venue table replaces the proxy's text table; a table from a node without a
    // proxy changes nothing.
    remoteTree.device->getNode()->getVenueTable().setRecallDataType(Vorn::STRING);
    proxy.storeVenueTableLocalAction(1, Vorn::ZynString("Old"), 1, Vorn::LocalAction::SCENE);
    VenueTable numeric(DT_UWORD);
    numeric.addLocalAction(7, LocalAction(12, STRING(), 3, LOCAL_ACTION_SNAPSHOT));
    controller.notifyVenueTableReceived(ZynbusAddressImpl(REMOTE), numeric);
    controller.notifyVenueTableReceived(ZynbusAddressImpl(4), numeric);
    const Vorn::VenueTable& mirrored = proxy.getVenueTable();
    EXPECT_EQ(mirrored.getRecallDataType(), Vorn::UWORD);
    ASSERT_EQ(mirrored.getVenueRecallMap().size(), 1u);
    const Vorn::LocalAction& action = mirrored.getVenueRecallMap().at(7).at(0);
    EXPECT_EQ(action.localRecallId, 12);
    EXPECT_EQ(action.vdId, 3);
    EXPECT_EQ(action.action, Vorn::LocalAction::SNAPSHOT);
    EXPECT_TRUE(local.getVenueTable().getVenueRecallMap().empty());

    // Nodes 5 and 9, then 5 and 7: 9 is no longer discovered, 5 and 7 are. The nodes of
    // venue presets are not among the table's nodes.
    Vorn::RecallTable first, second;
    first.setNodesForScene(1, {5, 9});
    second.setNodesForScene(1, {5});
    second.setNodesForSnapshot(2, {7});
    second.setNodesForVenuePreset(3, {8});
    controller.setRecallTable(first);
    EXPECT_EQ(controller.getSubscriptions().getNodes().count(9), 1u);
    controller.setRecallTable(second);
    const auto nodes = controller.getSubscriptions().getNodes();
    EXPECT_EQ(nodes.count(9), 0u);
    EXPECT_EQ(nodes.count(5), 1u);
    EXPECT_EQ(nodes.count(7), 1u);
    EXPECT_EQ(nodes.count(8), 0u);
}

TEST(ControllerErrorsTest, LibraryErrorsOnTheMainThreadPeerSubscriptionsAndReconfigurationReachTheEventLog)
{
    Vorn::test::Tree tree;
    Vorn::ZynInterface local{*tree.device, nullptr};
    Vorn::DispatcherBase dispatcher;
    Vorn::MemDataBlockProvider store;
    store.setBlockFromString(ZynEventLog::strEVENTLOG_LAST_EVENT, "0");
    ZynEventLog log(store);
    std::vector<Vorn::ZynInterface*> none;
    ZynBusControllerImpl controller(&local, none, &dispatcher, &log, false);
    controller.onError("Zynbus node address should be in range 1..65534\n");
    EXPECT_FALSE(store.hasDataBlock("Event.1"));
    while (dispatcher.runOne()) {
    }
    std::string entry;
    store.getBlockAsString("Event.1", entry);
    EXPECT_NE(entry.find("ID=\"32768\" Category=\"4\" Priority=\"0\""), std::string::npos) << entry;

    // Event-log subscriptions of peers reach the log; a reconfiguration is logged.
    controller.eventLogSubscribeReceived(ZynbusAddressImpl(REMOTE, 1, 0), 5, 0);
    controller.eventLogUnSubscribeReceived(ZynbusAddressImpl(REMOTE), 1);
    EXPECT_EQ(log.getSubscriptions().at(REMOTE), 4u);
    controller.onReconfigure();
    EXPECT_FALSE(controller.isZynBusStarted());
    store.getBlockAsString("Event.2", entry);
    EXPECT_NE(entry.find("ID=\"32769\" Category=\"4\" Priority=\"2\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("Restarting ZynBus Network stack with new network parameters."), std::string::npos);
}

} // namespace
