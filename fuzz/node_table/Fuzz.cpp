// The node table as several peers meet it: connections accepted from addresses of their own
// (or of none known), messages on them, their ends, datagrams with their senders, the parts
// of long messages of several peers at once, and the time that passes for the timers of the
// nodes (keep-alives, silence, the 5 s connect limit, the multi-part sweep). The input is a
// program of steps; each step's first byte chooses what happens.
#include "fuzz/Check.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/MultiPart.h"
#include "network/transport/Nodes.h"
#include "network/transport/TcpSocket.h"
#include "network/transport/UdpSocket.h"
#include "tests/network/messages/Parts.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

using namespace zynbuslibrary;

namespace {

// Keeps what the node table sends by UDP instead of sending it.
class QuietUdp : public UdpSocket {
public:
    using UdpSocket::UdpSocket;
    void onSend(const bytes&) override {}
    void onSendTo(const bytes&, unsigned int) override {}
};

// Peers live at 127.77.0.10 ... 127.77.0.13: a connection the unit opens to one is refused at
// once (nothing listens there), except at 127.77.0.11, where it stays unanswered until its
// 5 s are over (a listener whose one place is taken drops further connections' first
// packet).
constexpr unsigned int PEER_BASE = 0x7F4D000A;

void silenceSecondPeer()
{
    static boost::asio::io_context io;
    static boost::asio::ip::tcp::acceptor listener(io);
    static std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> queued;
    if (listener.is_open())
        return;
    boost::system::error_code error;
    const boost::asio::ip::tcp::endpoint at(boost::asio::ip::address_v4(PEER_BASE + 1), 3804);
    listener.open(boost::asio::ip::tcp::v4(), error);
    if (!error)
        listener.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error)
        listener.bind(at, error);
    if (!error)
        listener.listen(0, error);
    // Taken elsewhere (another fuzzing job): connections there are refused at once instead.
    if (error)
        return;
    for (int i = 0; i < 2; ++i) {
        queued.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io, boost::asio::ip::tcp::v4()));
        queued.back()->non_blocking(true, error);
        (void)::connect(queued.back()->native_handle(), at.data(), static_cast<socklen_t>(at.size()));
    }
}
constexpr unsigned short HOST_NODE = 7;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool empty() const { return _at >= _size; }
    std::uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
    bytes take(std::size_t count)
    {
        count = std::min(count, _size - std::min(_at, _size));
        bytes out(_data + _at, _data + _at + count);
        _at += count;
        return out;
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

// The parts of a message of `payload` bytes from `from` cut at `partSize`.
std::vector<bytes> partsOf(unsigned short from, unsigned int payload, unsigned int partSize)
{
    struct Filler : ZynbusMessage {
        Filler(unsigned short from, unsigned int payload)
            : ZynbusMessage(MessageHeader(0x0100, ZynbusAddressImpl(from), ZynbusAddressImpl(HOST_NODE))), size(payload)
        {
            updateMessageLength();
        }
        void encodePayload(bytes& out) const override { out.resize(out.size() + size, 0x5A); }
        void decodePayload(const bytes&) override {}
        unsigned int calculatePayloadLength() const override { return size; }
        unsigned int size;
    } message(from, payload);
    return nettest::partsOf(message, partSize);
}

bytes discoInfo(unsigned short node, unsigned short to, unsigned int named, unsigned short keepAlive, bool information)
{
    const unsigned char mac[6] = {0, 1, 2, 3, 4, 5};
    DiscoInfo disco(ZynbusAddressImpl(node), ZynbusAddressImpl(to), BLOCK(), NetworkInfo(false, mac, named, 0xFF000000, 0),
                    keepAlive);
    disco.setInformationFlag(information);
    bytes out;
    disco.encode(out);
    return out;
}

struct Table {
    Table(bool searchPeriodically)
        : udp(io), host(HOST_NODE), record(false, 0x7F000001, 0xFF000000, 0), serial(std::vector<unsigned char>(16, 1)),
          nodes(io, handler, udp, host, record, serial, searchPeriodically)
    {
        udp.subscribe(&nodes);
        udp.setNetworkInfo(record);
        udp.setSocketState(UdpSocketStateStarted::instance(), false);
    }
    ~Table()
    {
        udp.setSocketState(UdpSocketStateStopped::instance(), false);
        for (int fd : peers)
            if (fd >= 0)
                ::close(fd);
    }

    void run()
    {
        for (int round = 0; round < 8; ++round) {
            io.restart();
            if (io.poll() == 0)
                break;
        }
    }

    // A connection accepted from `origin`: the table holds one end, the peer's end stays
    // here.
    void accept(unsigned int origin)
    {
        if (peers.size() >= 24)
            return;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0)
            return;
        auto* socket = new TcpSocket(io);
        boost::system::error_code error;
        socket->getSocket().assign(boost::asio::ip::tcp::v4(), ends[0], error);
        if (error) {
            ::close(ends[0]);
            ::close(ends[1]);
            delete socket;
            return;
        }
        socket->setOrigin(origin);
        socket->setSocketState(TcpSocketStateWaitForConnect::instance(), false);
        nodes.socketAccepted(*socket);
        peers.push_back(ends[1]);
        run();
    }

    void send(std::size_t peer, const bytes& data)
    {
        if (peer >= peers.size() || peers[peer] < 0)
            return;
        std::size_t at = 0;
        // A table that stopped reading takes no more: what it took is enough.
        for (int tries = 0; at < data.size() && tries < 64; ++tries) {
            const ssize_t n = ::send(peers[peer], data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0)
                at += static_cast<std::size_t>(n);
            run();
        }
        run();
    }

    void close(std::size_t peer)
    {
        if (peer >= peers.size() || peers[peer] < 0)
            return;
        ::close(peers[peer]);
        peers[peer] = -1;
        run();
    }

    io_service io;
    QuietUdp udp;
    MessageHandler handler;
    ZynbusAddressImpl host;
    NetworkInfo record;
    BLOCK serial;
    Nodes nodes;
    std::vector<int> peers;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceSecondPeer();
    LibraryClock::useManualTime(true);
    Input input(data, size);
    {
        Table table(input.byte() & 1);
        int bulk = 0;
        while (!input.empty()) {
            const std::uint8_t step = input.byte();
            const std::uint8_t a = input.byte();
            const std::uint8_t b = input.byte();
            const unsigned int peerAddress = PEER_BASE + (a & 3);
            switch (step % 9) {
            case 0: // a connection from a peer's address, or from none known
                table.accept(b & 0x80 ? 0 : peerAddress);
                break;
            case 1: // bytes as they are on a connection
                table.send(a % 24, input.take(b));
                break;
            case 2: // a DiscoInfo on a connection, naming its node and an address
                table.send(b % 24, discoInfo(static_cast<unsigned short>(1 + (a >> 2) % 8), b & 0x40 ? HOST_NODE : 0xFFFF,
                                             PEER_BASE + ((a >> 5) & 3), static_cast<unsigned short>(input.byte() * 250),
                                             b & 0x20));
                break;
            case 3: // the peer's end of a connection goes
                table.close(a % 24);
                break;
            case 4: { // a datagram as it is, from a sender
                const bytes datagram = input.take(b);
                table.udp.datagramReceived(datagram.data(), datagram.size(), a & 0x80 ? 0 : peerAddress);
                table.run();
                break;
            }
            case 5: { // a DiscoInfo by UDP from a sender, naming a node and an address
                const bytes disco = discoInfo(static_cast<unsigned short>(1 + (a >> 2) % 8), b & 0x40 ? HOST_NODE : 0xFFFF,
                                              PEER_BASE + ((b >> 3) & 3), static_cast<unsigned short>(input.byte() * 250),
                                              b & 0x20);
                table.udp.datagramReceived(disco.data(), disco.size(), a & 0x80 ? 0 : peerAddress);
                table.run();
                break;
            }
            case 6: // time passes: keep-alives, silence, connect limits, multi-part sweeps
                LibraryClock::advance(std::chrono::milliseconds(static_cast<unsigned int>(a) * 250));
                table.run();
                break;
            case 7: { // a peer sends all but the last part of a long message, in parts of 64 KiB
                if (++bulk > 24)
                    break;
                const unsigned int payload = (static_cast<unsigned int>(b) + 1) * 4000;
                const std::vector<bytes> parts = partsOf(static_cast<unsigned short>(1 + (a >> 2) % 8), payload, 64 * 1024);
                bytes all;
                for (std::size_t p = 0; p + 1 < parts.size(); ++p)
                    all.insert(all.end(), parts[p].begin(), parts[p].end());
                table.send(a % 24, all);
                break;
            }
            case 8: { // a whole short message from a node on a connection
                MessageHeader header(static_cast<unsigned short>(0x0100 + b), ZynbusAddressImpl(static_cast<unsigned short>(1 + (a >> 2) % 8)),
                                     ZynbusAddressImpl(HOST_NODE));
                header.setMessageLength(header.getHeaderLength());
                bytes message;
                header.encode(message);
                table.send(a % 24, message);
                break;
            }
            }
            fuzzcheck::check(table.nodes.getNodeCount() <= bounds::NODES, "the node table stays within its bound");
            fuzzcheck::check(table.nodes.openingConnections() <= bounds::OPENING_CONNECTIONS,
                             "opening connections stay within their bound");
            fuzzcheck::check(MultiPartMessageSequence::getHeldBytesOfAll() <= MultiPartMessageSequence::MAX_HELD_BYTES,
                             "multi-part memory stays within its bound");
        }
        table.nodes.clear();
        table.run();
    }
    LibraryClock::useManualTime(false);
    return 0;
}
