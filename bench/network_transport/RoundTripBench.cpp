// One request/reply round trip through the library's TCP connections (framing, write
// queue, the I/O service's completions) beside a bare TCP echo of the same bytes on the
// loopback; the ratio of the two is the figure. The library listens on port 3804 of
// 127.0.0.1: run it in a network namespace of its own (tests/support/netns-run).
#include "network/messages/DiscoveryMessages.h"
#include "network/transport/TcpServer.h"
#include "network/transport/TcpSocket.h"

#include "bench/support/LoopbackEcho.h"

#include <benchmark/benchmark.h>

using namespace zynbuslibrary;

namespace {

bytes request()
{
    Hello hello(ZynbusAddressImpl(3), ZynbusAddressImpl(7), 1, 1);
    bytes out;
    hello.encode(out);
    return out;
}

// The unit's side: every message is sent back as it came.
class Echo : public SocketEventSink, public TcpServerEventSink {
public:
    ~Echo() { delete accepted; }
    void socketAccepted(TcpSocket& socket) override
    {
        accepted = &socket;
        socket.subscribe(this);
        socket.accept();
    }
    void messageReceived(const bytes& message, Socket* socket) override { socket->onSend(message); }
    void socketConnected(Socket*) override {}
    void socketRejected(Socket*) override {}
    void socketClosed(Socket*) override {}
    TcpSocket* accepted = nullptr;
};

// The peer's side: counts the replies.
class Replies : public SocketEventSink {
public:
    void messageReceived(const bytes&, Socket*) override { ++count; }
    void socketConnected(Socket*) override { connected = true; }
    void socketRejected(Socket*) override {}
    void socketClosed(Socket*) override {}
    long count = 0;
    bool connected = false;
};

void BM_LibraryRoundTrip(benchmark::State& state)
{
    io_service io;
    TcpServer server(io);
    Echo echo;
    server.start(&echo, STRING("127.0.0.1"));
    TcpSocket client(io);
    Replies replies;
    client.subscribe(&replies);
    client.start(STRING("127.0.0.1"));
    while (!replies.connected || !echo.accepted)
        io.run_one();
    const bytes message = request();
    for (auto _ : state) {
        const long before = replies.count;
        client.onSend(message);
        while (replies.count == before)
            io.run_one();
    }
    client.stop();
    server.stop(&echo);
}
BENCHMARK(BM_LibraryRoundTrip);

void BM_BareTcpEcho(benchmark::State& state)
{
    const bytes message = request();
    benchsupport::LoopbackEcho echo(message.size());
    for (auto _ : state)
        echo.roundTrip(message);
}
BENCHMARK(BM_BareTcpEcho);

} // namespace
