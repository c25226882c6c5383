// One console command's round trip over TCP (a line in, interpreted on the dispatcher
// thread, the reply out) beside a bare echo of one line over the loopback: the ratio of the
// two is what the console transport adds. Each also with the unit's priority: the server's
// threads (the echo's far end) at model's round-robin 11 on the unit's one processor, as in
// a running model, the client at normal priority as a peer on another host.
#include "framework/console/ConsoleServer.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/xml/StructureTreeBuilder.h"
#include "platform/interrupt/ThreadControl.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace Vorn;
using boost::asio::ip::tcp;

namespace {

void roundTrips(benchmark::State& state, unsigned short port, const std::string& line, const std::string& end)
{
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
    socket.set_option(tcp::no_delay(true));
    boost::asio::streambuf buffer;
    if (port != 0 && end == "endlc\n")
        boost::asio::read_until(socket, buffer, "\r\n");
    buffer.consume(buffer.size());
    for (auto _ : state) {
        boost::asio::write(socket, boost::asio::buffer(line));
        const size_t got = boost::asio::read_until(socket, buffer, end);
        buffer.consume(got);
    }
}

// A console server on a port of its own, on a device with a node.
struct ConsoleUnit {
    ConsoleUnit()
    {
        installStructureTreeBuilder();
        device.getNode()->init(ZynObjectSettings());
        server = std::make_unique<ConsoleManager>(dispatcher, device.getZynInterface(), 0, true, false);
    }
    ~ConsoleUnit()
    {
        std::promise<void> done;
        dispatcher.postFunction([&] {
            server.reset();
            done.set_value();
        });
        done.get_future().wait();
    }

    Device device { 1, 0x1234, 25, "Node" };
    ThreadedDispatcher dispatcher;
    std::unique_ptr<ConsoleManager> server;
};

void ConsoleCommandRoundTrip(benchmark::State& state)
{
    ConsoleUnit unit;
    roundTrips(state, unit.server->getPort(), "lc\n", "endlc\n");
}
BENCHMARK(ConsoleCommandRoundTrip)->UseRealTime();

void labelPriority(benchmark::State& state, bool granted)
{
    state.SetLabel(granted ? "server RR 11 on one processor" : "priorities refused: normal priority");
}

// Made on a thread at model's priority: every thread of the server (dispatcher, manager,
// clients) inherits it and its processor, as model's threads do.
void ConsoleCommandRoundTripWithTheUnitsPriority(benchmark::State& state)
{
    std::unique_ptr<ConsoleUnit> unit;
    bool granted = false;
    std::thread([&] {
        granted = platform::setRoundRobinPriority(11);
        unit = std::make_unique<ConsoleUnit>();
    }).join();
    labelPriority(state, granted);
    roundTrips(state, unit->server->getPort(), "lc\n", "endlc\n");
}
BENCHMARK(ConsoleCommandRoundTripWithTheUnitsPriority)->UseRealTime();

void echoRoundTrips(benchmark::State& state, bool unitPriority)
{
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    std::promise<bool> granted;
    std::thread echo([&] {
        granted.set_value(unitPriority && platform::setRoundRobinPriority(11));
        tcp::socket peer(io);
        acceptor.accept(peer);
        peer.set_option(tcp::no_delay(true));
        boost::asio::streambuf buffer;
        boost::system::error_code error;
        for (;;) {
            const size_t got = boost::asio::read_until(peer, buffer, "\n", error);
            if (error)
                return;
            std::string line(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_begin(buffer.data()) + got);
            buffer.consume(got);
            boost::asio::write(peer, boost::asio::buffer(line), error);
            if (error)
                return;
        }
    });
    const bool raised = granted.get_future().get();
    if (unitPriority)
        labelPriority(state, raised);
    roundTrips(state, acceptor.local_endpoint().port(), "lc\n", "\n");
    acceptor.close();
    echo.join();
}

void LoopbackEchoRoundTrip(benchmark::State& state)
{
    echoRoundTrips(state, false);
}
BENCHMARK(LoopbackEchoRoundTrip)->UseRealTime();

void LoopbackEchoRoundTripWithTheUnitsPriority(benchmark::State& state)
{
    echoRoundTrips(state, true);
}
BENCHMARK(LoopbackEchoRoundTripWithTheUnitsPriority)->UseRealTime();

constexpr int Clients = 16;
constexpr int RoundTripsEach = 200;

// Each of the clients, on a thread of its own, connects to the port and sends the line
// RoundTripsEach times, each after the reply to the last; the latencies of all in p50_us
// and p99_us, the time of the benchmark is the whole run.
void manyClients(benchmark::State& state, unsigned short port, bool greeted, const std::string& end)
{
    std::vector<double> latencies;
    for (auto _ : state) {
        std::vector<std::vector<double>> each(Clients);
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c)
            clients.emplace_back([&, c] {
                boost::asio::io_context io;
                tcp::socket socket(io);
                socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
                socket.set_option(tcp::no_delay(true));
                boost::asio::streambuf buffer;
                if (greeted)
                    boost::asio::read_until(socket, buffer, "\r\n");
                buffer.consume(buffer.size());
                for (int n = 0; n < RoundTripsEach; ++n) {
                    const auto start = std::chrono::steady_clock::now();
                    boost::asio::write(socket, boost::asio::buffer("lc\n", 3));
                    buffer.consume(boost::asio::read_until(socket, buffer, end));
                    each[c].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
                }
            });
        for (std::thread& client : clients)
            client.join();
        for (const auto& one : each)
            latencies.insert(latencies.end(), one.begin(), one.end());
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty())
        return;
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}

void SixteenConsoleClients(benchmark::State& state)
{
    ConsoleUnit unit;
    manyClients(state, unit.server->getPort(), true, "endlc\n");
}
BENCHMARK(SixteenConsoleClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The echo of every line of each client on a thread of its own.
void SixteenEchoClients(benchmark::State& state)
{
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    std::vector<std::thread> peers;
    std::thread accepting([&] {
        for (int c = 0; c < Clients; ++c) {
            auto peer = std::make_shared<tcp::socket>(io);
            boost::system::error_code error;
            acceptor.accept(*peer, error);
            if (error)
                return;
            peers.emplace_back([peer] {
                peer->set_option(tcp::no_delay(true));
                boost::asio::streambuf buffer;
                boost::system::error_code error;
                for (;;) {
                    const size_t got = boost::asio::read_until(*peer, buffer, "\n", error);
                    if (error)
                        return;
                    std::string line(boost::asio::buffers_begin(buffer.data()),
                                     boost::asio::buffers_begin(buffer.data()) + got);
                    buffer.consume(got);
                    boost::asio::write(*peer, boost::asio::buffer(line), error);
                    if (error)
                        return;
                }
            });
        }
    });
    manyClients(state, acceptor.local_endpoint().port(), false, "\n");
    accepting.join();
    acceptor.close();
    for (std::thread& peer : peers)
        peer.join();
}
// One run of the clients an iteration: the echo accepts them once.
BENCHMARK(SixteenEchoClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}
