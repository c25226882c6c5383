// One console command's round trip over TCP (a line in, interpreted on the dispatcher
// thread, the reply out) beside a bare echo of one line over the loopback: the ratio of the
// two is what the console transport adds.
#include "framework/console/ConsoleServer.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/ZynObjectSettings.h"
#include "framework/xml/StructureTreeBuilder.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>

#include <future>
#include <thread>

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

void ConsoleCommandRoundTrip(benchmark::State& state)
{
    installStructureTreeBuilder();
    Device device(1, 0x1234, 25, "Node");
    device.getNode()->init(ZynObjectSettings());
    ThreadedDispatcher dispatcher;
    auto server = std::make_unique<ConsoleManager>(dispatcher, device.getZynInterface(), 0, true, false);
    roundTrips(state, server->getPort(), "lc\n", "endlc\n");
    std::promise<void> done;
    dispatcher.postFunction([&] {
        server.reset();
        done.set_value();
    });
    done.get_future().wait();
}
BENCHMARK(ConsoleCommandRoundTrip)->UseRealTime();

void LoopbackEchoRoundTrip(benchmark::State& state)
{
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    std::thread echo([&] {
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
    roundTrips(state, acceptor.local_endpoint().port(), "lc\n", "\n");
    acceptor.close();
    echo.join();
}
BENCHMARK(LoopbackEchoRoundTrip)->UseRealTime();

}
