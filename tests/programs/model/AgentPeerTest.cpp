// The test peer of the model tests finds a unit that misses its first discovery query, as a
// peer on the network does on a busy host.
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/MessageIds.h"
#include "tests/programs/model/AgentPeer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <thread>

#include <poll.h>

using namespace zynbuslibrary;
using boost::asio::ip::tcp;
using boost::asio::ip::udp;

namespace {

const unsigned char MAC[6] = {0, 1, 2, 3, 4, 5};
constexpr unsigned short UNIT = 9;

TEST(AgentPeerTest, DiscoveryIsAskedAgainUntilTheUnitAnswers)
{
    boost::asio::io_context io;
    const auto unitAddress = boost::asio::ip::make_address_v4("127.0.0.1");
    udp::socket udpUnit(io, udp::endpoint(unitAddress, 3804));
    tcp::acceptor server(io, tcp::endpoint(unitAddress, 3804));
    int queries = 0;
    // A unit that loses the first query and answers the next; then the Hello of the session.
    auto serve = [&] {
        bytes query(2048);
        udp::endpoint from;
        // A query that does not come in 5 s never will: the peer asked only once.
        auto arrived = [&] {
            pollfd p{udpUnit.native_handle(), POLLIN, 0};
            return ::poll(&p, 1, 5000) > 0;
        };
        if (!arrived())
            return;
        udpUnit.receive_from(boost::asio::buffer(query), from);
        ++queries;
        if (!arrived())
            return;
        const std::size_t n = udpUnit.receive_from(boost::asio::buffer(query), from);
        ++queries;
        query.resize(n);
        const DiscoInfo asked(query);
        DiscoInfo answer(ZynbusAddressImpl(UNIT), asked.getSourceAddress(), BLOCK(),
                         NetworkInfo(false, MAC, unitAddress.to_uint(), 0xFF000000, 0), 10000);
        answer.setInformationFlag(true);
        bytes reply;
        answer.encode(reply);
        udpUnit.send_to(boost::asio::buffer(reply), from);

        tcp::socket session = server.accept();
        for (;;) {
            bytes head(6);
            boost::asio::read(session, boost::asio::buffer(head));
            bytes message = head;
            message.resize(MessageHeader::getMessageLength(head));
            boost::asio::read(session, boost::asio::buffer(message.data() + 6, message.size() - 6));
            if (MessageHeader(message).getMessageId() != MSG_HELLO)
                continue;
            Hello hello(ZynbusAddressImpl(UNIT), MessageHeader(message).getSourceAddress(), 0x1111, 0x012F);
            hello.setInformationFlag(true);
            bytes out;
            hello.encode(out);
            boost::asio::write(session, boost::asio::buffer(out));
            return;
        }
    };
    std::thread unit([&] {
        serve();
    });
    agentpeer::Peer peer("127.0.0.5", 3);
    unit.join();
    EXPECT_TRUE(peer.ok) << peer.failure;
    EXPECT_EQ(peer.unit, UNIT);
    EXPECT_EQ(queries, 2);
}

} // namespace
