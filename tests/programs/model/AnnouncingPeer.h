// Peers of a running `model` that announce themselves to it by UDP and behave as the protocol
// has them: each takes the unit's connection on its own port 3804, and one that is not
// connected connects in when the unit's DiscoInfo addressed to it arrives. Beside them, a
// forger that sends datagrams from any loopback address.
#pragma once

#include "tests/programs/model/HostilePeers.h"

#include <netinet/in.h>

#include <cstring>

namespace announcing {

// The unit's node number and the length of its serial number, from its answer to a query sent
// from `ip` (a loopback address of the test's own); 0 when none came.
struct Unit {
    unsigned short node = 0;
    std::size_t serialBytes = 0;
    // Its own address and subnet mask, as its record says.
    unsigned int address = 0;
    unsigned int mask = 0;
};

inline Unit unitFrom(boost::asio::io_context& io, const std::string& ip)
{
    auto socket = udpAt(io, ip);
    socket->send_to(boost::asio::buffer(discoInfo(40, 0xFFFF, ip, false)), udp::endpoint(UNIT_ADDRESS, 3804));
    const bytes reply = datagramOn(*socket, std::chrono::seconds(20));
    if (reply.empty())
        return Unit{};
    const DiscoInfo disco(reply);
    return Unit{disco.getNodeAddress(), disco.getSerialNumber().getData().size(), disco.getNetworkInfo().getIpAddress(),
                disco.getNetworkInfo().getSubnetMask()};
}

// A peer's DiscoInfo, with a serial number as long as the unit's (a peer of its kind).
inline bytes announcementOf(unsigned short node, const Unit& unit, unsigned int from, bool information = true)
{
    DiscoInfo disco(ZynbusAddressImpl(node), ZynbusAddressImpl(unit.node),
                    BLOCK(std::vector<unsigned char>(unit.serialBytes, static_cast<unsigned char>(node))),
                    NetworkInfo(false, MAC, from, 0xFF000000, 0), 10000);
    disco.setInformationFlag(information);
    return encodedOf(disco);
}

class AnnouncingPeer {
public:
    // `connectsIn`: the peer connects in when answered, as the protocol has it; else it only
    // waits for the unit's connection.
    AnnouncingPeer(boost::asio::io_context& io, const std::string& ip, unsigned short node, const Unit& unit,
                   bool connectsIn = true)
        : io(io), ip(ip), node(node), unit(unit), connectsIn(connectsIn), udpSocket(udpAt(io, ip)),
          listener(listenerAt(io, ip, 16))
    {
    }

    void announce()
    {
        if (announcements++ == 0)
            first = std::chrono::steady_clock::now();
        udpSocket->send_to(boost::asio::buffer(announcementOf(node, unit, address())), udp::endpoint(UNIT_ADDRESS, 3804));
    }

    // Waits until it is connected (the unit's connection taken, or its own served: the unit
    // answers a question on it), whichever comes first, at most `limit`; takes the unit's
    // DiscoInfos meanwhile.
    bool awaitConnected(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!connected && std::chrono::steady_clock::now() < deadline) {
            pollfd p[3] = {{udpSocket->native_handle(), POLLIN, 0},
                           {listener->native_handle(), POLLIN, 0},
                           {session ? session->native_handle() : -1, POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (::poll(p, 3, static_cast<int>(std::max<long long>(1, left.count()))) <= 0)
                continue;
            if (p[1].revents & POLLIN) {
                auto taken = std::make_unique<tcp::socket>(io);
                listener->accept(*taken);
                if (session) {
                    others.push_back(std::move(taken));
                    continue;
                }
                // The unit's connection: it says who it is there and asks a question, as on its
                // own.
                session = std::move(taken);
                unitsConnection = true;
                introduce();
                continue;
            }
            if (p[2].revents & (POLLIN | POLLHUP | POLLERR))
                readSession();
            if (p[0].revents & POLLIN)
                takeDatagram();
        }
        return connected;
    }

    unsigned int address() const { return boost::asio::ip::make_address_v4(ip).to_uint(); }

    boost::asio::io_context& io;
    const std::string ip;
    const unsigned short node;
    const Unit unit;
    const bool connectsIn;
    std::unique_ptr<udp::socket> udpSocket;
    std::unique_ptr<tcp::acceptor> listener;
    std::unique_ptr<tcp::socket> session;
    int announcements = 0;
    // The unit's DiscoInfos addressed to it, when each came.
    std::vector<std::chrono::steady_clock::time_point> answers;
    bool connected = false;
    std::string how;
    std::chrono::steady_clock::time_point first;
    std::chrono::milliseconds after{0};

private:
    void connectedBy(const std::string& way)
    {
        connected = true;
        how = way;
        after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first);
    }

    void takeDatagram()
    {
        bytes datagram(2048);
        const ssize_t got = ::recv(udpSocket->native_handle(), datagram.data(), datagram.size(), 0);
        if (got < 6)
            return;
        datagram.resize(static_cast<std::size_t>(got));
        try {
            const MessageHeader header(datagram);
            if (header.getMessageId() != MSG_DISCO_INFO || !header.isInformationMessage() ||
                header.getDestinationAddress().getNode() != node)
                return;
        } catch (const Exception&) {
            return;
        }
        answers.push_back(std::chrono::steady_clock::now());
        if (!connectsIn || session)
            return;
        // Not connected: it connects in, says who it is and asks a question.
        session = std::make_unique<tcp::socket>(io, tcp::v4());
        session->bind(tcp::endpoint(boost::asio::ip::make_address(ip), 0));
        boost::system::error_code error;
        session->connect(tcp::endpoint(UNIT_ADDRESS, 3804), error);
        if (error) {
            session.reset();
            return;
        }
        unitsConnection = false;
        introduce();
    }

    // Its DiscoInfo and a question on its session; the answer serves it.
    void introduce()
    {
        boost::system::error_code error;
        boost::asio::write(*session, boost::asio::buffer(announcementOf(node, unit, address(), false)), error);
        if (!error)
            boost::asio::write(*session,
                               boost::asio::buffer(encodedOf(GetNetworkInfo(ZynbusAddressImpl(node), ZynbusAddressImpl(unit.node), BLOCK()))),
                               error);
    }

    // What came on its own connection: the answer to its question serves it.
    void readSession()
    {
        unsigned char buffer[65536];
        const ssize_t n = ::recv(session->native_handle(), buffer, sizeof buffer, 0);
        if (n <= 0) {
            session.reset();
            pending.clear();
            return;
        }
        pending.insert(pending.end(), buffer, buffer + n);
        while (pending.size() >= 6) {
            const std::size_t length = MessageHeader::getMessageLength(pending);
            if (length < 6 || pending.size() < length)
                return;
            const bool served = MessageHeader(pending).getMessageId() == MSG_GET_NETWORK_INFO;
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
            if (served) {
                connectedBy(unitsConnection ? "the unit's connection" : "its own connection");
                return;
            }
        }
    }

    bytes pending;
    // Its session is on a connection the unit opened; the unit's further connections.
    bool unitsConnection = false;
    std::vector<std::unique_ptr<tcp::socket>> others;
};

// Sends datagrams to the unit's port 3804 from any loopback address: the source of each is
// chosen as it is sent.
class Forger {
public:
    // `anySource`: it may send from addresses that are not the host's own (a subnet's network
    // or broadcast address), as a host elsewhere on the link could.
    explicit Forger(bool anySource = false) : fd(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        if (anySource) {
            const int one = 1;
            transparent = ::setsockopt(fd, SOL_IP, IP_TRANSPARENT, &one, sizeof one) == 0;
        }
        to.sin_family = AF_INET;
        to.sin_port = htons(3804);
        to.sin_addr.s_addr = htonl(UNIT_ADDRESS.to_v4().to_uint());
    }
    ~Forger()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Forger(const Forger&) = delete;
    Forger& operator=(const Forger&) = delete;

    bool send(unsigned int from, const bytes& datagram)
    {
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec vector{const_cast<unsigned char*>(datagram.data()), datagram.size()};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo source{};
        source.ipi_spec_dst.s_addr = htonl(from);
        std::memcpy(CMSG_DATA(c), &source, sizeof source);
        return ::sendmsg(fd, &message, 0) > 0;
    }

    const int fd;
    bool transparent = false;

private:
    sockaddr_in to{};
};

// Sends `perSecond` datagrams a second, each made by `make(n)` for the nth, from the address
// `from(n)`, on a thread of its own until stopped; every datagram due is sent, however late
// the thread ran.
class Flood {
public:
    Flood(int perSecond, std::function<unsigned int(unsigned int)> from, std::function<bytes(unsigned int)> make)
        : _thread([this, perSecond, from, make] {
              const auto start = std::chrono::steady_clock::now();
              unsigned int n = 0;
              while (_running) {
                  const auto due = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
                  while (n < static_cast<unsigned int>(due.count() * perSecond / 1000000))
                      sent += _forger.send(from(n), make(n)), ++n;
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~Flood() { stop(); }
    void stop()
    {
        _running = false;
        if (_thread.joinable())
            _thread.join();
    }
    std::atomic<unsigned int> sent{0};

private:
    Forger _forger;
    std::atomic<bool> _running{true};
    std::thread _thread;
};

} // namespace announcing
