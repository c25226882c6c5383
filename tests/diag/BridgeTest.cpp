#include "diag/BinarySocketServer.h"
#include "diag/CSocketPort.h"

#include "tests/diag/Client.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using diagtest::Client;
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto kSafety = std::chrono::seconds(20);

// A port that records every write and can deliver bytes to its listener.
class RecordingPort : public IPort {
public:
    void Write(const char* data, unsigned long length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        writes.emplace_back(data, length);
        changed.notify_all();
    }
    void SetListener(IPortListener* l) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        listener = l;
    }
    void Deliver(const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (listener)
            listener->OnDataReceived(bytes.data(), bytes.size());
    }
    // Waits until `n` writes have arrived.
    std::vector<std::string> WaitForWrites(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kSafety, [&] { return writes.size() >= n; });
        return writes;
    }
    IPortListener* Listener()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return listener;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> writes;
    IPortListener* listener = nullptr;
};

// Collects what a port delivers.
struct Collector : IPortListener {
    std::mutex mutex;
    std::condition_variable changed;
    std::string bytes;
    int calls = 0;
    int emptyCalls = 0;
    void OnDataReceived(const char* data, unsigned long length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        bytes.append(data, length);
        ++calls;
        if (length == 0)
            ++emptyCalls;
        changed.notify_all();
    }
    std::string WaitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kSafety, [&] { return bytes.size() >= n; });
        return bytes;
    }
};

}

TEST(BinarySocketServer, BridgesBytesBothWaysInRunsOfAtMost128)
{
    auto port = std::make_shared<RecordingPort>();
    BinarySocketServer server([port] { return port; }, 0);
    server.Start();
    {
        Client client(server.Port());
        std::string sent;
        for (int i = 0; i < 300; ++i)
            sent += static_cast<char>(i);
        client.send(sent);

        std::string joined;
        std::vector<std::string> writes;
        for (std::size_t n = 1; joined.size() < sent.size(); ++n) {
            writes = port->WaitForWrites(n);
            if (writes.size() < n)
                break;
            joined += writes[n - 1];
            EXPECT_LE(writes[n - 1].size(), 128u);
        }
        EXPECT_EQ(joined, sent);

        port->Deliver("");
        port->Deliver("from the port");
        EXPECT_EQ(client.readUntil("port"), "from the port");
        const std::size_t before = port->WaitForWrites(0).size();
        client.close();
        // The client's close reaches the port as one write of no bytes.
        auto after = port->WaitForWrites(before + 1);
        ASSERT_EQ(after.size(), before + 1);
        EXPECT_EQ(after.back(), "");
    }
    server.Stop();
    // A stopped connection no longer listens to its port.
    EXPECT_EQ(port->Listener(), nullptr);
}

TEST(BinarySocketServer, RefusesClientsWithoutAPort)
{
    BinarySocketServer server([] { return std::shared_ptr<IPort>(); }, 0);
    server.Start();
    Client client(server.Port());
    client.readToClose();
    EXPECT_TRUE(client.closedByServer());
}

TEST(CSocketPort, SendsAndReceivesOverOneConnection)
{
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int port = acceptor.local_endpoint().port();

    Collector collector;
    CSocketPort socketPort;
    socketPort.Write("ignored", 7);  // not open: nothing happens
    socketPort.SetListener(&collector);
    ASSERT_TRUE(socketPort.Open("127.0.0.1", port));
    tcp::socket peer(io);
    acceptor.accept(peer);

    socketPort.Write("hello", 5);
    char got[5];
    asio::read(peer, asio::buffer(got, 5));
    EXPECT_EQ(std::string(got, 5), "hello");

    asio::write(peer, asio::buffer(std::string(300, 'p')));
    EXPECT_EQ(collector.WaitFor(300), std::string(300, 'p'));
    peer.close();
    socketPort.Close();
    socketPort.Write("after", 5);
    EXPECT_EQ(collector.emptyCalls, 0);
    EXPECT_GE(collector.calls, 3);  // runs of at most 128 bytes
}

TEST(CSocketPort, OpenReportsRefusedConnectionsAndThrowsOnBadAddresses)
{
    asio::io_context io;
    // Bound but not listening: connections are refused.
    tcp::acceptor bound(io);
    bound.open(tcp::v4());
    bound.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    CSocketPort refused;
    EXPECT_FALSE(refused.Open("127.0.0.1", bound.local_endpoint().port()));
    CSocketPort bad;
    EXPECT_ANY_THROW(bad.Open("not an address", 1));
}
