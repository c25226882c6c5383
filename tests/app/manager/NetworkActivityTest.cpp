// The network activity scan: which connection-table lines count, and the scan thread
// handing each cycle's result on.
#include "app/manager/NetworkActivityTimer.h"
#include "platform/net/Ethernet.h"

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

TEST(NetworkActivity, EstablishedConnectionsOnTheUnitsPorts)
{
    struct Case {
        const char* line;
        bool active;
    };
    const Case cases[] = {
        { "tcp        0      0  192.168.1.5.3804       192.168.1.9.51234      ESTABLISHED", true },
        { "tcp        0      0  192.168.1.5.19272      192.168.1.9.51234      ESTABLISHED", true },
        { "tcp        0      0  192.168.1.5.19273      192.168.1.9.51234      ESTABLISHED", true },
        { "tcp        0      0  192.168.1.9.51234      192.168.1.5.3804       ESTABLISHED", true },
        { "tcp        0      0  192.168.1.5.3804       192.168.1.9.51234      ESTABLISHED   ", true },
        { "tcp        0      0  192.168.1.5.3804       192.168.1.9.51234      ESTABLISHED x", false },
        { "tcp        0      0  *.3804                 *.*                    LISTEN", false },
        { "tcp        0      0  192.168.1.5.38040      192.168.1.9.51234      ESTABLISHED", false },
        { "tcp        0      0  192.168.1.5.13804      192.168.1.9.51234      ESTABLISHED", false },
        { "tcp        0      0  192.168.1.5.192720     192.168.1.9.51234      ESTABLISHED", false },
        { "tcp        0      0  192.168.1.5.22         192.168.1.9.3805       ESTABLISHED", false },
        { "tcp        0      0  192.168.1.5.3804       192.168.1.9.51234      TIME_WAIT", false },
        { "udp        0      0  192.168.1.5.3804       192.168.1.9.51234      ESTABLISHED", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.active, NetworkActivityTimer::tableShowsActivity(c.line)) << c.line;
    // Anywhere in a table of several lines.
    EXPECT_TRUE(NetworkActivityTimer::tableShowsActivity(std::string(cases[6].line) + "\n" + cases[0].line + "\n"));
    EXPECT_FALSE(NetworkActivityTimer::tableShowsActivity(""));
}

TEST(NetworkActivity, TheHostTableIsInTheUnitsForm)
{
    // An established loopback connection on a port of the system's choice.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, { boost::asio::ip::make_address("127.0.0.1"), 0 });
    boost::asio::ip::tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    boost::asio::ip::tcp::socket server = acceptor.accept();
    const std::string port = std::to_string(acceptor.local_endpoint().port());

    // The PC renders /proc/net/tcp as the unit's netstat writes it.
    const std::string table = platform::tcpConnectionTable();
    bool found = false;
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = table.find('\n', at);
        const std::string line = table.substr(at, end - at);
        EXPECT_EQ(0u, line.compare(0, 3, "tcp")) << line;
        if (line.find("127.0.0.1." + port + " ") != std::string::npos &&
            line.size() >= 11 && line.compare(line.size() - 11, 11, "ESTABLISHED") == 0)
            found = true;
        at = end == std::string::npos ? table.size() : end + 1;
    }
    EXPECT_TRUE(found) << table;
}

TEST(NetworkActivity, EachCycleHandsItsResultOnUntilStopped)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> results;
    int reads = 0;
    {
        NetworkActivityTimer timer(
            [&](bool active) {
                std::lock_guard<std::mutex> lock(mutex);
                results.push_back(active);
                changed.notify_all();
            },
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return ++reads == 1 ? std::string("tcp 0 0 10.0.0.1.3804 10.0.0.2.5000 ESTABLISHED\n") : std::string();
            },
            std::chrono::milliseconds(1));
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return results.size() >= 2; }));
        EXPECT_TRUE(results[0]);
        EXPECT_FALSE(results[1]);
        lock.unlock();
        timer.Stop();
        EXPECT_FALSE(timer.running());
    }
    // A long period: Stop wakes the sleeping scan at once.
    NetworkActivityTimer sleeping([](bool) {}, [] { return std::string(); }, std::chrono::hours(1));
    sleeping.Stop();
    EXPECT_FALSE(sleeping.running());
}
