// The consumer as a controlling application uses it: from its own thread, with buffers it
// reuses at once, against a peer connected to the library.
#include "network/messages/AttributeMessages.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/ValueMessages.h"
#include "tests/network/transport/PeerFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace peertest;
using nettest::eventually;
using nettest::Listener;

class ConsumerTest : public PeerTest {
protected:
    Consumer& consumer() { return *library->getConsumer(); }

    // A peer on node 3 that opened a session with the unit.
    Peer& sessionPeer()
    {
        start();
        _peer.reset(new Peer(io, 3, "10.9.0.10"));
        _peer->handshake(0x2222);
        EXPECT_EQ(MessageHeader(_peer->receive()).getMessageId(), MSG_HELLO);
        EXPECT_EQ(MessageHeader(_peer->receive()).getMessageId(), MSG_DISCO_INFO);
        EXPECT_TRUE(eventually([&] { return recorder.count("connected 3") == 1; }));
        return *_peer;
    }

    std::unique_ptr<Peer> _peer;
};

TEST_F(ConsumerTest, RequestsFromAnotherThreadKeepTheirOrderAndOwnCopies)
{
    Peer& peer = sessionPeer();
    const ZynbusAddressImpl me(UNIT, 255, 4), object(3, 1, 4), stranger(99, 1, 4);

    unsigned short ids[] = {11, 12};
    consumer().svSubscribe(me, object, ids, 2, 100);
    ids[0] = ids[1] = 0; // the call made its own copy
    char text[] = "hello";
    consumer().setSVValue(me, object, 9, DT_STRING, text);
    std::strcpy(text, "xxxxx");
    consumer().setSVValue(me, stranger, 9, DT_LONG, 1); // no such node: dropped
    consumer().setSVValue(me, object, 10, DT_LONG, 0.5); // a double given type 4: no entry
    consumer().locate(object, 70000);
    consumer().svUnSubscribeAll(me, object);

    const MultiSVSubscribe subscribe(peer.receive());
    EXPECT_EQ(subscribe.getHeader().getSessionNumber(), 0x2222);
    ASSERT_EQ(subscribe.getEntryCount(), 2);
    EXPECT_EQ(subscribe.getEntryAt(0)->publisherSvId, 11);
    EXPECT_EQ(subscribe.getEntryAt(1)->period, 100);

    const MultiSVSet set(peer.receive());
    ASSERT_EQ(set.getEntryCount(), 1);
    EXPECT_EQ(std::string(static_cast<SVInfo<STRING>*>(set.getEntryAt(0))->getValue().c_str()), "hello");

    EXPECT_EQ(MultiSVSet(peer.receive()).getEntryCount(), 0);
    EXPECT_EQ(Locate(peer.receive()).getTime(), 4464);
    EXPECT_EQ(SVUnSubscribeAll(peer.receive()).getSubscriberAddress(), ZynbusAddressImpl(UNIT));
}

TEST_F(ConsumerTest, AnswersFromTheLibrarysTables)
{
    char name[32];
    EXPECT_EQ(consumer().getStateVariableClassName(5, nullptr, 0), 12u);
    EXPECT_EQ(consumer().getStateVariableClassName(5, name, sizeof name), 12u);
    EXPECT_STREQ(name, "SVClassGain");
    EXPECT_EQ(consumer().getStateVariableClassName(38, name, sizeof name), 10u);
    EXPECT_STREQ(name, "not found");
    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(consumer().getStateVariableClassName(5, small, 3), 12u);
    EXPECT_STREQ(small, "SV") << "cut to the given size, zero-ended";
    EXPECT_EQ(small[3], '#');

    EXPECT_EQ(consumer().getNodes(nullptr, 0), 0u);
    sessionPeer();
    unsigned short numbers[2] = {0, 0xAAAA};
    EXPECT_EQ(consumer().getNodes(numbers, 1), 1u);
    EXPECT_EQ(numbers[0], 3);
    EXPECT_EQ(numbers[1], 0xAAAA);
    auto& impl = static_cast<ConsumerImpl&>(consumer());
    EXPECT_EQ(impl.getNodeAddresses(), std::vector<unsigned short>{3});
    EXPECT_EQ(impl.getNodeSessionNumber(ZynbusAddressImpl(3, 4, 5)), 0x2222);
    EXPECT_EQ(impl.getNodeSessionNumber(ZynbusAddressImpl(8)), 0);
    EXPECT_EQ(impl.getNetworkInfo(ZynbusAddressImpl(3)).getIpAddress(), 0x0A09000Au);
}

TEST_F(ConsumerTest, DiscoveryAndSensorValuesByUdp)
{
    Peer& peer = sessionPeer();
    Listener subnet("10.9.0.255");
    Listener udp("10.9.0.10");
    consumer().discoverNode(ZynbusAddressImpl(3, 2, 2)); // known and connected: nothing
    consumer().discoverNode(ZynbusAddressImpl(12, 2, 2));
    auto queries = subnet.take(5000);
    ASSERT_EQ(queries.size(), 1u);
    const DiscoInfo query(queries[0]);
    EXPECT_EQ(query.getDestinationAddress(), ZynbusAddressImpl(12));
    EXPECT_FALSE(query.getHeader().isInformationMessage());

    consumer().setSensorSVValuePercent(ZynbusAddressImpl(UNIT, 255, 1), ZynbusAddressImpl(3, 1, 1), 6, 16384);
    auto datagrams = udp.take(5000);
    ASSERT_EQ(datagrams.size(), 1u);
    const MultiSVSetPercent percent(datagrams[0]);
    EXPECT_EQ(percent.getFlags() & FLAG_GUARANTEED, 0);
    EXPECT_EQ(percent.getHeader().getSessionNumber(), 0x2222);
    (void)peer;
}

} // namespace
