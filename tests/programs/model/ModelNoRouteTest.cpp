// A running `model` on a host without a default route, as a unit with a static address and
// no gateway: its own broadcasts to 255.255.255.255 fail, and everything else it sends by
// UDP must still go out.
#include "network/messages/DiscoveryMessages.h"
#include "tests/support/ModelProcess.h"

#include <boost/asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <future>

using namespace zynbuslibrary;
using boost::asio::ip::udp;
using testsupport::ModelProcess;

namespace {

const unsigned char MAC[6] = {0, 1, 2, 3, 4, 5};
constexpr unsigned short PEER = 3;

// A peer at 127.0.0.5 asks the unit three times; every query is answered.
void discoveryIsAnswered(ModelProcess& unit)
{
    boost::asio::io_context io;
    const unsigned int peerIp = boost::asio::ip::make_address_v4("127.0.0.5").to_uint();
    udp::socket peer(io, udp::v4());
    peer.set_option(boost::asio::socket_base::reuse_address(true));
    peer.bind(udp::endpoint(boost::asio::ip::make_address("127.0.0.5"), 3804));
    bytes query;
    DiscoInfo(ZynbusAddressImpl(PEER), ZynbusAddressImpl(0xFFFF), BLOCK(),
              NetworkInfo(false, MAC, peerIp, 0xFF000000, 0), 10000)
        .encode(query);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        peer.send_to(boost::asio::buffer(query), udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 3804));
        bytes reply(2048);
        auto received = std::async(std::launch::async, [&] { return peer.receive(boost::asio::buffer(reply)); });
        if (received.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            peer.close(); // ends the receive
            FAIL() << "not answered\n" << unit.output();
        }
        reply.resize(received.get());
        const DiscoInfo answer(reply);
        EXPECT_TRUE(answer.getHeader().isInformationMessage());
        EXPECT_EQ(answer.getDestinationAddress().getNode(), PEER);
    }
}

TEST(ModelNoRouteTest, DiscoveryIsAnsweredEveryTimeWhileBroadcastsFail)
{
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    ASSERT_TRUE(unit.waitForAll({"Running Model", "Control network on 127.0.0.1 port 3804"})) << unit.output();
    // The start-up announcement has no way out.
    ASSERT_TRUE(unit.waitToSee("send_to: Network is unreachable")) << unit.output();
    discoveryIsAnswered(unit);
    unit.signal(SIGTERM);
    unit.waitForExit();
}

// A default route into a blackhole fails every broadcast with "Invalid argument", which no
// restart of the socket mends: the socket is not restarted for it, each failure is named on
// a line of its own, and what is sent to the peers still goes out.
TEST(ModelNoRouteTest, ABlackholeDefaultRouteRestartsNothing)
{
    ASSERT_EQ(0, std::system("ip route add blackhole default"));
    ModelProcess unit;
    unit.start({"-eth", "lo"});
    ASSERT_TRUE(unit.waitForAll({"Running Model", "Control network on 127.0.0.1 port 3804"})) << unit.output();
    ASSERT_TRUE(unit.waitToSee("send_to: Invalid argument: 255.255.255.255, datagram dropped")) << unit.output();
    discoveryIsAnswered(unit);
    unit.signal(SIGTERM);
    unit.waitForExit();
    EXPECT_FALSE(unit.saw("Restarting UDP socket")) << unit.output();
    for (const std::string& line : unit.lines()) {
        if (line.find("send_to") != std::string::npos) {
            EXPECT_EQ(line.find("changed UDP socket state"), std::string::npos) << line;
        }
    }
}

} // namespace
