// One TCP connection to a control-network peer on port 3804: frames the received stream
// into whole messages and writes queued messages one at a time.
#pragma once

#include "network/transport/Bounds.h"
#include "network/transport/DeferredDelete.h"
#include "network/transport/MessageHandler.h"
#include "network/transport/Socket.h"
#include "network/transport/WriteBuffers.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <vector>

namespace zynbuslibrary {

class TcpSocket;

// A state of a TCP connection; the four states are stateless shared objects.
class TcpSocketState {
public:
    virtual void onStart(TcpSocket*) {}
    virtual void onStop(TcpSocket*) {}
    virtual void onAccept(TcpSocket*) {}
    virtual void onConnect(TcpSocket*) {}
    virtual void onRead(TcpSocket*) {}
    virtual void onWrite(TcpSocket*) {}
    // Stopped, closed, then the sink's socketClosed.
    virtual void onClose(TcpSocket* socket);
    virtual const STRING& getName() const = 0;

    static void changeState(TcpSocket* socket, TcpSocketState* next, bool trace);
    static TcpSocketState* instance();

protected:
    ~TcpSocketState() = default;
};

class TcpSocketStateStopped : public TcpSocketState {
public:
    void onStart(TcpSocket* socket) override;
    const STRING& getName() const override;
    static TcpSocketStateStopped* instance();
};

class TcpSocketStateWaitForConnect : public TcpSocketState {
public:
    void onStop(TcpSocket* socket) override;
    void onConnect(TcpSocket* socket) override;
    const STRING& getName() const override;
    static TcpSocketStateWaitForConnect* instance();
};

class TcpSocketStateStarted : public TcpSocketState {
public:
    void onStop(TcpSocket* socket) override;
    void onRead(TcpSocket* socket) override;
    void onWrite(TcpSocket* socket) override;
    const STRING& getName() const override;
    static TcpSocketStateStarted* instance();
};

class TcpSocketStateDataPending : public TcpSocketState {
public:
    void onStop(TcpSocket* socket) override;
    void onRead(TcpSocket* socket) override;
    void onWrite(TcpSocket* socket) override;
    const STRING& getName() const override;
    static TcpSocketStateDataPending* instance();
};

class TcpSocket : public Socket {
public:
    static constexpr unsigned short PORT = 3804;
    static constexpr std::size_t READ_BUFFER_SIZE = 65535;
    // Longest message a peer may declare; a longer one closes the connection.
    static constexpr unsigned int MAX_MESSAGE_LENGTH = bounds::MESSAGE_BYTES;

    explicit TcpSocket(io_service& ioService);
    ~TcpSocket() override;

    void start(const STRING& address) override;
    void stop() override;
    void onSend(const bytes& message) override;
    void writeData() override;
    // Hands every complete message in the buffer to the sink, in stream order.
    void processData() override;
    bool initialize() override;
    // Empties the received bytes; the write queue stays.
    void clearBuffers() override;
    virtual void restart();
    virtual void accept();
    virtual void socketClosed();
    virtual void onConnect(const boost::system::error_code& error, const std::shared_ptr<bool>& alive);

    // Forgets everything of the last connection: received bytes, queued writes and the
    // write in flight.
    void resetBuffers();

    boost::asio::ip::tcp::socket& getSocket() { return _socket; }
    // The peer's IPv4 address, first octet in the most significant byte.
    unsigned int getIPAddress() const;
    // Where the connection comes from or goes to (IPv4, host order), recorded once: when
    // it was accepted (setOrigin) or begun (start); for a connection that had none
    // recorded, the socket's peer name while it can be read. 0 when not known. Unlike the
    // socket's own peer name the recorded one stays after the peer has reset the connection.
    unsigned int getOrigin() const;
    void setOrigin(unsigned int address) { _origin = address; }
    bool isOpen() const { return _socket.is_open(); }
    TcpSocketState* getState() const { return _state; }
    const STRING& getPeerAddress() const { return _peerAddress; }
    std::size_t getQueuedWrites() const { return _writeQueue.size(); }
    std::size_t getQueuedBytes() const { return _writeQueue.byteCount(); }
    // This connection's messages waiting for the main thread now.
    int waitingForMainThread() const { return _waiting->load(); }
    // Whether the read buffer is held (only while the connection is open).
    bool holdsReadBuffer() const { return static_cast<bool>(_readBuffer); }
    std::size_t getBufferedBytes() const { return _messageBuffer.size(); }
    bool hasWriteInFlight() const { return static_cast<bool>(_inFlight); }

    bool readHeader() const;
    bool readData() const;
    void receive();
    void beginWrite();
    void setSocketState(TcpSocketState* next, bool trace);
    void close();
    // Takes bytes read from the connection: appends them and lets the state frame them.
    void bytesReceived(const unsigned char* data, std::size_t count);

private:
    void onReceive(const boost::system::error_code& error, std::size_t count, const std::shared_ptr<bool>& alive,
                   const std::shared_ptr<bytes>& buffer);
    void writeComplete(const boost::system::error_code& error, const std::shared_ptr<bool>& alive,
                       const std::shared_ptr<WriteBuffer>& buffer);
    // Checks the declared length of the message at the front of the buffer.
    unsigned int frontMessageLength() const;

    // The next read, once fewer than MessageHandler::WAITING_FROM_STREAM of this
    // connection's messages wait for the main thread; a read that cannot be started stops
    // the connection.
    void receiveWhenRoom();

    boost::asio::ip::tcp::socket _socket;
    // Polls for room while the reads wait.
    boost::asio::steady_timer _roomTimer;
    // This connection's messages waiting for the main thread.
    WaitingCount _waiting = std::make_shared<std::atomic<int>>(0);
    TcpSocketState* _state;
    std::shared_ptr<bytes> _readBuffer;
    bytes _messageBuffer;
    WriteBuffers _writeQueue;
    std::shared_ptr<WriteBuffer> _inFlight;
    STRING _peerAddress;
    unsigned int _origin = 0;

    friend class TcpSocketStateStarted;
    friend class TcpSocketStateDataPending;
};

// Connections stopped from inside a call chain that may still use them: deleted once the
// current handler has returned, or with their keeper.
class RetiredSockets {
public:
    explicit RetiredSockets(io_service& ioService) : _sockets(ioService) {}

    // Unsubscribes the owner, stops the connection and takes it over.
    void retire(TcpSocket* socket, SocketEventSink* owner);
    void deleteAll() { _sockets.deleteAll(); }

private:
    DeferredDelete<TcpSocket> _sockets;
};

} // namespace zynbuslibrary
