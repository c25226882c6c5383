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
#include "tests/support/ModelProcess.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <sstream>

using namespace zynbuslibrary;
using boost::asio::ip::tcp;
using boost::asio::ip::udp;
using testsupport::ModelProcess;

namespace {

const unsigned char MAC[6] = {0, 1, 2, 3, 4, 5};
constexpr unsigned short PEER = 3;

bytes encodedOf(const ZynbusMessage& message)
{
    bytes out;
    message.encode(out);
    return out;
}

// The payload of a message: what follows its header.
bytes payloadOf(const bytes& message)
{
    const unsigned int header = MessageHeader(message).getHeaderLength();
    return bytes(message.begin() + header, message.end());
}

// A peer at 127.0.0.5 with a session to the unit.
class Peer {
public:
    Peer()
    {
        const unsigned int ip = boost::asio::ip::make_address_v4("127.0.0.5").to_uint();
        const NetworkInfo record(false, MAC, ip, 0xFF000000, 0);
        // Discovery by UDP: the answer names the unit's node and serial number.
        udp::socket udpPeer(io, udp::v4());
        udpPeer.set_option(boost::asio::socket_base::reuse_address(true));
        udpPeer.bind(udp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 3804));
        udpPeer.send_to(boost::asio::buffer(encodedOf(
                            DiscoInfo(ZynbusAddressImpl(PEER), ZynbusAddressImpl(0xFFFF), BLOCK(), record, 10000))),
                        udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 3804));
        bytes reply(2048);
        pollfd p {udpPeer.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            return;
        const ssize_t got = ::recv(udpPeer.native_handle(), reply.data(), reply.size(), 0);
        if (got <= 0)
            return;
        reply.resize(static_cast<std::size_t>(got));
        const DiscoInfo answer(reply);
        unit = answer.getNodeAddress();
        serial = answer.getSerialNumber();

        session.open(tcp::v4());
        session.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 0));
        session.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 3804));
        send(DiscoInfo(ZynbusAddressImpl(PEER), ZynbusAddressImpl(unit), BLOCK(), record, 10000));
        send(Hello(ZynbusAddressImpl(PEER), ZynbusAddressImpl(unit), 0x4321, 0x012F));
        ok = next(MSG_HELLO).size() > 0;
    }

    void send(const ZynbusMessage& message) { boost::asio::write(session, boost::asio::buffer(encodedOf(message))); }

    // The next message with that id (others pass by); empty when none came in time.
    bytes next(unsigned short id, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            bytes message(6);
            if (!readFully(message.data(), 6, deadline))
                return bytes();
            message.resize(MessageHeader::getMessageLength(message));
            if (!readFully(message.data() + 6, message.size() - 6, deadline))
                return bytes();
            if (MessageHeader(message).getMessageId() == id)
                return message;
        }
    }

    // Reads exactly `size` bytes unless the deadline passes first.
    bool readFully(unsigned char* data, std::size_t size, std::chrono::steady_clock::time_point deadline)
    {
        std::size_t done = 0;
        while (done < size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd p {session.native_handle(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t n = ::recv(session.native_handle(), data + done, size - done, 0);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    ZynbusAddressImpl at(unsigned char vd, unsigned int object) const { return ZynbusAddressImpl(unit, vd, object); }

    boost::asio::io_context io;
    tcp::socket session {io};
    unsigned short unit = 0;
    BLOCK serial;
    bool ok = false;
};

ValueList ids(std::initializer_list<unsigned short> list)
{
    ValueList out;
    for (unsigned short id : list)
        out.add(BaseValueGroup(id));
    return out;
}

template <class T>
bool read(const BaseValueGroup* entry, long long& out)
{
    if (const auto* typed = dynamic_cast<const SVInfo<T>*>(entry)) {
        out = static_cast<long long>(typed->getValue());
        return true;
    }
    return false;
}

// An integer entry's number, whatever its width.
long long numberOf(const BaseValueGroup* entry)
{
    long long out = -999;
    read<char>(entry, out) || read<unsigned char>(entry, out) || read<short>(entry, out) ||
        read<unsigned short>(entry, out) || read<int>(entry, out) || read<unsigned int>(entry, out);
    return out;
}

// The entries of every event-log reply to one request, as "sequence id info".
std::vector<std::string> readEventLog(Peer& peer)
{
    peer.send(RequestEventLog(ZynbusAddressImpl(PEER), peer.at(0, 0)));
    std::vector<std::string> entries;
    for (;;) {
        const bytes reply = peer.next(MSG_REQUEST_EVENT_LOG, std::chrono::seconds(3));
        if (reply.empty())
            return entries;
        const RequestEventLogInformation info(reply);
        EXPECT_EQ(1, info.getEntryCount());
        for (unsigned short i = 0; i < info.getEntryCount(); ++i) {
            std::ostringstream line;
            line << info.getEntryAt(i)->getSequence() << " " << info.getEntryAt(i)->getEventId() << " "
                 << info.getEntryAt(i)->getInfo();
            entries.push_back(line.str());
        }
    }
}

} // namespace

TEST(ModelAgentTest, APeerListsReadsWritesAndWatchesTheUnit)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    // The agent starts at the Ethernet manager's first check of the adapter.
    ASSERT_TRUE(unit.waitForAll({"Running Model", "Control network on 127.0.0.1 port 3804"})) << unit.output();
    Peer peer;
    ASSERT_TRUE(peer.ok);
    const ZynbusAddressImpl me(PEER, 0, 0);

    // The node's virtual devices: 0 of class 1320 ("Quillfarth"), as bytes on the wire.
    peer.send(GetVDList(me, peer.at(0, 0), STRING()));
    const bytes vds = peer.next(MSG_GET_VD_LIST);
    ASSERT_FALSE(vds.empty());
    EXPECT_TRUE(MessageHeader(vds).isInformationMessage());
    // An empty text (its byte count 2 and the terminator), one entry: VD 0, class 0x0528.
    EXPECT_EQ((bytes {0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x28}), payloadOf(vds));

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

    EXPECT_TRUE(unit.waitFor("SV 0:0:ID 9 = 1 ( 1"));
    EXPECT_TRUE(unit.waitFor("SV 0:0:ID 9 Bump -1 ( 0"));
    unit.signal(SIGTERM);
    unit.waitForExit();
}

TEST(ModelAgentTest, LocateStoreRecallEventLogAndResetAndTheLogOutlivesARestart)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    // The agent starts at the Ethernet manager's first check of the adapter.
    ASSERT_TRUE(unit.waitForAll({"Running Model", "Control network on 127.0.0.1 port 3804"})) << unit.output();
    std::vector<std::string> before;
    {
        Peer peer;
        ASSERT_TRUE(peer.ok);
        const ZynbusAddressImpl me(PEER, 0, 0);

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

        before = readEventLog(peer);
        ASSERT_FALSE(before.empty());
        EXPECT_THAT(before, ::testing::Contains(::testing::HasSubstr(" 32795 System Boot")));

        // The unit's own serial number reboots it, through the platform's reboot.
        peer.send(Reset(me, peer.at(0, 0), peer.serial));
        EXPECT_TRUE(unit.waitFor("********Reboot**********"));
        EXPECT_TRUE(unit.waitFor("Unit reboot requested"));
    }
    unit.waitForExit();

    // The flash as the reboot left it: the entries before it are still there, in slot order.
    ModelProcess rebooted(unit.root());
    rebooted.start({"-eth", "lo"});
    ASSERT_TRUE(rebooted.waitForAll({"Running Model", "Control network on 127.0.0.1 port 3804"}))
        << rebooted.output();
    Peer peer;
    ASSERT_TRUE(peer.ok);
    const std::vector<std::string> after = readEventLog(peer);
    ASSERT_GT(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], after[i]);
    EXPECT_THAT(after, ::testing::Contains(::testing::HasSubstr(
                           " 32770 Rebooting as a result of ZynBus RESET message reception.")));
    rebooted.signal(SIGTERM);
    rebooted.waitForExit();
}
