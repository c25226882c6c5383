// Helpers of the transport tests. Every test binary runs each case in a network namespace
// of its own, with 10.9.0.1/24 on the loopback (tests/support/netns-run).
#pragma once

#include "network/messages/DiscoveryMessages.h"
#include "network/transport/LibraryClock.h"
#include "network/transport/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <boost/asio/post.hpp>

#include <functional>
#include <future>
#include <thread>
#include <string>
#include <vector>

namespace nettest {

using zynbuslibrary::bytes;

constexpr const char* HOST_IP = "10.9.0.1";
constexpr unsigned int HOST = 0x0A090001;
constexpr unsigned int MASK = 0xFFFFFF00;

// Runs the I/O service on this thread until the condition holds (at most 10 s).
inline bool runUntil(zynbuslibrary::io_service& io, const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        io.restart();
        io.run_one_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits for a condition another thread makes true (at most 10 s).
inline bool eventually(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A UDP socket bound to one exact address and port 3804: it sees only what is sent to
// that address.
class Listener {
public:
    explicit Listener(const char* address)
    {
        _fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(3804);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        _bound = ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Listener() { ::close(_fd); }
    bool bound() const { return _bound; }

    // Everything that has arrived; waits up to `ms` for the first datagram.
    std::vector<bytes> take(int ms = 0)
    {
        std::vector<bytes> got;
        pollfd p{_fd, POLLIN, 0};
        while (::poll(&p, 1, got.empty() ? ms : 0) > 0) {
            bytes d(70000);
            ssize_t n = ::recv(_fd, d.data(), d.size(), 0);
            if (n < 0)
                break;
            d.resize(static_cast<std::size_t>(n));
            got.push_back(d);
        }
        return got;
    }

    // Sends a datagram to an address, port 3804.
    void sendTo(const bytes& data, const char* address)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(3804);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        ::sendto(_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

private:
    int _fd;
    bool _bound;
};

// Records every socket event.
class RecordingSink : public zynbuslibrary::SocketEventSink {
public:
    void messageReceived(const bytes& message, zynbuslibrary::Socket* s) override
    {
        messages.push_back(message);
        from = s;
    }
    void socketConnected(zynbuslibrary::Socket*) override { ++connected; }
    void socketRejected(zynbuslibrary::Socket*) override { ++rejected; }
    void socketClosed(zynbuslibrary::Socket*) override { ++closed; }

    std::vector<bytes> messages;
    zynbuslibrary::Socket* from = nullptr;
    int connected = 0;
    int rejected = 0;
    int closed = 0;
};

// An encoded Hello from node `from` to node `to`; `pad` payload bytes make it longer.
inline bytes hello(unsigned short from, unsigned short to, std::size_t pad = 0)
{
    zynbuslibrary::Hello m(zynbuslibrary::ZynbusAddressImpl(from), zynbuslibrary::ZynbusAddressImpl(to), 7, 1);
    bytes out;
    m.encode(out);
    if (pad) {
        out.resize(out.size() + pad, 0x5A);
        const unsigned int length = static_cast<unsigned int>(out.size());
        out[2] = static_cast<unsigned char>(length >> 24);
        out[3] = static_cast<unsigned char>(length >> 16);
        out[4] = static_cast<unsigned char>(length >> 8);
        out[5] = static_cast<unsigned char>(length);
    }
    return out;
}

// Manual library time for the length of a test.
class ManualTime {
public:
    ManualTime() { zynbuslibrary::LibraryClock::useManualTime(true); }
    ~ManualTime() { zynbuslibrary::LibraryClock::useManualTime(false); }
    void advance(int ms) { zynbuslibrary::LibraryClock::advance(std::chrono::milliseconds(ms)); }
};

} // namespace nettest

namespace nettest {

// Runs a step on the thread of an I/O service and waits for its result.
template <class F>
auto onThreadOf(zynbuslibrary::io_service& io, F f) -> decltype(f())
{
    std::packaged_task<decltype(f())()> task(f);
    auto result = task.get_future();
    boost::asio::post(io, [&task] { task(); });
    return result.get();
}

inline bytes encodedOf(const zynbuslibrary::ZynbusMessage& message)
{
    bytes out;
    message.encode(out);
    return out;
}

} // namespace nettest
