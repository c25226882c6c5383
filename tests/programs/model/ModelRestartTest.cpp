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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <memory>
#include <vector>

using consoletest::TcpPeer;
using testsupport::ModelProcess;

namespace {

const char* const controlNetwork = "Control network on 127.0.0.1 port 3804";

// What a second unit on the root of a running one says as it ends.
std::string refusal(const ModelProcess& running)
{
    return "model: the root " + running.root() + " is in use by model (process " + std::to_string(running.processId()) +
           "): a second unit on it is refused";
}

bool isLink(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_symlink(path, ec);
}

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

// A second `model` started on the root of a running one is refused at once, before it makes
// or binds anything, and leaves what the first one made under the root: the simulated
// devices' links still lead to the first one's terminals, its LCD picture is as it drew it,
// and it runs on.
TEST(ModelRestartTest, ASecondUnitOnTheRootOfARunningOneLeavesItsFiles)
{
    ModelProcess first;
    first.start({ "-eth", "lo" });
    ASSERT_TRUE(first.waitFor("Running Model")) << first.output();
    ASSERT_TRUE(first.waitFor(controlNetwork)) << first.output();
    const auto linkOf = [&](const char* device) {
        std::error_code ec;
        return std::filesystem::read_symlink(first.root() + device, ec).string();
    };
    const std::string ser3 = linkOf("/dev/ser3");
    const std::string ser5 = linkOf("/dev/ser5");
    ASSERT_NE("", ser3);
    ASSERT_NE("", ser5);
    // Read by the host path: the test's own platform root follows the last root made.
    const auto fileOf = [&](const char* unitPath) {
        std::ifstream in(first.root() + unitPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The panel as the first one left it once the boot's lines are drawn: the same on two
    // looks half a second apart (it is redrawn only when what it shows changes).
    std::string picture, state;
    for (int look = 0; look < 40; ++look) {
        const std::string shown = fileOf("/lcd/panel.pbm") + fileOf("/lcd/panel.state");
        if (!picture.empty() && shown == picture + state)
            break;
        picture = fileOf("/lcd/panel.pbm");
        state = fileOf("/lcd/panel.state");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_NE("", picture);

    ModelProcess second("", ModelProcess::modelPath());
    second.shareRootOf(first);
    second.start({ "-eth", "lo" });
    EXPECT_EQ(1, second.waitForExit()) << second.output();
    EXPECT_TRUE(second.saw(refusal(first))) << second.output();
    EXPECT_FALSE(second.saw("Address already in use")) << second.output();

    EXPECT_EQ(ser3, linkOf("/dev/ser3"));
    EXPECT_EQ(ser5, linkOf("/dev/ser5"));
    EXPECT_TRUE(picture == fileOf("/lcd/panel.pbm")) << "the LCD picture was redrawn";
    EXPECT_TRUE(state == fileOf("/lcd/panel.state")) << "the LCD's state was rewritten";
    EXPECT_TRUE(first.running()) << first.output();
    TcpPeer console(19272);
    EXPECT_EQ("Zynbus Console\r\n", console.read(16));

    // The first one's end removes its own links.
    first.signal(SIGTERM);
    EXPECT_EQ(1, first.waitForExit());
    EXPECT_EQ("", linkOf("/dev/ser3"));
    EXPECT_EQ("", linkOf("/dev/ser5"));
}

// Two units started on one root in the same instant: the one that takes the root's lock is
// the one that runs, with the simulated devices' links; the other ends at once, naming the
// root and the running one. Twenty pairs; the last one's winner boots to its ports.
TEST(ModelRestartTest, OfTwoUnitsStartedAtOnceOnOneRootTheLockHolderRuns)
{
    constexpr int kPairs = 20;
    for (int pair = 0; pair < kPairs; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        ModelProcess a;
        ModelProcess b("", ModelProcess::modelPath());
        b.shareRootOf(a);
        a.start({ "-eth", "lo" });
        b.start({ "-eth", "lo" });
        // The refused one ends before it makes anything; which one it is, the lock decides.
        const char* const refusedLine = "a second unit on it is refused";
        ModelProcess* refused = nullptr;
        for (int look = 0; look < 300 && !refused; ++look) {
            if (a.waitToSee(refusedLine, std::chrono::milliseconds(50)))
                refused = &a;
            else if (b.waitToSee(refusedLine, std::chrono::milliseconds(50)))
                refused = &b;
        }
        ASSERT_NE(nullptr, refused) << a.output() << "\n----\n" << b.output();
        ModelProcess& winner = refused == &a ? b : a;
        EXPECT_EQ(1, refused->waitForExit()) << refused->output();
        EXPECT_TRUE(refused->saw(refusal(winner))) << refused->output();
        EXPECT_FALSE(refused->saw("Model Version")) << refused->output();
        // Its signal handlers are in place once it says its version; its links come with its
        // simulated hardware, the first thing it makes.
        ASSERT_TRUE(winner.waitFor("Model Version")) << winner.output();
        for (int look = 0; look < 1500 && !(isLink(a.root() + "/dev/ser3") && isLink(a.root() + "/dev/ser5")); ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(winner.running()) << winner.output();
        EXPECT_TRUE(isLink(a.root() + "/dev/ser3")) << winner.output();
        EXPECT_TRUE(isLink(a.root() + "/dev/ser5")) << winner.output();
        if (pair == kPairs - 1) {
            ASSERT_TRUE(winner.waitFor("Running Model")) << winner.output();
            ASSERT_TRUE(winner.waitFor(controlNetwork)) << winner.output();
            TcpPeer console(19272);
            EXPECT_EQ("Zynbus Console\r\n", console.read(16));
        }
        winner.signal(SIGTERM);
        EXPECT_EQ(1, winner.waitForExit()) << winner.output();
        EXPECT_FALSE(isLink(a.root() + "/dev/ser5"));
    }
}

// Any program holding the root refuses the unit, by its name: here the LCD test program,
// drawing its test screens until it is stopped.
TEST(ModelRestartTest, TheRefusalNamesTheProgramHoldingTheRoot)
{
    ModelProcess probe("", PIXELPROBE_PATH);
    probe.start({ "0" });
    // It holds the root once it draws.
    for (int look = 0; look < 1500 && !std::filesystem::exists(probe.root() + "/lcd/panel.pbm"); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(probe.root() + "/lcd/panel.pbm")) << probe.output();
    ModelProcess unit("", ModelProcess::modelPath());
    unit.shareRootOf(probe);
    unit.start({ "-eth", "lo" });
    EXPECT_EQ(1, unit.waitForExit()) << unit.output();
    EXPECT_TRUE(unit.saw("model: the root " + probe.root() + " is in use by pixelprobe (process " +
                         std::to_string(probe.processId()) + "): a second unit on it is refused"))
        << unit.output();
    EXPECT_FALSE(unit.saw("Model Version")) << unit.output();
    probe.signal(SIGTERM);
    probe.waitForExit();
}

// A root the unit cannot write, for root too (a read-only mount): the root's lock cannot be
// taken where its folder sim/ is read-only, and then the unit cannot tell whether another
// one runs there; it ends at once, naming the root and the reason. A root whose lock it
// takes but whose other folders it cannot write ends the start as cleanly, with the reason,
// never an abort.
// The pixel programs, which lock the root as the unit does, end as plainly on it.
TEST(ModelRestartTest, ARootItCannotWriteEndsTheUnitWithTheReason)
{
    struct Case {
        const char* readOnly;
        const char* line; // ROOT stands for the root
    };
    const Case cases[] = {
        { "/sim", "model: the root ROOT cannot be locked, its lock ROOT/sim/owner.lock cannot be opened: Read-only file "
                  "system: the unit does not start on it" },
        { "/", "model: the root ROOT cannot be locked, its folder ROOT/sim cannot be made: Read-only file system: the "
               "unit does not start on it" },
        { "/dev", "model: the simulated hardware cannot start on the root ROOT: PtyPeer: cannot link ROOT/dev/ser3: "
                  "Read-only file system" },
        { "/mnt/nandfs/usr", "Device initialisation failed: Error binding to SQLite database: "
                             "/mnt/nandfs/usr/eventLog.db: unable to open database file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readOnly);
        ModelProcess unit;
        unit.readOnly(c.readOnly);
        unit.start({ "-eth", "lo" });
        EXPECT_EQ(1, unit.waitForExit()) << unit.output();
        EXPECT_EQ("", unit.sanitizerReport()) << unit.output();
        EXPECT_FALSE(unit.saw("terminate called")) << unit.output();
        EXPECT_FALSE(unit.saw("Running Model")) << unit.output();
        std::string line = c.line;
        for (std::size_t at = line.find("ROOT"); at != std::string::npos; at = line.find("ROOT", at))
            line.replace(at, 4, unit.root());
        EXPECT_TRUE(unit.saw(line)) << line << "\n" << unit.output();
    }
    // The pixel programs lock the root as the unit does: on a root they cannot lock they draw
    // nothing and end with status 1, with the reason.
    const std::pair<const char*, const char*> pixelPrograms[] = { { PIXELPROBE_PATH, "pixelprobe" },
                                                                  { PIXELHERALD_PATH, "pixelherald" } };
    for (const auto& program : pixelPrograms)
        for (const Case& c : { Case { "/sim", "its lock ROOT/sim/owner.lock cannot be opened" },
                               Case { "/", "its folder ROOT/sim cannot be made" } }) {
            SCOPED_TRACE(std::string(program.second) + " " + c.readOnly);
            ModelProcess pixels("", program.first);
            pixels.readOnly(c.readOnly);
            pixels.start(program.second == std::string("pixelprobe") ? std::vector<std::string> { "0" }
                                                                       : std::vector<std::string> {});
            EXPECT_EQ(1, pixels.waitForExit()) << pixels.output();
            std::string line = std::string(program.second) + ": the root ROOT cannot be locked, " + c.line +
                               ": Read-only file system: nothing is drawn.";
            for (std::size_t at = line.find("ROOT"); at != std::string::npos; at = line.find("ROOT", at))
                line.replace(at, 4, pixels.root());
            EXPECT_TRUE(pixels.saw(line)) << line << "\n" << pixels.output();
        }
    // Two units on a root whose sim/ is read-only: neither runs, neither takes the devices.
    ModelProcess a;
    ModelProcess b("", ModelProcess::modelPath());
    b.shareRootOf(a);
    a.readOnly("/sim");
    b.readOnly("/sim");
    a.start({ "-eth", "lo" });
    b.start({ "-eth", "lo" });
    EXPECT_EQ(1, a.waitForExit()) << a.output();
    EXPECT_EQ(1, b.waitForExit()) << b.output();
    EXPECT_FALSE(isLink(a.root() + "/dev/ser3"));
}
