// Listens on TCP port 3804 of the unit's own address and hands every accepted connection
// to its receiver, which owns it from then on.
#pragma once

#include "network/transport/TcpSocket.h"

namespace zynbuslibrary {

class TcpServerEventSink {
public:
    // A connection in WaitForConnect, without a sink; the receiver owns it.
    virtual void socketAccepted(TcpSocket& socket) = 0;

protected:
    ~TcpServerEventSink() = default;
};

class TcpServer {
public:
    explicit TcpServer(io_service& ioService);
    virtual ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on the numeric address, port 3804, and starts accepting; fails with the
    // library exception.
    virtual void start(TcpServerEventSink* sink, const STRING& local);
    virtual void stop(TcpServerEventSink* sink);
    virtual void accept(TcpSocket& socket);
    virtual void onAccept(TcpSocket* socket, const boost::system::error_code& error);

    bool isOpen() const { return _acceptor.is_open(); }
    bool isAccepting() const { return _pending != nullptr; }

private:
    void setServerSocket();

    io_service& _ioService;
    boost::asio::ip::tcp::acceptor _acceptor;
    TcpServerEventSink* _sink = nullptr;
    // The connection the pending accept fills; null when none is pending.
    TcpSocket* _pending = nullptr;
    // Re-arms accepting a moment after a failed accept (out of descriptors and the like).
    LibrarySteadyTimer _retry;
    // Tells an accept completion whether the server still exists.
    std::shared_ptr<bool> _alive;
};

} // namespace zynbuslibrary
