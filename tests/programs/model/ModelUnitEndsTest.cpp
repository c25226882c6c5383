// The ends of a running `model` (a peer's Reset, the stack failing after the boot) while its
// input threads trace: in order, with what the traces held back printed.
#include "tests/programs/model/HostilePeers.h"

struct ModelUnitEndsTest : HostilePeerUnit {};

// A peer's Reset ends the unit at once (the platform's reboot): what its traces held back is
// printed, with the counts, before the end.
TEST_F(ModelUnitEndsTest, AResetPrintsWhatTheTracesHeldBack)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    const ZynbusAddressImpl me(peer.node);
    const unsigned int locates = Vorn::PeriodicTrace::BURST + 20;
    for (unsigned int i = 0; i < locates; ++i)
        peer.send(Locate(me, peer.at(0, 0), static_cast<unsigned short>(1000 + i), BLOCK()));
    ASSERT_TRUE(answered(peer)) << unit.output();
    peer.send(Reset(me, peer.at(0, 0), peer.serial));
    EXPECT_EQ(0, unit.waitForExit()) << unit.output();
    EXPECT_TRUE(unit.saw("Unit reboot requested")) << unit.output();
    EXPECT_TRUE(unit.saw("locateReceived( time= " + std::to_string(1000 + locates - 1) + "ms ) (20 more since the last line)"))
        << unit.output();
}

namespace {

// Clients of the console (19272) and of the four DSP command servers, two per port, each
// sending lines the servers' input threads hand on and trace, connecting again whenever the
// unit closes them, until the object goes. `host` is the unit's address they connect to.
class BusyClients {
public:
    explicit BusyClients(const std::string& host)
    {
        for (unsigned short port : { 19272, 19274, 19284, 19294, 19304, 19272, 19274, 19284 })
            threads.emplace_back([this, host, port] { run(host, port); });
    }
    ~BusyClients()
    {
        stopping = true;
        for (std::thread& thread : threads)
            thread.join();
    }
    // Lines sent so far by all of them together.
    long sent() const { return lines.load(); }

private:
    void run(const std::string& host, unsigned short port)
    {
        const std::string line = port == 19272 ? "get \\\\nowhere\\SV\\Nothing\n" : "--verbose echofile junkword\n";
        std::string batch;
        for (int i = 0; i < 64; ++i)
            batch += line;
        boost::asio::io_context io;
        while (!stopping) {
            tcp::socket socket(io);
            boost::system::error_code error;
            socket.connect(tcp::endpoint(boost::asio::ip::make_address(host), port), error);
            while (!error && !stopping) {
                // A short wait for room: the loop sees the end of the test, or of the unit.
                pollfd room{socket.native_handle(), POLLOUT, 0};
                if (::poll(&room, 1, 100) != 1)
                    continue;
                const ssize_t n = ::send(socket.native_handle(), batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN)
                    break;
                if (n > 0)
                    lines += n / static_cast<long>(line.size());
            }
            if (error && !stopping) {
                pollfd none{-1, 0, 0};
                ::poll(&none, 0, 10); // the port not open yet, or the unit gone: again shortly
            }
        }
    }

    std::atomic<bool> stopping { false };
    std::atomic<long> lines { 0 };
    std::vector<std::thread> threads;
};

// Waits until the clients have sent `count` lines more.
bool busyFor(const BusyClients& clients, long count)
{
    const long until = clients.sent() + count;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (clients.sent() < until)
        if (std::chrono::steady_clock::now() > limit)
            return false;
        else
            std::this_thread::yield();
    return true;
}

} // namespace

// The ends of the unit while the input threads of its consoles and command servers trace
// line after line: each ends in order with its status, nothing used after it went. The
// stack's failure after the boot (the adapter's address changed to one whose port 3804
// another program holds) and a peer's Reset both end the process at once, with no exit
// handler nor static destructor run under the threads that still trace.
TEST_F(ModelUnitEndsTest, TheUnitEndsInOrderWhileItsInputThreadsTrace)
{
    // The loopback's first address goes: the Ethernet manager's next look finds the adapter
    // at 10.9.0.1, where another program listens on 3804.
    boost::asio::io_context io;
    tcp::acceptor holder(io, tcp::v4());
    holder.set_option(boost::asio::socket_base::reuse_address(true));
    holder.bind(tcp::endpoint(boost::asio::ip::make_address("10.9.0.1"), 3804));
    holder.listen();
    {
        BusyClients clients("10.9.0.1");
        ASSERT_TRUE(busyFor(clients, 20000)) << unit.output();
        ASSERT_EQ(0, std::system("ip addr del 127.0.0.1/8 dev lo"));
        EXPECT_EQ(1, unit.waitForExit(std::chrono::seconds(90))) << unit.output();
    }
    EXPECT_TRUE(unit.saw("Error starting ZynBus stack: port 3804: Address already in use")) << unit.output();
    EXPECT_EQ("", unit.sanitizerReport()) << unit.output();
    EXPECT_FALSE(unit.saw("Rec signal")) << unit.output();
}

TEST_F(ModelUnitEndsTest, AResetEndsTheUnitInOrderWhileItsInputThreadsTrace)
{
    Peer peer("127.0.0.5", 3);
    ASSERT_TRUE(peer.ok) << peer.failure;
    ASSERT_TRUE(answered(peer));
    {
        BusyClients clients("127.0.0.1");
        ASSERT_TRUE(busyFor(clients, 20000)) << unit.output();
        peer.send(Reset(ZynbusAddressImpl(peer.node), peer.at(0, 0), peer.serial));
        EXPECT_EQ(0, unit.waitForExit()) << unit.output();
    }
    EXPECT_TRUE(unit.saw("Unit reboot requested")) << unit.output();
    EXPECT_EQ("", unit.sanitizerReport()) << unit.output();
    EXPECT_FALSE(unit.saw("Rec signal")) << unit.output();
}
