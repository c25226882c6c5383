// What one sender's flood of big requests takes from the others on a running `model`: a
// session peer's get of the node's configuration (BM_SessionGet) and a console login by UDP
// from an address of its own (BM_UdpLogin), on an idle unit (/0) and beside
//   /1  a second session pipelining requests of 30,000 state variables (60 kB) as fast as
//       the unit reads them, reading its answers;
//   /2  94 datagrams a second of such requests from one address, with no session.
// With no flood, a newcomer: a new peer from an address of its own, from its discovery
// datagram through its TCP connection to the answer of its Hello (BM_NewcomerHandshake) and
// from there to the answer of its first get (BM_NewcomerFirstGet), and a console greeting
// (BM_ConsoleGreeting).
// Each reports its mean and, as "median_ms", "p95_ms" and "max_ms", its median, its 95th
// percentile and its longest.
// One `model` serves every benchmark; it opens the unit's fixed ports, so run the bench in a
// network namespace of its own (tests/support/netns-run build/bench/bin/sender_turns_bench).
#include "bench/support/ModelPriority.h"
#include "network/messages/MessageIds.h"
#include "network/messages/ValueMessages.h"
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/AgentPeer.h"

#include <boost/asio/ip/udp.hpp>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zynbuslibrary;
using namespace agentpeer;
using consoletest::TcpPeer;
using consoletest::UdpPeer;
using Clock = std::chrono::steady_clock;

namespace {

struct Unit {
    Unit()
    {
        if (!startWithAgent(model))
            return;
        peer = std::make_unique<Peer>("127.0.0.5", 3);
        ready = peer->ok;
    }
    ~Unit()
    {
        model.signal(SIGTERM);
        model.waitForExit();
    }
    testsupport::ModelProcess model;
    std::unique_ptr<Peer> peer;
    bool ready = false;
};

Unit& unit()
{
    static Unit shared;
    return shared;
}

bytes bigRequest(unsigned short from, const ZynbusAddressImpl& node)
{
    ValueList many;
    for (unsigned short id = 0; id < 30000; ++id)
        many.add(BaseValueGroup(static_cast<unsigned short>(1000 + id)));
    return encodedOf(MultiSVGet(ZynbusAddressImpl(from), node, many));
}

// One of the floods above, while it lives.
class Flood {
public:
    explicit Flood(int kind)
    {
        const ZynbusAddressImpl node = unit().peer->at(0, 0);
        if (kind == 1) {
            flooder = std::make_unique<Peer>("127.0.0.7", 4);
            if (!flooder->ok)
                return;
            const bytes request = bigRequest(flooder->node, node);
            threads.emplace_back([this, request] {
                while (!done) {
                    try {
                        flooder->sendBytes(request);
                    } catch (const std::exception&) {
                        return;
                    }
                    ++sent;
                }
            });
            threads.emplace_back([this] {
                std::vector<char> sink(1 << 16);
                while (!done) {
                    pollfd p { flooder->fd(), POLLIN, 0 };
                    if (::poll(&p, 1, 100) == 1 && ::recv(flooder->fd(), sink.data(), sink.size(), 0) <= 0)
                        return;
                }
            });
        } else if (kind == 2) {
            const bytes request = bigRequest(9, node);
            threads.emplace_back([this, request] {
                boost::asio::io_context io;
                boost::asio::ip::udp::socket socket(io, boost::asio::ip::udp::v4());
                socket.set_option(boost::asio::socket_base::reuse_address(true));
                socket.bind({ boost::asio::ip::make_address("127.0.0.9"), 3804 });
                const boost::asio::ip::udp::endpoint to(boost::asio::ip::make_address("127.0.0.1"), 3804);
                auto next = Clock::now();
                while (!done) {
                    boost::system::error_code ignored;
                    socket.send_to(boost::asio::buffer(request), to, 0, ignored);
                    ++sent;
                    next += std::chrono::microseconds(1000000 / 94);
                    std::this_thread::sleep_until(next);
                }
            });
        }
        // Under way before anything is timed.
        while (kind != 0 && sent < 64)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Flood()
    {
        done = true;
        if (flooder && flooder->ok)
            ::shutdown(flooder->fd(), SHUT_RDWR);
        for (auto& thread : threads)
            thread.join();
    }
    std::atomic<long> sent { 0 };

private:
    std::atomic<bool> done { false };
    std::unique_ptr<Peer> flooder;
    std::vector<std::thread> threads;
};

void report(benchmark::State& state, std::vector<double>& times)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["p95_ms"] = times[times.size() * 95 / 100] * 1000;
    state.counters["max_ms"] = times.back() * 1000;
}

template <class Measure>
void measured(benchmark::State& state, Measure measure)
{
    if (!unit().ready) {
        state.SkipWithError("the unit did not start");
        return;
    }
    Flood flood(static_cast<int>(state.range(0)));
    state.SetLabel(benchsupport::priorityMode(unit().model.processId()));
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = measure();
        if (seconds < 0) {
            state.SkipWithError("no answer");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    report(state, times);
}

void BM_SessionGet(benchmark::State& state)
{
    measured(state, [] {
        Peer& peer = *unit().peer;
        ValueList one;
        one.add(BaseValueGroup(2));
        const auto start = Clock::now();
        peer.send(MultiSVGet(ZynbusAddressImpl(peer.node), peer.at(0, 0), one));
        if (peer.next(MSG_MULTI_SV_GET, std::chrono::seconds(60)).empty())
            return -1.0;
        return std::chrono::duration<double>(Clock::now() - start).count();
    });
}
BENCHMARK(BM_SessionGet)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(3)->UseManualTime();

void BM_UdpLogin(benchmark::State& state)
{
    int user = 0;
    measured(state, [&user] {
        UdpPeer console("127.0.0." + std::to_string(40 + user++ % 40));
        const auto start = Clock::now();
        const std::string answer = console.exchange(19272, "connect quelvorptanik quelvorptanik\n");
        if (answer.find("logged in") == std::string::npos)
            return -1.0;
        return std::chrono::duration<double>(Clock::now() - start).count();
    });
}
BENCHMARK(BM_UdpLogin)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(3)->UseManualTime();

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A peer the unit has not met: an address and a node number of its own each time. The
// newcomers of one run stay fewer than the unit's 256 peer nodes (Bounds.h), so each finds
// a free place.
std::unique_ptr<Peer> newcomer(double* handshake)
{
    static int next = 0;
    const int n = next++;
    const auto start = Clock::now();
    auto peer = std::make_unique<Peer>("127.10." + std::to_string(1 + n / 250 % 250) + "." + std::to_string(1 + n % 250),
                                       static_cast<unsigned short>(1000 + n % 20000));
    *handshake = secondsSince(start);
    return peer->ok ? std::move(peer) : nullptr;
}

void BM_NewcomerHandshake(benchmark::State& state)
{
    measured(state, [] {
        double handshake = 0;
        return newcomer(&handshake) ? handshake : -1.0;
    });
}
BENCHMARK(BM_NewcomerHandshake)->Arg(0)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_NewcomerFirstGet(benchmark::State& state)
{
    measured(state, [] {
        double handshake = 0;
        auto peer = newcomer(&handshake);
        if (!peer)
            return -1.0;
        ValueList one;
        one.add(BaseValueGroup(2));
        const auto start = Clock::now();
        peer->send(MultiSVGet(ZynbusAddressImpl(peer->node), peer->at(0, 0), one));
        return peer->next(MSG_MULTI_SV_GET, std::chrono::seconds(60)).empty() ? -1.0 : secondsSince(start);
    });
}
BENCHMARK(BM_NewcomerFirstGet)->Arg(0)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ConsoleGreeting(benchmark::State& state)
{
    measured(state, [] {
        const auto start = Clock::now();
        TcpPeer user(19272);
        return user.read(16) == "Zynbus Console\r\n" ? secondsSince(start) : -1.0;
    });
}
BENCHMARK(BM_ConsoleGreeting)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
