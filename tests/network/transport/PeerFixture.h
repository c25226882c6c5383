// A running library on 10.9.0.1 (node 7) and control-network peers that connect to it
// from their own addresses of the test subnet, with a recorder on every sink.
#pragma once

#include "network/transport/ZynbusLibrary.h"
#include "tests/network/transport/NetTest.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace peertest {

using namespace zynbuslibrary;
using boost::asio::ip::tcp;
using nettest::encodedOf;

inline const unsigned char MAC[6] = {0, 1, 2, 3, 4, 5};
constexpr unsigned short UNIT = 7;

// Everything the sinks hear, from whatever thread.
class Recorder : public ProviderEventSink, public ConsumerEventSink, public EventLogEventSink {
public:
    void dataActive() override { add("data"); }
    void nodeDisconnected(const ZynbusAddress& a) override { add("disconnected " + std::to_string(a.getNode())); }
    void nodeConnected(const ZynbusAddress& a) override { add("connected " + std::to_string(a.getNode())); }
    void removingNode(const ZynbusAddress& a) override { add("removing " + std::to_string(a.getNode())); }
    void addressUsedReceived(unsigned short node) override { add("address used " + std::to_string(node)); }
    void virtualDevicesRequested(const ZynbusAddress& a) const override
    {
        const_cast<Recorder*>(this)->add("vd list from " + std::to_string(a.getNode()));
    }
    void eventLogRequested(const ZynbusAddress& a) override { add("event log from " + std::to_string(a.getNode())); }

    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _log.push_back(entry);
    }
    std::vector<std::string> log()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _log;
    }
    int count(const std::string& entry)
    {
        int n = 0;
        for (const auto& e : log())
            n += e == entry;
        return n;
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _log;
};

// The next whole message on a connection the test holds.
inline bytes readMessage(tcp::socket& socket)
{
    bytes head(6);
    boost::asio::read(socket, boost::asio::buffer(head));
    bytes message = head;
    message.resize(MessageHeader::getMessageLength(head));
    boost::asio::read(socket, boost::asio::buffer(message.data() + 6, message.size() - 6));
    return message;
}

// A control-network peer on its own address of the test subnet.
class Peer {
public:
    Peer(boost::asio::io_context& io, unsigned short node, const std::string& address)
        : node(node), address(address), socket(io)
    {
        socket.open(tcp::v4());
        socket.bind(tcp::endpoint(boost::asio::ip::make_address(address), 0));
        socket.connect(tcp::endpoint(boost::asio::ip::make_address(nettest::HOST_IP), 3804));
    }

    unsigned int ip() const { return boost::asio::ip::make_address_v4(address).to_uint(); }

    void send(const ZynbusMessage& message) { boost::asio::write(socket, boost::asio::buffer(encodedOf(message))); }

    // Introduces itself over the connection and opens a session.
    void handshake(unsigned short session)
    {
        DiscoInfo disco(ZynbusAddressImpl(node), ZynbusAddressImpl(UNIT), BLOCK(), NetworkInfo(false, MAC, ip(), nettest::MASK, 0),
                        10000);
        send(disco);
        send(Hello(ZynbusAddressImpl(node), ZynbusAddressImpl(UNIT), session, 0x012F));
    }

    // The next whole message on the connection.
    bytes receive() { return readMessage(socket); }

    unsigned short node;
    std::string address;
    tcp::socket socket;
};

class PeerTest : public ::testing::Test {
protected:
    PeerTest()
    {
        GetZynbusLibrary(&library, false);
        impl = static_cast<ZynbusLibraryImpl*>(library);
        impl->getMessageHandler().subscribe(static_cast<ProviderEventSink*>(&recorder));
        impl->getMessageHandler().subscribe(static_cast<ConsumerEventSink*>(&recorder));
        impl->getMessageHandler().subscribe(static_cast<EventLogEventSink*>(&recorder));
    }
    ~PeerTest() override
    {
        library->stop();
        impl->getMessageHandler().unsubscribe(static_cast<ProviderEventSink*>(&recorder));
        impl->getMessageHandler().unsubscribe(static_cast<ConsumerEventSink*>(&recorder));
        impl->getMessageHandler().unsubscribe(static_cast<EventLogEventSink*>(&recorder));
        library->release();
    }

    void start() { library->start(UNIT, false, MAC, nettest::HOST_IP, "255.255.255.0", "", "1 2 3"); }

    template <class F>
    auto onNetworkThread(F f) -> decltype(f())
    {
        return nettest::onThreadOf(library->getIoService(), f);
    }

    // The peer opens its session: its Hello and DiscoInfo are answered and the library
    // reports it connected.
    bool openSession(Peer& peer)
    {
        peer.handshake(0x1234);
        peer.receive(); // Hello
        peer.receive(); // DiscoInfo
        return nettest::eventually(
            [&] { return recorder.count("connected " + std::to_string(peer.node)) == 1; });
    }

    std::size_t nodeCount()
    {
        return onNetworkThread([&] { return impl->getNodes().getNodeCount() + impl->getNodes().getAcceptedCount(); });
    }

    ZynbusLibrary* library = nullptr;
    ZynbusLibraryImpl* impl = nullptr;
    Recorder recorder;
    boost::asio::io_context io;
};

} // namespace peertest
