// Feeds arbitrary bytes to the two doors of the transport: the TCP framing of a connection
// (the input cut into reads at points the input chooses) and the UDP datagram intake with
// the node table's routing behind it.
#include "fuzz/Check.h"
#include "network/messages/MessageHeader.h"
#include "network/transport/Nodes.h"
#include "network/transport/TcpSocket.h"
#include "network/transport/UdpSocket.h"

#include <cstdint>
#include <cstdio>

using namespace zynbuslibrary;

namespace {

class Collect : public SocketEventSink {
public:
    void messageReceived(const bytes& message, Socket*) override
    {
        fuzzcheck::check(message.size() >= 6 && MessageHeader::getMessageLength(message) == message.size(),
                         "a framed message has its declared length");
        fuzzcheck::check(message.size() <= TcpSocket::MAX_MESSAGE_LENGTH, "a framed message is within the limit");
        total += message.size();
    }
    void socketConnected(Socket*) override {}
    void socketRejected(Socket*) override {}
    void socketClosed(Socket*) override {}
    std::size_t total = 0;
};

void framing(const std::uint8_t* data, std::size_t size)
{
    io_service io;
    TcpSocket socket(io);
    Collect sink;
    socket.subscribe(&sink);
    socket.setSocketState(TcpSocketStateStarted::instance(), false);
    // The first byte chooses the read size.
    const std::size_t step = size ? (data[0] % 64) + 1 : 1;
    std::size_t fed = 0;
    for (std::size_t at = 1; at < size && socket.getState() != TcpSocketStateStopped::instance(); at += step) {
        const std::size_t n = std::min(step, size - at);
        socket.bytesReceived(data + at, n);
        fed += n;
    }
    fuzzcheck::check(sink.total + socket.getBufferedBytes() <= fed, "no byte is delivered twice");
}

// Keeps what the node table answers instead of sending it.
class QuietUdp : public UdpSocket {
public:
    using UdpSocket::UdpSocket;
    void onSend(const bytes&) override { ++sent; }
    void onSendTo(const bytes&, unsigned int) override { ++sent; }
    int sent = 0;
};

void datagrams(const std::uint8_t* data, std::size_t size)
{
    io_service io;
    QuietUdp udp(io);
    MessageHandler handler;
    ZynbusAddressImpl host(7);
    NetworkInfo record(false, 0x0A090001, 0xFFFFFF00, 0);
    BLOCK serial(std::vector<unsigned char>(16, 1));
    Nodes nodes(io, handler, udp, host, record, serial, false);
    udp.subscribe(&nodes);
    udp.setNetworkInfo(record);
    udp.setSocketState(UdpSocketStateStarted::instance(), false);
    // Datagrams separated by their own length fields where they fit, else the rest.
    std::size_t at = 0;
    while (at < size) {
        std::size_t n = size - at;
        if (n >= 6) {
            const std::size_t declared = (std::size_t(data[at + 2]) << 24) | (std::size_t(data[at + 3]) << 16) |
                                         (std::size_t(data[at + 4]) << 8) | data[at + 5];
            if (declared > 0 && declared <= n)
                n = declared;
        }
        udp.datagramReceived(data + at, n);
        at += n;
    }
    udp.setSocketState(UdpSocketStateStopped::instance(), false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    framing(data, size);
    datagrams(data, size);
    return 0;
}
