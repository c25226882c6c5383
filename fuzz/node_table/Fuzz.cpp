// The node table as several peers meet it over real TCP connections on the loopback:
// connections accepted from addresses of their own (or of none known), messages on them,
// their ends (closed, or reset), datagrams with their senders, the parts of long messages of
// several peers at once, and the time that passes for the timers of the nodes (keep-alives,
// silence, the 5 s connect limit, the multi-part sweep). The input is a program of steps;
// each step's first byte chooses what happens, the next ones its connection, node and values.
//
// After every step it checks what the unit sent and did: the bounds of nodes, opening
// connections and multi-part memory; no more DiscoInfos on a connection than the keep-alive
// periods of the time that passed allow (beside an answer to each message of the step), and at
// least one when a whole period passed and the keep-alives still run; and
// no connection opened that the step did not allow (only a datagram from an address makes the
// unit open a connection, and only to that address); a connection still opening never gives
// way to an announcement; an announcement addressed to the unit from an address it never
// connected to, naming a new node, begins a connection while fewer than the bound are opening;
// an announcement is answered only where it came from, with no more bytes than it carried, at
// most once a second for each address, and one from an address never answered and where no
// peer is connected is answered; and no datagram ends a live session
// or changes its node (a DiscoInfo for a node known at another address, a Goodbye from
// elsewhere, a DiscoInfo from where the node was known before another address took it: the
// node is taken back only by a connection that completes from there and identifies itself, as
// a listening peer's connection does within the step).
//
// Peers at four addresses listen and take the unit's connections, naming themselves there: the
// connection must be the session of the node its peer named, whatever an announcement named,
// and the peer's question on it answered. Datagrams also come from addresses that reach more
// than one host (the subnet's network and broadcast addresses, 255.255.255.255, a multicast
// group): nothing may go there, no connection be begun, and a DiscoInfo from one is counted.
//
// It listens on port 3804 of 127.77.0.10 ... 127.77.0.21 (where another program holds one,
// connections there are refused instead): run it in a network namespace of its own, as
// tests/support/netns-run does. An input takes about 10 ms, most of it the sanitizer's copies
// of long messages, which is why an input sends at most 2 MiB of them.
#include "fuzz/Check.h"
#include "network/messages/DiscoveryMessages.h"
#include "network/messages/MessageIds.h"
#include "network/messages/MultiPart.h"
#include "network/transport/Nodes.h"
#include "network/transport/TcpSocket.h"
#include "network/transport/UdpSocket.h"
#include "tests/network/messages/Parts.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

using namespace zynbuslibrary;

namespace {

bool isManyHostAddress(unsigned int address);

// Keeps what the node table sends by UDP instead of sending it; the DiscoInfo information
// messages it sends to one address (its answers to announcements) are recorded. What it sends
// to one host alone goes through the socket's own choice of destinations, down to the send.
class QuietUdp : public UdpSocket {
public:
    using UdpSocket::UdpSocket;
    void onSend(const bytes&) override {}
    void onSendTo(const bytes& data, unsigned int address) override { record(data, address); }
    std::vector<std::pair<unsigned int, std::size_t>> answers;
    std::size_t toManyHosts = 0;

protected:
    void sendTo(const bytes& data, const boost::asio::ip::udp::endpoint& destination) override
    {
        record(data, destination.address().to_v4().to_uint());
    }

private:
    void record(const bytes& data, unsigned int address)
    {
        if (isManyHostAddress(address))
            ++toManyHosts;
        if (address != 0xFFFFFFFF && data.size() >= 6 && MessageHeader(data).getMessageId() == MSG_DISCO_INFO &&
            MessageHeader(data).isInformationMessage())
            answers.emplace_back(address, data.size());
    }
};

// Peers live at 127.77.0.10 ... 127.77.0.25. A connection the unit opens to one of the first
// eight stays unanswered until its 5 s are over (a listener whose one place is taken drops
// further connections' first packet); at the others nothing listens and it is refused at
// once.
constexpr unsigned int PEER_BASE = 0x7F4D000A;
constexpr unsigned int PEER_ADDRESSES = 16;
constexpr unsigned int SILENT_ADDRESSES = 8;
constexpr unsigned short HOST_NODE = 7;
constexpr std::size_t MAX_CONNECTIONS = 24;
// Node numbers the peers use: 1 ... 32, two for each opening place.
constexpr unsigned int NODE_NUMBERS = 32;
// Bytes of long messages one input may send. Every byte is copied a few times under the
// sanitizer, so an input that filled the memory all peers share (16 MiB) would take seconds:
// that bound has tests of its own (the multi-part sequences', and the running unit's with
// peers that hold it all), and here long messages stay short of it.
constexpr std::size_t MAX_BULK_BYTES = 2 * 1024 * 1024;

unsigned int peerAddress(std::uint8_t a)
{
    return PEER_BASE + a % PEER_ADDRESSES;
}

// The table's subnet is 127.0.0.0/8: its network and broadcast addresses, the limited
// broadcast and a multicast group reach more than one host.
const unsigned int MANY_HOSTS[] = {0x7F000000, 0x7FFFFFFF, 0xFFFFFFFF, 0xE0000001};

// The sender of a datagram: a peer's address, no address known, or one that reaches more
// than one host.
unsigned int senderOf(std::uint8_t a)
{
    if (!(a & 0x80))
        return peerAddress(a);
    return a & 0x40 ? MANY_HOSTS[a % 4] : 0;
}

bool isManyHostAddress(unsigned int address)
{
    return std::find(std::begin(MANY_HOSTS), std::end(MANY_HOSTS), address) != std::end(MANY_HOSTS);
}

// Peers at 127.77.0.18 ... 127.77.0.21 listen on port 3804, take the unit's connections and
// name themselves there, each as its own node, and ask a question.
constexpr unsigned int LISTENING_FIRST = 8;
constexpr unsigned int LISTENING_ADDRESSES = 4;

unsigned short listeningNode(unsigned int address)
{
    return static_cast<unsigned short>(9 + 6 * (address - PEER_BASE - LISTENING_FIRST));
}

// Which of the first eight addresses hold a listener of this process that never answers.
bool silent[SILENT_ADDRESSES] = {};

void silenceAddresses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static boost::asio::io_context io;
    static std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> listeners;
    static std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> queued;
    for (unsigned int i = 0; i < SILENT_ADDRESSES; ++i) {
        boost::system::error_code error;
        const boost::asio::ip::tcp::endpoint at(boost::asio::ip::address_v4(PEER_BASE + i), 3804);
        auto listener = std::make_unique<boost::asio::ip::tcp::acceptor>(io);
        listener->open(boost::asio::ip::tcp::v4(), error);
        if (!error)
            listener->set_option(boost::asio::socket_base::reuse_address(true), error);
        if (!error)
            listener->bind(at, error);
        if (!error)
            listener->listen(0, error);
        // Taken elsewhere (another fuzzing job): connections there are refused at once instead.
        if (error)
            continue;
        listeners.push_back(std::move(listener));
        silent[i] = true;
        for (int k = 0; k < 2; ++k) {
            queued.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io, boost::asio::ip::tcp::v4()));
            queued.back()->non_blocking(true, error);
            (void)::connect(queued.back()->native_handle(), at.data(), static_cast<socklen_t>(at.size()));
        }
    }
}

std::vector<int>& listeningFds()
{
    static std::vector<int> fds;
    static bool done = false;
    if (done)
        return fds;
    done = true;
    for (unsigned int i = 0; i < LISTENING_ADDRESSES; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int one = 1;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(PEER_BASE + LISTENING_FIRST + i);
        at.sin_port = htons(3804);
        if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 64) != 0) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    return fds;
}

// Connects the socket to `to`, to the end. libFuzzer's timer signal may interrupt the
// connect (EINTR) while the kernel goes on with it: it is waited for then, not given up, so
// that no connection of an earlier step is left in the listener's queue.
bool connected(int fd, const sockaddr_in& to)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return true;
    if (errno != EINTR && errno != EINPROGRESS)
        return false;
    for (int tries = 0; tries < 1000; ++tries) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    return false;
}

// Accepts the connection of `peer` from the listener: a connection queued there that is not
// it (one whose connecting end went in an earlier step) is closed, never handed on.
int acceptFrom(int listener, int peer)
{
    sockaddr_in own{};
    socklen_t ownLength = sizeof own;
    if (::getsockname(peer, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0)
        return -1;
    for (int tries = 0; tries < 64; ++tries) {
        sockaddr_in remote{};
        socklen_t length = sizeof remote;
        const int accepted = ::accept(listener, reinterpret_cast<sockaddr*>(&remote), &length);
        if (accepted < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (remote.sin_addr.s_addr == own.sin_addr.s_addr && remote.sin_port == own.sin_port)
            return accepted;
        ::close(accepted);
    }
    return -1;
}

// Where the peers connect: a listener of this process on the loopback, whose accepted
// connections are handed to the node table as its server's would be.
int listenerFd()
{
    static int fd = -1;
    if (fd >= 0)
        return fd;
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(0x7F000001);
    at.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 64) != 0) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    return fd;
}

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
    // A serial number as long as the unit's, as a peer's is.
    DiscoInfo disco(ZynbusAddressImpl(node), ZynbusAddressImpl(to), BLOCK(std::vector<unsigned char>(16, 2)),
                    NetworkInfo(false, mac, named, 0xFF000000, 0), keepAlive);
    disco.setInformationFlag(information);
    return encoded(disco);
}

// A peer's end of a connection the table accepted.
struct PeerEnd {
    int fd = -1;
    // The address and port of the peer's end, as the unit's end sees them.
    unsigned int address = 0;
    unsigned short port = 0;
    // What the unit sent that does not make a whole message yet.
    bytes pending;
    // This step: the messages the peer sent, and the DiscoInfos the unit sent.
    std::size_t sent = 0;
    std::size_t discoInfos = 0;
    // A connection the unit opened to a listening peer, which named itself as this node there;
    // the answers to its question.
    unsigned short named = 0;
    std::size_t networkInfos = 0;
    bool fresh = false;
};

struct Table {
    explicit Table(bool searchPeriodically)
        : searching(searchPeriodically), udp(io), host(HOST_NODE), record(false, 0x7F000001, 0xFF000000, 0), serial(std::vector<unsigned char>(16, 1)),
          nodes(io, handler, udp, host, record, serial, searchPeriodically)
    {
        udp.subscribe(&nodes);
        udp.setNetworkInfo(record);
        udp.setSocketState(UdpSocketStateStarted::instance(), false);
    }
    ~Table()
    {
        udp.setSocketState(UdpSocketStateStopped::instance(), false);
        for (PeerEnd& peer : peers)
            if (peer.fd >= 0)
                ::close(peer.fd);
    }

    // Runs what is ready until nothing is: a timer that keeps firing shows in what the peers
    // read.
    void run()
    {
        for (int round = 0; round < 256; ++round) {
            io.restart();
            if (io.poll() == 0)
                break;
        }
    }

    // A real connection from `source` to this process, accepted and handed to the table as
    // accepted from `origin` (0: from no address known).
    void accept(unsigned int source, unsigned int origin)
    {
        const int listener = listenerFd();
        if (peers.size() >= MAX_CONNECTIONS || listener < 0)
            return;
        sockaddr_in to{};
        socklen_t length = sizeof to;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&to), &length);
        const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(source);
        if (peer < 0 || ::bind(peer, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 || !connected(peer, to)) {
            if (peer >= 0)
                ::close(peer);
            return;
        }
        const int accepted = acceptFrom(listener, peer);
        if (accepted < 0) {
            ::close(peer);
            return;
        }
        // Both ends send at once, as the unit's server has its connections do: what the unit
        // writes is read in the step that wrote it.
        int one = 1;
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::fcntl(peer, F_SETFL, O_NONBLOCK);
        auto* socket = new TcpSocket(io);
        boost::system::error_code error;
        socket->getSocket().assign(boost::asio::ip::tcp::v4(), accepted, error);
        if (error) {
            ::close(accepted);
            ::close(peer);
            delete socket;
            return;
        }
        socket->setOrigin(origin);
        socket->setSocketState(TcpSocketStateWaitForConnect::instance(), false);
        nodes.socketAccepted(*socket);
        PeerEnd end;
        end.fd = peer;
        sockaddr_in bound{};
        socklen_t boundLength = sizeof bound;
        ::getsockname(peer, reinterpret_cast<sockaddr*>(&bound), &boundLength);
        end.address = ntohl(bound.sin_addr.s_addr);
        end.port = ntohs(bound.sin_port);
        peers.push_back(end);
        run();
    }

    // The listening peers take the connections the unit opened to them: each names itself
    // there and asks a question.
    void serveListeners()
    {
        for (int round = 0; round < 4; ++round) {
            bool taken = false;
            for (const int listener : listeningFds()) {
                for (;;) {
                    sockaddr_in remote{};
                    socklen_t length = sizeof remote;
                    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_NONBLOCK);
                    if (fd < 0)
                        break;
                    sockaddr_in local{};
                    socklen_t localLength = sizeof local;
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
                    const unsigned int address = ntohl(local.sin_addr.s_addr);
                    if (peers.size() >= 2 * MAX_CONNECTIONS) {
                        ::close(fd);
                        continue;
                    }
                    int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    PeerEnd end;
                    end.fd = fd;
                    end.address = address;
                    end.port = ntohs(remote.sin_port);
                    end.named = listeningNode(address);
                    end.fresh = true;
                    bytes hello = discoInfo(end.named, HOST_NODE, address, 10000, false);
                    const bytes question = encoded(GetNetworkInfo(ZynbusAddressImpl(end.named), ZynbusAddressImpl(HOST_NODE), BLOCK()));
                    hello.insert(hello.end(), question.begin(), question.end());
                    (void)::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
                    peers.push_back(end);
                    taken = true;
                }
            }
            if (!taken)
                break;
            run();
        }
    }

    // The connection the step names, among those still open; null when there is none.
    PeerEnd* connection(std::uint8_t index)
    {
        if (peers.empty())
            return nullptr;
        PeerEnd& peer = peers[index % peers.size()];
        return peer.fd >= 0 ? &peer : nullptr;
    }

    void send(PeerEnd* peer, const bytes& data, std::size_t messages)
    {
        if (!peer)
            return;
        peer->sent += messages;
        std::size_t at = 0;
        // A table that stopped reading takes no more: what it took is enough.
        for (int tries = 0; at < data.size() && tries < 4096; ++tries) {
            const ssize_t n = ::send(peer->fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                at += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                break;
            run();
            drain();
        }
        run();
    }

    // The peer's end goes: closed, or reset (its unread data dropped, a TCP reset sent).
    void end(PeerEnd* peer, bool reset)
    {
        if (!peer)
            return;
        if (reset) {
            const linger abort{1, 0};
            ::setsockopt(peer->fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(peer->fd);
        peer->fd = -1;
        run();
    }

    // Reads what the unit sent each peer and counts its DiscoInfos.
    void drain()
    {
        unsigned char buffer[65536];
        for (PeerEnd& peer : peers) {
            if (peer.fd < 0)
                continue;
            for (;;) {
                const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                peer.pending.insert(peer.pending.end(), buffer, buffer + n);
            }
            std::size_t at = 0;
            while (peer.pending.size() - at >= 6) {
                const std::size_t length = (static_cast<std::size_t>(peer.pending[at + 2]) << 24) |
                                           (static_cast<std::size_t>(peer.pending[at + 3]) << 16) |
                                           (static_cast<std::size_t>(peer.pending[at + 4]) << 8) | peer.pending[at + 5];
                fuzzcheck::check(length >= 6, "the unit sends whole messages");
                if (peer.pending.size() - at < length)
                    break;
                const bytes message(peer.pending.begin() + static_cast<std::ptrdiff_t>(at),
                                    peer.pending.begin() + static_cast<std::ptrdiff_t>(at + length));
                peer.discoInfos += MessageHeader(message).getMessageId() == MSG_DISCO_INFO;
                peer.networkInfos += MessageHeader(message).getMessageId() == MSG_GET_NETWORK_INFO;
                at += length;
            }
            peer.pending.erase(peer.pending.begin(), peer.pending.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    // A connection of a node's own still opening: when it was begun, where to, for which node
    // (kept apart from the node, which a step may delete).
    struct Opening {
        LibraryClock::time_point since;
        unsigned int address;
        unsigned short number;
        bool operator==(const Opening& other) const { return since == other.since; }
    };

    // The nodes whose connection of their own is still opening.
    std::map<const Node*, Opening> opening() const
    {
        std::map<const Node*, Opening> now;
        for (const Node* node : nodesOf())
            if (node->isOpening())
                now[node] = Opening{node->openingSince(), node->getPeerNetworkInfo().getIpAddress(), node->getNodeNumber()};
        return now;
    }

    // The node whose connection of its own a listening peer took, if it is open.
    const Node* nodeOnListener(const PeerEnd& peer) const
    {
        if (peer.fd < 0 || peer.named == 0)
            return nullptr;
        for (const Node* node : nodesOf()) {
            boost::system::error_code error;
            const auto local = node->getSocket()->getSocket().local_endpoint(error);
            const auto remote = node->getSocket()->getSocket().remote_endpoint(error);
            if (!error && node->getSocket()->isOpen() && local.port() == peer.port && remote.address().is_v4() &&
                remote.address().to_v4().to_uint() == peer.address)
                return node;
        }
        return nullptr;
    }

    // The node whose connection the peer's end is, if it is open.
    const Node* nodeOn(const PeerEnd& peer) const
    {
        if (peer.fd < 0 || peer.named != 0)
            return nullptr;
        for (const Node* node : nodesOf()) {
            boost::system::error_code error;
            const auto remote = node->getSocket()->getSocket().remote_endpoint(error);
            if (!error && node->getSocket()->isOpen() && remote.port() == peer.port &&
                remote.address().is_v4() && remote.address().to_v4().to_uint() == peer.address)
                return node;
        }
        return nullptr;
    }

    std::vector<const Node*> nodesOf() const
    {
        std::vector<unsigned short> numbers;
        std::vector<const Node*> found;
        nodes.getNodes(numbers);
        for (unsigned short number : numbers)
            if (const Node* node = nodes.getNode(ZynbusAddressImpl(number)))
                found.push_back(node);
        return found;
    }

    const bool searching;
    io_service io;
    QuietUdp udp;
    MessageHandler handler;
    ZynbusAddressImpl host;
    NetworkInfo record;
    BLOCK serial;
    Nodes nodes;
    std::vector<PeerEnd> peers;
};

// How many whole messages the bytes hold at most (a message takes 6 bytes at least).
std::size_t messagesIn(const bytes& data)
{
    return data.size() / 6 + 1;
}

// The nodes with a live session (identified, connected), as a step found them.
struct Live {
    unsigned short number;
    unsigned int address;
    unsigned short keepAlivePeriod;
};

std::map<const Node*, Live> liveNodes(const Table& table)
{
    std::map<const Node*, Live> live;
    for (const Node* node : table.nodesOf())
        if (node->isInitialized() && node->isConnected() && node->isNamed())
            live[node] = Live{node->getNodeNumber(), node->getPeerNetworkInfo().getIpAddress(), node->getKeepAlivePeriod()};
    return live;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceAddresses();
    // The listening peers listen before the first step: a connection the unit opens to one of
    // them is taken, never refused for want of a listener.
    (void)listeningFds();
    LibraryClock::useManualTime(true);
    Input input(data, size);
    {
        Table table(input.byte() & 1);
        std::size_t bulk = 0;
        // When each address was last answered, and the addresses the unit began a connection to.
        std::map<unsigned int, LibraryClock::time_point> answeredAt;
        std::map<unsigned int, bool> connectedTo;
        // Addresses where a node had a session: the node identified there may be the only one
        // connected to at that address.
        std::map<unsigned int, bool> identifiedAt;
        // When each connection to an announcer was begun.
        std::deque<LibraryClock::time_point> begunAt;
        while (!input.empty()) {
            const std::uint8_t step = input.byte();
            const std::uint8_t a = input.byte();
            const std::uint8_t b = input.byte();
            for (PeerEnd& peer : table.peers)
                peer.sent = peer.discoInfos = 0;
            std::vector<std::pair<std::size_t, unsigned short>> keepAlivesDue;
            const auto openingBefore = table.opening();
            const auto liveBefore = liveNodes(table);
            const std::uint64_t begunBefore = table.nodes.connectionsBegun();
            const std::uint64_t droppedBefore = table.nodes.droppedFromManyHosts();
            // A datagram of the step is a DiscoInfo.
            bool announcedAny = false;
            // The address a datagram of this step came from (0: none, or no datagram).
            unsigned int datagramFrom = 0;
            unsigned int advancedMs = 0;
            // A DiscoInfo by UDP: its bytes, whether it is an announcement addressed to the unit
            // naming a node not in the table.
            std::size_t datagramBytes = 0;
            bool announcesNewNode = false;
            bool toUnit = false;
            // A DiscoInfo query, which is answered as it is (not counted with the answers to
            // announcements).
            bool query = false;
            table.udp.answers.clear();
            const std::size_t openingCount = table.nodes.openingConnections();
            switch (step % 10) {
            case 0: // a connection from a peer's address, taken as from there or from none known
                table.accept(peerAddress(a), b & 0x80 ? 0 : peerAddress(a));
                break;
            case 1: { // bytes as they are on a connection
                const bytes raw = input.take(b);
                table.send(table.connection(a), raw, messagesIn(raw));
                break;
            }
            case 2: { // a DiscoInfo on a connection, naming a node and an address
                const std::uint8_t c = input.byte();
                table.send(table.connection(a),
                           discoInfo(static_cast<unsigned short>(1 + b % NODE_NUMBERS), c & 0x40 ? HOST_NODE : 0xFFFF,
                                     peerAddress(c >> 2), static_cast<unsigned short>(input.byte() * 250), c & 0x20),
                           1);
                break;
            }
            case 3: // the peer's end of a connection goes: closed, or reset
                table.end(table.connection(a), b & 1);
                break;
            case 4: { // a datagram as it is, from a sender
                const bytes datagram = input.take(b);
                datagramFrom = senderOf(a);
                datagramBytes = datagram.size();
                try {
                    const MessageHeader header(datagram);
                    query = header.getMessageId() == MSG_DISCO_INFO && !header.isInformationMessage();
                    announcedAny = header.getMessageId() == MSG_DISCO_INFO && !header.isErrorMessage() &&
                                   MessageHeader::getMessageLength(datagram) == datagram.size();
                } catch (const Exception&) {
                }
                table.udp.datagramReceived(datagram.data(), datagram.size(), datagramFrom);
                table.run();
                break;
            }
            case 5: { // a DiscoInfo by UDP from a sender, naming a node and an address
                const std::uint8_t c = input.byte();
                const unsigned short number = static_cast<unsigned short>(1 + b % NODE_NUMBERS);
                const bool toHost = c & 0x40;
                const bytes disco = discoInfo(number, toHost ? HOST_NODE : 0xFFFF, peerAddress(c >> 2),
                                              static_cast<unsigned short>(input.byte() * 250), c & 0x20);
                datagramFrom = senderOf(a);
                datagramBytes = disco.size();
                toUnit = toHost && (c & 0x20) && number != HOST_NODE;
                query = !(c & 0x20);
                announcesNewNode = toUnit && !table.nodes.getNode(ZynbusAddressImpl(number));
                table.udp.datagramReceived(disco.data(), disco.size(), datagramFrom);
                table.run();
                break;
            }
            case 6: // time passes: keep-alives, silence, connect limits, multi-part sweeps
                advancedMs = static_cast<unsigned int>(a) * 250 + b;
                // The peers whose keep-alives run, with their periods.
                for (std::size_t i = 0; i < table.peers.size(); ++i) {
                    const Node* node = table.nodeOn(table.peers[i]);
                    if (node && node->isInitialized() && node->isConnected() && node->keepAlivesStarted())
                        keepAlivesDue.emplace_back(i, node->getKeepAlivePeriod());
                }
                LibraryClock::advance(std::chrono::milliseconds(advancedMs));
                table.run();
                break;
            case 7: { // a peer sends all but the last part of a long message, in parts of 64 KiB
                const unsigned int payload = (static_cast<unsigned int>(input.byte()) + 1) * 1024;
                if (bulk + payload > MAX_BULK_BYTES)
                    break;
                bulk += payload;
                const std::vector<bytes> parts = partsOf(static_cast<unsigned short>(1 + b % NODE_NUMBERS), payload, 64 * 1024);
                bytes all;
                for (std::size_t p = 0; p + 1 < parts.size(); ++p)
                    all.insert(all.end(), parts[p].begin(), parts[p].end());
                table.send(table.connection(a), all, parts.size());
                break;
            }
            case 8: { // a whole short message from a node on a connection
                MessageHeader header(static_cast<unsigned short>(0x0100 + input.byte()),
                                     ZynbusAddressImpl(static_cast<unsigned short>(1 + b % NODE_NUMBERS)), ZynbusAddressImpl(HOST_NODE));
                header.setMessageLength(header.getHeaderLength());
                bytes message;
                header.encode(message);
                table.send(table.connection(a), message, 1);
                break;
            }
            case 9: // a Hello on a connection: a session
                table.send(table.connection(a),
                           encoded(Hello(ZynbusAddressImpl(static_cast<unsigned short>(1 + b % NODE_NUMBERS)), ZynbusAddressImpl(HOST_NODE),
                                         static_cast<unsigned short>(0x1000 + a), 0x012F)),
                           1);
                break;
            }
            table.run();
            table.serveListeners();
            table.drain();
            for (const auto& live : liveNodes(table))
                if (live.first->isNamed())
                    identifiedAt[live.second.address] = true;
            // A peer that identified itself and dropped its connection in the same step leaves
            // its address known: the unit says which, for the addresses that had a connection.
            for (PeerEnd& peer : table.peers)
                if (table.nodes.isIdentifiedAt(peer.address))
                    identifiedAt[peer.address] = true;
            for (const auto& to : connectedTo)
                if (table.nodes.isIdentifiedAt(to.first))
                    identifiedAt[to.first] = true;

            fuzzcheck::check(table.nodes.getNodeCount() <= bounds::NODES, "the node table stays within its bound");
            fuzzcheck::check(table.nodes.openingConnections() <= bounds::OPENING_CONNECTIONS,
                             "opening connections stay within their bound");
            fuzzcheck::check(MultiPartMessageSequence::getHeldBytesOfAll() <= MultiPartMessageSequence::MAX_HELD_BYTES,
                             "multi-part memory stays within its bound");
            // Keep-alives: one per period at most (the floor is 250 ms), one due at once after
            // a change of period, and an answer to each message the peer sent.
            // (What a node kept for its peer while it had no connection goes at once on the
            // connection the unit opens again, to a listening peer: counted from the next step.)
            for (PeerEnd& peer : table.peers) {
                fuzzcheck::check(peer.fresh || peer.discoInfos <= advancedMs / Node::MIN_KEEP_ALIVE_PERIOD + 2 + 2 * peer.sent,
                                 "no more keep-alives than the periods allow");
                peer.fresh = false;
            }
            // A peer whose keep-alives still run after a period has passed got one: the next
            // is never further off than one period.
            for (const auto& due : keepAlivesDue) {
                const Node* node = table.nodeOn(table.peers[due.first]);
                if (node && node->keepAlivesStarted() && node->getKeepAlivePeriod() == due.second && advancedMs >= due.second)
                    fuzzcheck::check(table.peers[due.first].discoInfos >= 1, "a keep-alive goes every period");
            }
            // Connections: only a datagram from an address opens one, to that address (or, for
            // a place whose time was over, to an address announced before).
            // A connection the unit opened to a peer that named itself there is that node's
            // session, whatever node an announcement named, and its question is answered.
            // The peer's DiscoInfo has reached the unit by now: a connection still open is named.
            for (const PeerEnd& peer : table.peers) {
                const Node* node = table.nodeOnListener(peer);
                if (!node)
                    continue;
                fuzzcheck::check(node->isNamed() && node->getNodeNumber() == peer.named,
                                 "the unit's connection is the node its peer named");
                fuzzcheck::check(peer.networkInfos >= 1, "a peer named on the unit's connection is answered there");
            }
            // Nothing goes to, or connects to, an address that reaches more than one host, and
            // a DiscoInfo from one is dropped and counted.
            fuzzcheck::check(table.udp.toManyHosts == 0, "no datagram to an address that reaches more than one host");
            for (const auto& now : table.opening())
                fuzzcheck::check(!isManyHostAddress(now.second.address),
                                 "no connection to an address that reaches more than one host");
            if (isManyHostAddress(datagramFrom)) {
                fuzzcheck::check(table.nodes.connectionsBegun() == begunBefore, "no connection begun for a whole subnet");
                if (step % 10 == 5 || announcedAny)
                    fuzzcheck::check(table.nodes.droppedFromManyHosts() > droppedBefore, "a DiscoInfo from many hosts is counted");
            }
            const auto openingAfter = table.opening();
            for (const auto& now : openingAfter) {
                const auto before = openingBefore.find(now.first);
                if (before != openingBefore.end() && before->second == now.second)
                    continue;
                fuzzcheck::check(datagramFrom != 0 && (step % 10 == 4 || step % 10 == 5),
                                 "no connection the step did not allow");
            }
            if (step % 10 == 4 || step % 10 == 5) {
                // No connection still opening gives way to an announcement: one to a silent
                // address ends only at its time.
                // (A node whose peer named itself on another connection meanwhile, a listening
                // one, has its session there: its opening connection is not needed.)
                for (const auto& before : openingBefore) {
                    const auto after = openingAfter.find(before.first);
                    const unsigned int index = before.second.address - PEER_BASE;
                    const Node* named = table.nodes.getNode(ZynbusAddressImpl(before.second.number));
                    const bool sessionElsewhere = named && named->isConnected() && named->isNamed();
                    fuzzcheck::check(!(index < SILENT_ADDRESSES && silent[index]) || sessionElsewhere ||
                                         (after != openingAfter.end() && after->second == before.second),
                                     "no connection opening gives way");
                }
                // Answers: where the datagram came from, no longer than it, once a second at most.
                const LibraryClock::time_point now = LibraryClock::now();
                if (query)
                    table.udp.answers.clear();
                for (const auto& answer : table.udp.answers) {
                    fuzzcheck::check(answer.first == datagramFrom && answer.second <= datagramBytes,
                                     "an answer goes where the datagram came from, no longer than it");
                    const auto last = answeredAt.find(answer.first);
                    fuzzcheck::check(last == answeredAt.end() || now - last->second >= std::chrono::seconds(1),
                                     "one answer a second to an address");
                    answeredAt[answer.first] = now;
                }
                fuzzcheck::check(table.udp.answers.size() <= 1, "one answer to a datagram");
                bool peerThere = false;
                for (const auto& live : liveBefore)
                    peerThere |= live.second.address == datagramFrom;
                for (const Node* node : table.nodesOf())
                    peerThere |= node->isConnected() && node->getPeerNetworkInfo().getIpAddress() == datagramFrom;
                if (toUnit && datagramFrom != 0 && !isManyHostAddress(datagramFrom) && !peerThere && answeredAt.count(datagramFrom) == 0)
                    fuzzcheck::check(false, "an announcement from an address never answered is answered");
                // The unit connects to a new announcer whenever it can without making way (fewer
                // opening than their bound, and the burst across the unit not spent).
                while (!begunAt.empty() && now - begunAt.front() >= std::chrono::seconds(1))
                    begunAt.pop_front();
                if (announcesNewNode && datagramFrom != 0 && !isManyHostAddress(datagramFrom) && !connectedTo.count(datagramFrom) &&
                    !identifiedAt.count(datagramFrom) &&
                    openingCount < bounds::OPENING_CONNECTIONS && table.nodes.getNodeCount() < bounds::NODES &&
                    begunAt.size() < bounds::OPENING_BEGUN_AT_ONCE)
                    fuzzcheck::check(table.nodes.connectionsBegun() > begunBefore, "a new announcer is connected to");
                for (std::uint64_t n = begunBefore; n < table.nodes.connectionsBegun(); ++n)
                    begunAt.push_back(now);
                // Only the datagram's sender is connected to (its connection may have been
                // refused at once).
                if (table.nodes.connectionsBegun() > begunBefore)
                    connectedTo[datagramFrom] = true;
                // No datagram ends a live session or moves its node, but a Goodbye from where
                // the node is known; a DiscoInfo counts for it only from there.
                const auto liveAfter = liveNodes(table);
                for (const auto& live : liveBefore) {
                    if (live.second.address == datagramFrom && datagramFrom != 0)
                        continue;
                    // Taken back: the datagram came from where the node was known before, and
                    // the listening peer there named itself as the node on the unit's connection.
                    bool takenBack = false;
                    for (const PeerEnd& peer : table.peers) {
                        const Node* there = peer.address == datagramFrom && peer.named == live.second.number ? table.nodeOnListener(peer) : nullptr;
                        takenBack |= there && there->isNamed() && there->getNodeNumber() == peer.named;
                    }
                    if (takenBack)
                        continue;
                    const auto after = liveAfter.find(live.first);
                    fuzzcheck::check(after != liveAfter.end() && after->second.number == live.second.number &&
                                         after->second.address == live.second.address,
                                     "a datagram from elsewhere ends no session");
                    if (after != liveAfter.end() && step % 10 == 5)
                        fuzzcheck::check(after->second.keepAlivePeriod == live.second.keepAlivePeriod,
                                         "a DiscoInfo from elsewhere changes no keep-alive period");
                }
            }
        }
        table.nodes.clear();
        table.run();
    }
    LibraryClock::useManualTime(false);
    return 0;
}
