#pragma once
// The baseline of the network benches: a bare TCP connection on the loopback whose far end
// sends every message back as it came, without framing or queues. With `unitPriority` the
// far end runs as a unit's thread does where the host grants it: at model's round-robin 11
// on the unit's one processor.
#include "platform/interrupt/ThreadControl.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <future>
#include <thread>
#include <vector>

namespace benchsupport {

class LoopbackEcho {
public:
    // Messages of `size` bytes.
    explicit LoopbackEcho(std::size_t size, bool unitPriority = false)
        : buffer(size)
        , reply(size)
    {
        using boost::asio::ip::tcp;
        tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        client.connect(acceptor.local_endpoint());
        acceptor.accept(server);
        client.set_option(tcp::no_delay(true));
        server.set_option(tcp::no_delay(true));
        std::promise<bool> raised;
        peer = std::thread([this, unitPriority, &raised] {
            raised.set_value(unitPriority && platform::setRoundRobinPriority(11));
            boost::system::error_code e;
            while (boost::asio::read(server, boost::asio::buffer(buffer), e) == buffer.size())
                boost::asio::write(server, boost::asio::buffer(buffer), e);
        });
        granted = raised.get_future().get();
    }
    ~LoopbackEcho()
    {
        client.close();
        peer.join();
    }

    // Sends the message and reads it back.
    void roundTrip(const std::vector<unsigned char>& message)
    {
        boost::asio::write(client, boost::asio::buffer(message));
        boost::asio::read(client, boost::asio::buffer(reply));
    }

    // Whether the far end runs at the unit's priority.
    bool granted = false;

private:
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket client { io }, server { io };
    std::vector<unsigned char> buffer, reply;
    std::thread peer;
};

} // namespace benchsupport
