// `model` started again at once on the same network after it ended with connections on its
// ports (the unit's restart), and started while another socket holds one of its ports.
// Each case runs in a network namespace of its own, where the test reaches the unit's
// fixed ports on 127.0.0.1.
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

using consoletest::TcpPeer;
using testsupport::ModelProcess;

namespace {

const char* const controlNetwork = "Control network on 127.0.0.1 port 3804";

}

// Connections the unit closed (a console's "exit") and connections still open when it ended
// leave its side of them waiting (TIME-WAIT): the next run binds every port all the same.
TEST(ModelRestartTest, RestartsAtOnceAfterConnectionsOnEveryPort)
{
    ModelProcess first;
    first.start({ "-eth", "lo" });
    ASSERT_TRUE(first.waitFor("Running Model")) << first.output();
    ASSERT_TRUE(first.waitFor(controlNetwork)) << first.output();

    TcpPeer ended(19272);
    EXPECT_EQ("Zynbus Console\r\n", ended.read(16));
    ended.send("exit\n");
    EXPECT_EQ("bye", ended.readUntil("bye"));
    EXPECT_TRUE(ended.closed());
    std::vector<std::unique_ptr<TcpPeer>> open;
    for (unsigned short port : { 19272, 19273, 19274, 19304, 3804 })
        open.push_back(std::make_unique<TcpPeer>(port));
    EXPECT_EQ("Zynbus Console\r\n", open[0]->read(16));

    first.signal(SIGTERM);
    EXPECT_EQ(1, first.waitForExit());
    // The unit's end closed its side first; the peers close theirs after it.
    open.clear();

    ModelProcess second(first.root(), ModelProcess::modelPath());
    second.start({ "-eth", "lo" });
    ASSERT_TRUE(second.waitFor("Running Model")) << second.output();
    ASSERT_TRUE(second.waitFor(controlNetwork)) << second.output();
    EXPECT_FALSE(second.saw("Address already in use")) << second.output();
    TcpPeer again(19272);
    EXPECT_EQ("Zynbus Console\r\n", again.read(16));
    second.signal(SIGTERM);
    EXPECT_EQ(1, second.waitForExit());
}

// A port that another program holds ends the boot with its report and an orderly end of
// the program, not an abort: nothing the drivers' ends trace (the DSP browsers, as the
// program returns from main) goes through a trace already destroyed.
TEST(ModelRestartTest, APortHeldByAnotherSocketEndsTheBootInOrder)
{
    struct Case {
        unsigned short port;
        const char* line;
    };
    const Case cases[] = {
        { 19272, "Exception: Device initialisation failed: Error creating console: port 19272: Address already in use" },
        { 19273, "Exception: Device initialisation failed: Error creating console: port 19273: Address already in use" },
        { 19274, "Device initialisation failed: Error starting DSP command server on port 19274: Address already in use" },
        { 3804, "Exception: Device initialisation failed: Error starting ZynBus stack: port 3804: Address already in use" },
    };
    for (const Case& c : cases) {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor holder(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::tcp::v4(), c.port));
        ModelProcess unit;
        unit.start({ "-eth", "lo" });
        EXPECT_EQ(1, unit.waitForExit()) << unit.output();
        EXPECT_TRUE(unit.saw(c.line)) << c.port << "\n" << unit.output();
        EXPECT_FALSE(unit.saw("Rec signal")) << unit.output();
        EXPECT_EQ("", unit.sanitizerReport()) << unit.output();
        EXPECT_FALSE(unit.saw("Running Model"));
        // Each report is a line of its own.
        for (const std::string& line : unit.lines())
            EXPECT_EQ(line.find("Address already in use"), line.rfind("Address already in use")) << line;
    }
}

// Another program's UDP socket on 3804 that takes address reuse, as the unit's own does, on
// every address or on the unit's: the boot ends, as for a held TCP port; the unit never
// shares the port, each getting part of the datagrams.
TEST(ModelRestartTest, AUdpPortSharedWithAddressReuseEndsTheBoot)
{
    for (const char* address : { "0.0.0.0", "127.0.0.1" }) {
        SCOPED_TRACE(address);
        boost::asio::io_context io;
        boost::asio::ip::udp::socket holder(io, boost::asio::ip::udp::v4());
        holder.set_option(boost::asio::socket_base::reuse_address(true));
        holder.bind(boost::asio::ip::udp::endpoint(boost::asio::ip::make_address(address), 3804));
        ModelProcess unit;
        unit.start({ "-eth", "lo" });
        EXPECT_EQ(1, unit.waitForExit()) << unit.output();
        EXPECT_TRUE(unit.saw("Exception: Device initialisation failed: Error starting ZynBus stack: port 3804: "
                             "Address already in use"))
            << unit.output();
        EXPECT_FALSE(unit.saw(controlNetwork)) << unit.output();
    }
}
