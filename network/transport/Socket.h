// Common base of the library's TCP connection and UDP socket, and the receiver of their
// events.
#pragma once

#include "network/messages/Types.h"
#include "network/transport/LibraryClock.h"

#include <list>
#include <memory>
#include <vector>

namespace zynbuslibrary {

class Socket;

class SocketEventSink {
public:
    // A complete message (TCP) or one datagram (UDP) arrived.
    virtual void messageReceived(const bytes& message, Socket* socket) = 0;
    // A connection this socket opened is established.
    virtual void socketConnected(Socket* socket) = 0;
    // A connection this socket tried to open failed.
    virtual void socketRejected(Socket* socket) = 0;
    // The connection closed after a read or write failure or a cancellation.
    virtual void socketClosed(Socket* socket) = 0;

protected:
    ~SocketEventSink() = default;
};

// One datagram waiting to be sent, with its own destination: the limited broadcast
// (with copies to the static routes) or one IPv4 address (host order).
struct Datagram {
    bytes data;
    bool toAddress = false;
    unsigned int address = 0;
    // Sends of it that failed for a passing reason.
    unsigned int failures = 0;
    // What a write that failed for a passing reason has done already, so that the next one
    // does not send it twice: its own destination served or given up, and the static routes
    // (IPv4, host order) served or given up.
    bool destinationDone = false;
    std::vector<unsigned int> routesDone;
};

class Socket {
public:
    explicit Socket(io_service& ioService);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    virtual void start(const STRING& address) = 0;
    virtual void stop() = 0;
    virtual void onSend(const bytes& message) = 0;
    virtual void writeData() = 0;
    virtual void processData() = 0;
    virtual bool initialize() = 0;
    virtual void communicationError() { stop(); }
    virtual void clearBuffers() { _datagrams.clear(); }

    // One sink at most: the given one replaces the previous.
    void subscribe(SocketEventSink* sink) { _sink = sink; }
    // Clears the sink, whatever the argument.
    void unsubscribe(SocketEventSink*) { _sink = nullptr; }
    SocketEventSink* getSink() const { return _sink; }
    io_service& getIoService() { return _ioService; }

protected:
    io_service& _ioService;
    SocketEventSink* _sink = nullptr;
    std::list<Datagram> _datagrams;
    STRING _address;
    // True until destruction; every pending completion holds a copy.
    std::shared_ptr<bool> _alive;
};

} // namespace zynbuslibrary
