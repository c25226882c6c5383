// What a peer receives from the node's structure, attribute, subscription, event-log,
// store/recall and venue senders, by TCP in a session and by UDP without one.
#include "network/messages/AttributeMessages.h"
#include "network/messages/EventLogMessages.h"
#include "network/messages/ListMessages.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/VenueMessages.h"
#include "tests/network/transport/PeerFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace peertest;
using nettest::eventually;
using nettest::Listener;

class NodeRequestsTest : public PeerTest {
protected:
    // A peer on node 3 that introduced itself over its connection.
    Peer& connectedPeer()
    {
        start();
        _peer.reset(new Peer(io, 3, "10.9.0.10"));
        _peer->send(DiscoInfo(ZynbusAddressImpl(3), ZynbusAddressImpl(UNIT), BLOCK(),
                              NetworkInfo(false, MAC, _peer->ip(), nettest::MASK, 0), 10000));
        EXPECT_TRUE(eventually([&] { return recorder.count("connected 3") == 1; }));
        return *_peer;
    }

    // Runs a step on the node of `number`, on the network thread.
    void onNode(unsigned short number, const std::function<void(Node&)>& step)
    {
        onNetworkThread([&] {
            step(*impl->getNodes().getNode(ZynbusAddressImpl(number)));
            return 0;
        });
    }

    const ZynbusAddressImpl host{UNIT, 0, 0};
    const ZynbusAddressImpl target{3, 2, 5};
    std::unique_ptr<Peer> _peer;
};

TEST_F(NodeRequestsTest, PendingAttributesLeaveTogetherOnce)
{
    Peer& peer = connectedPeer();
    onNode(3, [&](Node& node) {
        node.provideAttribute(1, DT_ULONG, 70000);
        node.provideAttribute(2, DT_STRING, 5); // no text in an int: nothing gathered
        node.provideAttribute(3, DT_FLOAT32, 0.25);
        node.provideAttribute(4, DT_STRING, STRING("Main"));
        node.provideAttributes(host, target);
        node.provideAttributes(host, target); // nothing left: nothing sent
        node.provideAttribute(5, DT_UBYTE, 1);
        node.provideAttribute(6, DT_BLOCK, std::vector<unsigned char>{1, 2});
        node.sendSetSvAttributes(host, target, 12);
        node.sendSetAttributes(host, target); // emptied by the last send
        EXPECT_TRUE(node.getPendingAttributes().empty());
        node.requestVenueTable();
    });

    const GetAttributesInformation reply(peer.receive());
    EXPECT_TRUE(reply.getHeader().isInformationMessage());
    ASSERT_EQ(reply.getEntryCount(), 3);
    EXPECT_EQ(reply.getEntryAt(0)->getID(), 1);
    EXPECT_EQ(static_cast<AttributeInfo<unsigned int>*>(reply.getEntryAt(0))->getValue(), 70000u);
    EXPECT_EQ(reply.getEntryAt(1)->getDataType(), DT_FLOAT32);
    EXPECT_EQ(std::string(static_cast<AttributeInfo<STRING>*>(reply.getEntryAt(2))->getValue().c_str()), "Main");

    const MultiSVSetAttributes perSv(peer.receive());
    ASSERT_EQ(perSv.getEntryCount(), 1);
    EXPECT_EQ(perSv.getEntryAt(0)->getID(), 12);
    ASSERT_EQ(perSv.getEntryAt(0)->getValueGroups().size(), 2u);
    EXPECT_EQ(perSv.getEntryAt(0)->getValueGroups().getObjectAt(1)->getDataType(), DT_BLOCK);

    EXPECT_EQ(MessageHeader(peer.receive()).getMessageId(), MSG_GET_VENUE_TABLE) << "nothing sent in between";
}

TEST_F(NodeRequestsTest, ListsAndAttributeRequestsInASession)
{
    Peer& peer = connectedPeer();
    onNode(3, [&](Node& node) {
        node.provideObjects(target, {0x10, 0x11, 0x12}, {500, 501}); // class ids run out first
        node.provideSVs(target, {7}, {3});
        node.getAttributes(target, std::vector<unsigned short>{4, 9});
        node.getAttributes(target, std::vector<unsigned short>{});
        node.getNodeManagerAttributes();
        node.describeVirtualDevice(target);
    });

    const GetObjectListInformation objects(peer.receive());
    EXPECT_EQ(objects.getSourceAddress(), ZynbusAddressImpl(UNIT, 2, 0));
    EXPECT_EQ(objects.getDestinationAddress(), target);
    ASSERT_EQ(objects.getEntryCount(), 2);
    EXPECT_EQ(objects.getEntryAt(1)->objectId, 0x11u);
    EXPECT_EQ(objects.getEntryAt(1)->classId, 501);

    const GetSVListInformation svs(peer.receive());
    EXPECT_EQ(svs.getSourceAddress(), ZynbusAddressImpl(UNIT, 2, 5));

    const MultiSVGetAttributes request(peer.receive());
    ASSERT_EQ(request.getEntryCount(), 2);
    for (unsigned short i = 0; i < 2; ++i) {
        const auto& ids = request.getEntryAt(i)->getValueGroups();
        std::vector<unsigned short> asked;
        for (auto* id : ids.entries())
            asked.push_back(id->getID());
        EXPECT_EQ(asked, (std::vector<unsigned short>{0, 1, 2, 3, 4, 5, 6, 7, 10}));
    }
    EXPECT_EQ(request.getEntryAt(1)->getID(), 9);
    EXPECT_EQ(MultiSVGetAttributes(peer.receive()).getEntryCount(), 0);

    const GetAttributes nodeManager(peer.receive());
    EXPECT_EQ(nodeManager.getDestinationAddress(), ZynbusAddressImpl(3, 0, 0));
    EXPECT_EQ(nodeManager.getEntryCount(), 24);

    const DescribeVD describe(peer.receive());
    EXPECT_NE(describe.getFlags() & 0x0001, 0);
    EXPECT_EQ(describe.getVD(), 0);
}

TEST_F(NodeRequestsTest, WithoutAConnectionRequestsGoByUdp)
{
    start();
    // A query addressed to the unit makes a node that waits for the peer to connect.
    Listener peer("10.9.0.20");
    ASSERT_TRUE(peer.bound());
    Listener subnet("10.9.0.255");
    peer.sendTo(encodedOf(DiscoInfo(ZynbusAddressImpl(4), ZynbusAddressImpl(UNIT), BLOCK(),
                                    NetworkInfo(false, MAC, 0x0A090014, nettest::MASK, 0), 10000)),
                nettest::HOST_IP);
    ASSERT_EQ(peer.take(5000).size(), 1u) << "the answer to the query";
    ASSERT_TRUE(eventually([&] {
        std::vector<unsigned short> numbers;
        impl->getNodes().getNodes(numbers); // read from this thread
        return numbers == std::vector<unsigned short>{4};
    }));

    const ZynbusAddressImpl object(4, 1, 9);
    onNode(4, [&](Node& node) {
        EXPECT_FALSE(node.isConnected());
        node.getNodeManagerAttributes();
        node.getAttributes(object);
        node.getVirtualDevices();
        node.provideVirtualDevices(ZynbusAddressImpl(4), {1, 2}, {40, 41});
    });
    auto datagrams = peer.take(5000);
    ASSERT_EQ(datagrams.size(), 4u);
    const GetAttributes nodeManager(datagrams[0]);
    EXPECT_EQ(nodeManager.getEntryCount(), 23);
    const GetAttributes ofObject(datagrams[1]);
    EXPECT_EQ(ofObject.getDestinationAddress(), object);
    EXPECT_EQ(ofObject.getEntryCount(), 3);
    EXPECT_EQ(MessageHeader(datagrams[2]).getMessageId(), MSG_GET_VD_LIST);
    // A reply goes to the node's host alone: the node may be a forger's, made by one datagram.
    const GetVDListInformation vds(datagrams[3]);
    EXPECT_EQ(vds.getFlags() & (FLAG_GUARANTEED | FLAG_SESSION), 0);
    EXPECT_EQ(vds.getDestinationAddress(), ZynbusAddressImpl(4));
    ASSERT_EQ(vds.getEntryCount(), 2);
    EXPECT_EQ(vds.getEntryAt(1)->classId, 41);
    EXPECT_TRUE(subnet.take(0).empty()) << "nothing to the subnet's broadcast address";
}

// A query from outside the subnet, and replies to the node it made, go to its host alone when
// that is a static route, and nowhere otherwise: outside the subnet a datagram would go as a
// broadcast (to 255.255.255.255 and every static route).
TEST_F(NodeRequestsTest, OutsideTheSubnetOnlyAStaticRouteIsAnswered)
{
    start();
    Listener elsewhere("127.0.0.5");
    Listener other("127.0.0.6");
    Listener limited("255.255.255.255");
    Listener subnet("10.9.0.255");
    ASSERT_TRUE(elsewhere.bound() && other.bound() && limited.bound() && subnet.bound());
    Listener* all[] = {&elsewhere, &other, &limited, &subnet};
    // What reached a listener addressed to node 5 (the unit's own announcements and searches
    // go to all nodes).
    const auto toNode5 = [](Listener& at, int ms) {
        std::size_t n = 0;
        for (const bytes& d : at.take(ms))
            n += d.size() >= 6 && MessageHeader(d).getDestinationAddress().getNode() == 5;
        return n;
    };
    const auto dropped = [&] { return onNetworkThread([&] { return impl->getNodes().droppedFromManyHosts(); }); };
    const auto query = [&] {
        elsewhere.sendTo(encodedOf(DiscoInfo(ZynbusAddressImpl(5), ZynbusAddressImpl(UNIT), BLOCK(),
                                             NetworkInfo(false, MAC, 0x7F000005, 0xFF000000, 0), 10000)),
                         nettest::HOST_IP);
    };
    const auto reply = [&] {
        onNode(5, [&](Node& node) {
            EXPECT_FALSE(node.isConnected());
            node.provideVirtualDevices(ZynbusAddressImpl(5), {1}, {40});
        });
    };

    query();
    // Once the node is there, the query has been handled to the end.
    ASSERT_TRUE(eventually([&] { return onNetworkThread([&] { return impl->getNodes().getNode(ZynbusAddressImpl(5)) != nullptr; }); }));
    for (Listener* at : all)
        EXPECT_EQ(toNode5(*at, 0), 0u) << "without a route, the query is not answered";
    EXPECT_EQ(dropped(), 1u) << "the unanswered query is counted";
    reply();
    for (Listener* at : all)
        EXPECT_EQ(toNode5(*at, 0), 0u) << "without a route, the reply goes nowhere";

    library->addStaticRoute(STRING("127.0.0.5"));
    library->addStaticRoute(STRING("127.0.0.6"));
    query();
    EXPECT_EQ(toNode5(elsewhere, 5000), 1u) << "the answer to the query";
    reply();
    EXPECT_EQ(toNode5(elsewhere, 5000), 1u) << "the reply to the node";
    for (Listener* at : {&other, &limited, &subnet})
        EXPECT_EQ(toNode5(*at, 0), 0u) << "nothing to the other routes or a broadcast address";
    EXPECT_EQ(dropped(), 1u);
}

TEST_F(NodeRequestsTest, Subscriptions)
{
    Peer& peer = connectedPeer();
    const ZynbusAddressImpl subscriber(UNIT, 1, 1);
    onNode(3, [&](Node& node) {
        node.svSubscribe(subscriber, target, {4, 8}, 250);
        node.svUnSubscribe(subscriber, target, {8});
        node.svSubscribeAll(subscriber, target, true, false);
        node.svSubscribeAll(subscriber, target, false, true);
        node.svUnSubscribeAll(subscriber, target);
    });

    const MultiSVSubscribe subscribe(peer.receive());
    EXPECT_FALSE(subscribe.getHeader().isInformationMessage());
    ASSERT_EQ(subscribe.getEntryCount(), 2);
    const SubscriptionInfo& second = *subscribe.getEntryAt(1);
    EXPECT_EQ(second.publisherSvId, 8);
    EXPECT_EQ(second.subscriberSvId, 8);
    EXPECT_EQ(second.subscriberAddress, subscriber);
    EXPECT_EQ(second.period, 250);

    const MultiSVUnSubscribe unsubscribe(peer.receive());
    EXPECT_EQ(unsubscribe.getSubscriberAddress(), subscriber);
    ASSERT_EQ(unsubscribe.getEntryCount(), 1);

    const SVSubscribeAll initial(peer.receive());
    EXPECT_EQ(initial.getChangeType(), 1);
    EXPECT_EQ(initial.getSensorRate(), 50);
    EXPECT_TRUE(initial.initialUpdateRequested());
    const SVSubscribeAll sensors(peer.receive());
    EXPECT_EQ(sensors.getChangeType(), 5);
    EXPECT_EQ(sensors.getSubscriptionFlags(), 0);

    const SVUnSubscribeAll all(peer.receive());
    EXPECT_EQ(all.getSubscriberAddress(), host) << "the unit, whoever subscribed";
    EXPECT_EQ(all.getChangeType(), 1);
}

TEST_F(NodeRequestsTest, EventLogStoreRecallAndVenueTables)
{
    Peer& peer = connectedPeer();
    VenueTable numeric(DT_UWORD);
    numeric.addLocalAction(2, LocalAction(20, STRING("twenty"), 1, LOCAL_ACTION_SCENE));
    numeric.addLocalAction(2, LocalAction(21, STRING("twenty-one"), 2, LOCAL_ACTION_DO_NOTHING));
    numeric.addLocalAction(1, LocalAction(10, STRING("ten"), 3, LOCAL_ACTION_PRESET));
    VenueTable text(DT_STRING);
    for (const auto& entry : numeric.getVenueRecallMap())
        for (const LocalAction& action : entry.second)
            text.addLocalAction(entry.first, action);
    VenueTable tooLong(DT_UWORD);
    for (unsigned short i = 0; i < 256; ++i)
        tooLong.addLocalAction(1, LocalAction(i, STRING(), 1, LOCAL_ACTION_SCENE));

    onNode(3, [&](Node& node) {
        node.sendSubscribeEventLog(5);
        node.requestRecall(12, 3);
        node.requestStore(4, 1);
        node.sendVenueTable(numeric);
        node.provideVenueTable(ZynbusAddressImpl(7, 3, 0), text);
        node.provideVenueTable(ZynbusAddressImpl(7, 3, 0), VenueTable(DT_STRING));
        // 256 actions under one id cannot travel: refused whole, nothing sent.
        EXPECT_THROW(node.sendVenueTable(tooLong), NetworkException);
        node.sendRequestEventLogInfo();
    });

    const SubscribeEventLog subscribe(peer.receive());
    EXPECT_EQ(subscribe.getValue(), 0xFFFF);
    EXPECT_EQ(subscribe.getCategory(), 5u);
    EXPECT_EQ(subscribe.getSourceAddress(), host);
    EXPECT_EQ(subscribe.getDestinationAddress(), ZynbusAddressImpl(3, 0, 0));

    const RecallMsg recall(peer.receive());
    EXPECT_EQ(recall.getNumber(), 12);
    EXPECT_EQ(recall.getAction(), 3);
    const Store store(peer.receive());
    EXPECT_EQ(store.getNumber(), 4);
    EXPECT_EQ(store.getAction(), 1);

    const SetVenueTable set(peer.receive());
    EXPECT_EQ(set.getDataType(), DT_UWORD);
    ASSERT_EQ(set.getNumberOfMappings(), 2);
    unsigned short venueId = 0;
    unsigned char count = 0;
    set.getMappingAt(0, venueId, count);
    EXPECT_EQ(venueId, 1);
    EXPECT_EQ(count, 1);
    set.getMappingAt(1, venueId, count);
    EXPECT_EQ(venueId, 2);
    EXPECT_EQ(count, 2);
    unsigned short localId = 0;
    unsigned char vd = 0, action = 0;
    set.getLocalActionAt(1, 1, localId, vd, action);
    EXPECT_EQ(localId, 21);
    EXPECT_EQ(vd, 2);
    EXPECT_EQ(action, 6);

    const GetVenueTableInformation provided(peer.receive());
    EXPECT_TRUE(provided.getHeader().isInformationMessage());
    EXPECT_EQ(provided.getDestinationAddress(), ZynbusAddressImpl(7, 3, 0));
    EXPECT_EQ(provided.getDataType(), DT_STRING);
    STRING key;
    provided.getLocalActionAt(0, 0, key, vd, action);
    EXPECT_EQ(std::string(key.c_str()), "ten");

    const GetVenueTableInformation empty(peer.receive());
    EXPECT_EQ(empty.getNumberOfMappings(), 0);
    EXPECT_EQ(empty.getDataType(), DT_STRING);

    const bytes request = peer.receive();
    EXPECT_EQ(MessageHeader(request).getMessageId(), MSG_REQUEST_EVENT_LOG);
    EXPECT_FALSE(MessageHeader(request).isInformationMessage());
}

} // namespace
