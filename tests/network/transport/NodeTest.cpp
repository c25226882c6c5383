// A peer node on its own, off any node table: what its timers leave behind.
#include "network/transport/Node.h"
#include "network/transport/UdpSocket.h"
#include "network/transport/UnicastRedirection.h"
#include "tests/network/transport/NetTest.h"

#include <gtest/gtest.h>

using namespace zynbuslibrary;

namespace {

const unsigned char MAC[6] = { 0, 1, 2, 3, 4, 5 };

// A node whose next stop of the keep-alives does nothing: the keep-alive timer then runs on
// a node whose peer's period is no longer known, the state the timer's guard is for.
class NodeMissingAStop : public Node {
public:
    using Node::Node;
    bool skipNextStop = false;
    void stopKeepAlives() override
    {
        if (skipNextStop) {
            skipNextStop = false;
            return;
        }
        Node::stopKeepAlives();
    }
};

// The keep-alive timer's expiry on a node whose peer's period is no longer known stops the
// keep-alives as a whole, not only the timer: the peer's next DiscoInfo starts them again.
TEST(NodeTest, AKeepAliveDueWithThePeriodUnknownStopsTheKeepAlivesForTheNextStart)
{
    nettest::ManualTime time;
    io_service io;
    UdpSocket udp(io);
    const NetworkInfo record(false, nettest::HOST, nettest::MASK, 0);
    const BLOCK serial(std::vector<unsigned char>(16, 7));
    const ZynbusAddressImpl host(0x0102);
    UnicastRedirection redirection(udp, serial, host, record);
    NodeMissingAStop node(io, redirection, host, record, serial);
    const DiscoInfo disco(ZynbusAddressImpl(3), host, BLOCK(), NetworkInfo(false, MAC, 0x0A09000A, nettest::MASK, 0), 2000);

    node.initialize(disco, 0x1111);
    node.startKeepAlives();
    ASSERT_TRUE(node.keepAlivesStarted());
    node.skipNextStop = true;
    node.uninitialize();
    ASSERT_TRUE(node.keepAlivesStarted()) << "the stop was to be missed";

    time.advance(2000);
    EXPECT_TRUE(nettest::runUntil(io, [&] { return !node.keepAlivesStarted(); }))
        << "the guard left the keep-alives started: no DiscoInfo would start them again";

    node.initialize(disco, 0x1111);
    node.startKeepAlives();
    EXPECT_TRUE(node.keepAlivesStarted());
    node.stop(false);
}

} // namespace
