#include "tests/framework/console/Peer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace consoletest {

namespace {

// A peer that waits longer than this for the server has found a fault.
constexpr int timeoutSeconds = 10;

void setTimeout(int fd)
{
    timeval tv {};
    tv.tv_sec = timeoutSeconds;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

}

TcpPeer::TcpPeer(unsigned short port, const std::string& host, const std::string& from)
{
    if (!from.empty()) {
        socket.open(boost::asio::ip::tcp::v4());
        socket.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(from), 0));
    }
    socket.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(host), port));
    setTimeout(socket.native_handle());
}

void TcpPeer::send(const std::string& bytes) { boost::asio::write(socket, boost::asio::buffer(bytes)); }

bool TcpPeer::receive()
{
    char buffer[65536];
    boost::system::error_code error;
    const size_t got = socket.read_some(boost::asio::buffer(buffer), error);
    if (error || got == 0)
        return false;
    pending.append(buffer, got);
    return true;
}

std::string TcpPeer::read(size_t count)
{
    while (pending.size() < count && receive()) {
    }
    const std::string out = pending.substr(0, count);
    pending.erase(0, out.size());
    return out;
}

std::string TcpPeer::readUntil(const std::string& marker)
{
    for (;;) {
        const size_t at = pending.find(marker);
        if (at != std::string::npos) {
            const std::string out = pending.substr(0, at + marker.size());
            pending.erase(0, out.size());
            return out;
        }
        if (!receive()) {
            const std::string out = pending;
            pending.clear();
            return out;
        }
    }
}

std::string TcpPeer::readToClose()
{
    while (receive()) {
    }
    std::string out;
    out.swap(pending);
    return out;
}

void TcpPeer::shutdownSend()
{
    boost::system::error_code ignored;
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

bool TcpPeer::closed()
{
    if (!pending.empty())
        return false;
    char byte;
    boost::system::error_code error;
    const size_t got = socket.read_some(boost::asio::buffer(&byte, 1), error);
    if (got)
        pending.append(1, byte);
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
}

bool TcpPeer::hasBytes()
{
    boost::system::error_code error;
    return !pending.empty() || socket.available(error) > 0;
}

void TcpPeer::sendFrame(const std::string& text)
{
    std::string frame(1, static_cast<char>(0x81));
    const unsigned char mask[4] = { 0x12, 0x34, 0x56, 0x78 };
    if (text.size() < 126) {
        frame += static_cast<char>(0x80 | text.size());
    } else if (text.size() <= 0xFFFF) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(text.size() >> 8);
        frame += static_cast<char>(text.size() & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i)
            frame += static_cast<char>((static_cast<uint64_t>(text.size()) >> (8 * i)) & 0xFF);
    }
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < text.size(); ++i)
        frame += static_cast<char>(text[i] ^ mask[i % 4]);
    send(frame);
}

std::string TcpPeer::readFrame(std::string* head)
{
    std::string bytes = read(2);
    if (bytes.size() < 2)
        return "<closed>";
    uint64_t length = static_cast<unsigned char>(bytes[1]) & 0x7F;
    if (length >= 126) {
        const std::string extended = read(length == 126 ? 2 : 8);
        bytes += extended;
        length = 0;
        for (char c : extended)
            length = (length << 8) | static_cast<unsigned char>(c);
    }
    if (head)
        *head = bytes;
    return read(static_cast<size_t>(length));
}

std::string TcpPeer::handshake(const std::string& extraHeaders)
{
    send("GET /console HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
         + extraHeaders + "\r\n");
    return readUntil("\r\n\r\n");
}

void TcpPeer::close()
{
    boost::system::error_code ignored;
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

namespace {

// The receive queue of the IPv4 connection from `remote` to `local` in /proc/net/tcp (both
// as the kernel writes them: the address's bytes in memory order, the port in host order);
// -1 when it is not listed.
long receiveQueue(const sockaddr_in& local, const sockaddr_in& remote)
{
    char key[64];
    std::snprintf(key, sizeof key, "%08X:%04X %08X:%04X", local.sin_addr.s_addr, ntohs(local.sin_port),
                  remote.sin_addr.s_addr, ntohs(remote.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        const size_t at = line.find(key);
        if (at == std::string::npos)
            continue;
        // "st tx_queue:rx_queue" follow the two addresses.
        const size_t queues = line.find(':', at + std::strlen(key) + 4);
        return queues == std::string::npos ? -1 : std::strtol(line.c_str() + queues + 1, nullptr, 16);
    }
    return -1;
}

}

bool TcpPeer::readByServer()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    sockaddr_in mine {};
    sockaddr_in theirs {};
    socklen_t length = sizeof mine;
    if (::getsockname(socket.native_handle(), reinterpret_cast<sockaddr*>(&mine), &length) != 0)
        return false;
    length = sizeof theirs;
    if (::getpeername(socket.native_handle(), reinterpret_cast<sockaddr*>(&theirs), &length) != 0)
        return false;
    for (;;) {
        int unacknowledged = 0;
        if (::ioctl(socket.native_handle(), SIOCOUTQ, &unacknowledged) != 0)
            return false;
        if (unacknowledged == 0 && receiveQueue(theirs, mine) == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TcpPeer::reset()
{
    boost::system::error_code ignored;
    socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
}

UdpPeer::UdpPeer(const std::string& from)
{
    socket.open(boost::asio::ip::udp::v4());
    socket.bind(boost::asio::ip::udp::endpoint(
        from.empty() ? boost::asio::ip::address(boost::asio::ip::address_v4::loopback())
                     : boost::asio::ip::make_address(from),
        0));
    setTimeout(socket.native_handle());
}

void UdpPeer::waitAtMost(std::chrono::milliseconds wait)
{
    timeval tv {};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(wait.count() % 1000 * 1000);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

void UdpPeer::send(unsigned short port, const std::string& datagram, const std::string& host)
{
    socket.send_to(boost::asio::buffer(datagram),
                   boost::asio::ip::udp::endpoint(boost::asio::ip::make_address(host), port));
}

std::string UdpPeer::receive()
{
    // Straight from the socket: the receive time-out holds there, where asio's blocking
    // receive would wait on after it without end.
    char buffer[65536];
    const ssize_t got = ::recv(socket.native_handle(), buffer, sizeof buffer, 0);
    if (got < 0)
        return "<timeout>";
    return std::string(buffer, static_cast<size_t>(got));
}

std::string UdpPeer::exchange(unsigned short port, const std::string& datagram, const std::string& host)
{
    send(port, datagram, host);
    return receive();
}

}
