// Long load and fault scenarios on a running `model`, run by `make soak` in a network
// namespace of its own (never by `make test`): hostile and idle peers on every port for
// minutes while a user keeps logging in. The program's memory must stay bounded and the
// user must always be served. And each input that makes the unit print, alone for minutes:
// every minute prints at most 300 bytes a second. And floods of newcomers at their full size
// beside a standing session and console users (tests/programs/model/NewcomerFloods.h): pairs
// of a configuration set and a get from a new address each, ten a second for half a minute
// and for a minute, and new peers opening a session with one big request each, sixty a second
// for half a minute. These run as long as their floods and backlogs, whatever the minutes.
//
//     model_soak [--minutes N] [gtest options]      (default 10 minutes)
#include "framework/config/Security.h"
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/LogLoad.h"
#include "tests/programs/model/NewcomerFloods.h"
#include "tests/support/ModelProcess.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using consoletest::TcpPeer;
using consoletest::UdpPeer;
using testsupport::ModelProcess;

namespace {

int minutes = 10;

// The program's resident memory in KiB, from the system's process table.
long residentKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return -1;
}

// Runs `step` again and again on a thread of its own, paced, until told to stop; a step
// that fails (the unit refused or dropped the peer) is part of the load.
class Load {
public:
    void add(std::chrono::milliseconds pace, std::function<void()> step)
    {
        threads.emplace_back([this, pace, step] {
            while (!stopping) {
                try {
                    step();
                } catch (const std::exception&) {
                }
                std::this_thread::sleep_for(pace);
            }
        });
    }
    ~Load()
    {
        stopping = true;
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::vector<std::thread> threads;
};

// Declares a message of `declared` bytes and sends only its first half, then holds on.
std::unique_ptr<boost::asio::ip::tcp::socket> partialMessage(boost::asio::io_context& io, unsigned int declared)
{
    auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
    socket->connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 3804));
    std::string head(declared / 2, '\0');
    head[1] = 25;
    head[2] = static_cast<char>(declared >> 24);
    head[3] = static_cast<char>(declared >> 16);
    head[4] = static_cast<char>(declared >> 8);
    head[5] = static_cast<char>(declared);
    boost::asio::write(*socket, boost::asio::buffer(head));
    return socket;
}

}

TEST(ModelSoak, HostilePeersOnEveryPortWhileAUserKeepsLoggingIn)
{
    ModelProcess unit;
    unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
    unit.start({ "-eth", "lo" });
    ASSERT_TRUE(unit.waitForAll({ "Running Model", "Control network on 127.0.0.1 port 3804" })) << unit.output();

    long startKb = -1;
    long mostKb = 0;
    int served = 0;
    int refused = 0;
    {
        Load load;
        // Console connections that never log in, 48 held on each console, renewed.
        for (unsigned short port : { 19272, 19273 })
            load.add(std::chrono::milliseconds(200), [port, held = std::make_shared<std::deque<std::unique_ptr<TcpPeer>>>()] {
                held->push_back(std::make_unique<TcpPeer>(port));
                if (held->size() > 48)
                    held->pop_front();
            });
        // Datagrams from senders that never log in.
        load.add(std::chrono::milliseconds(2), [] {
            UdpPeer peer;
            peer.send(19272, "?\n?\n?\n?\n");
        });
        // Connections on 3804 beyond their bound, each holding half a long message.
        load.add(std::chrono::milliseconds(20), [io = std::make_shared<boost::asio::io_context>(),
                                                  held = std::make_shared<std::deque<
                                                      std::unique_ptr<boost::asio::ip::tcp::socket>>>()] {
            held->push_back(partialMessage(*io, 128 * 1024));
            if (held->size() > 200)
                held->pop_front();
        });
        // Clients of the DSP command servers beyond their bound, renewed.
        load.add(std::chrono::milliseconds(50), [held = std::make_shared<std::deque<std::unique_ptr<TcpPeer>>>()] {
            held->push_back(std::make_unique<TcpPeer>(19274));
            if (held->size() > 40)
                held->pop_front();
        });

        const auto begin = std::chrono::steady_clock::now();
        const auto end = begin + std::chrono::minutes(minutes);
        while (std::chrono::steady_clock::now() < end && unit.running()) {
            // The user, over TCP (a few tries: a new connection may make way for another
            // while it has not logged in yet) and over UDP.
            bool in = false;
            for (int attempt = 0; attempt < 3 && !in; ++attempt) {
                try {
                    TcpPeer user(19272);
                    user.read(16);
                    user.send("connect admin pw\n");
                    in = user.readUntil("\n") == "connect logged in as admin\n";
                    user.send("get this\\Node\\SV\\Locate\n");
                    in = in && user.readUntil("\n").rfind("get ", 0) == 0;
                } catch (const std::exception&) {
                }
            }
            // A datagram may be dropped beside the flood of others on the same port: a few tries.
            bool answered = false;
            for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
                UdpPeer udp;
                answered = udp.exchange(19272, "connect admin pw\nget Node\\SV\\Locate").find("get ") != std::string::npos;
            }
            in = in && answered;
            (in ? served : refused) += 1;

            const long kb = residentKb(unit.processId());
            if (startKb < 0 && std::chrono::steady_clock::now() - begin > std::chrono::minutes(1))
                startKb = kb;
            mostKb = std::max(mostKb, kb);
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }
    std::cout << "served " << served << ", refused " << refused << ", memory after a minute " << startKb
              << " KiB, at most " << mostKb << " KiB" << std::endl;
    ASSERT_TRUE(unit.running()) << unit.output();
    EXPECT_EQ(0, refused);
    EXPECT_GT(served, 0);
    // Past the first minute (the bounds filled), the memory holds.
    if (startKb > 0) {
        EXPECT_LT(mostKb - startKb, 64 * 1024);
    }
    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit());
}

// Each input that makes the unit print, alone on a unit of its own for a fifth of the soak's
// minutes (one at least): every minute since it began prints at most 300 bytes a second, and
// a session peer is answered throughout.
TEST(ModelSoak, EachLogHeavyInputWritesAtMost300BytesASecondEveryMinute)
{
    const int each = std::max(1, minutes / 5);
    const std::pair<const char*, int> inputs[] = { { "switches", logload::SWITCHES },
                                                    { "values", logload::VALUES },
                                                    { "missing", logload::MISSING_STATE_VARIABLES },
                                                    { "commands", logload::COMMANDS },
                                                    { "junk", logload::JUNK } };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.first);
        ModelProcess unit;
        ASSERT_TRUE(agentpeer::startWithAgent(unit)) << unit.output();
        Peer peer("127.0.0.5", 3);
        ASSERT_TRUE(peer.ok) << peer.failure;
        std::vector<std::size_t> sizes { unit.output().size() };
        {
            logload::LogHeavyInputs load(peer, input.second);
            for (int minute = 0; minute < each; ++minute) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (std::chrono::steady_clock::now() < end) {
                    peer.keepAlive();
                    EXPECT_TRUE(answered(peer)) << unit.output().substr(sizes.front());
                    std::this_thread::sleep_for(std::chrono::seconds(5));
                }
                sizes.push_back(unit.output().size());
            }
        }
        for (std::size_t minute = 0; minute + 1 < sizes.size(); ++minute) {
            std::cout << input.first << ", minute " << minute + 1 << ": " << sizes[minute + 1] - sizes[minute]
                      << " bytes" << std::endl;
            EXPECT_LE(sizes[minute + 1] - sizes[minute], 60u * 300u) << "minute " << minute + 1;
        }
        unit.signal(SIGTERM);
        unit.waitForExit();
    }
}

// Ten pairs a second, each from a new address, for half a minute and for a minute, each on a
// unit of its own. The backlog the flood leaves takes the debug build about a lone switch's
// time for each pair: the unit's writes are counted once it is taken, at most 1 MB for each
// 300 sets.
TEST(ModelSoak, PairsFromNewAddressesForHalfAMinuteAndAMinute)
{
    for (const double seconds : { 30.0, 60.0 }) {
        SCOPED_TRACE(std::to_string(seconds) + " s of pairs");
        newcomerfloods::Rig rig;
        ASSERT_TRUE(rig.start());
        newcomerfloods::pairFlood(rig, seconds, 10);
        rig.stop();
    }
}

// Sixty new peers a second for half a minute, each opening a session and sending one get of
// 30,000 state variables.
TEST(ModelSoak, NewSessionsWithBigRequestsForHalfAMinute)
{
    newcomerfloods::Rig rig;
    ASSERT_TRUE(rig.start());
    newcomerfloods::sessionFlood(rig, 30.0, 60);
    rig.stop();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--minutes")
            minutes = std::atoi(argv[i + 1]);
    return RUN_ALL_TESTS();
}
