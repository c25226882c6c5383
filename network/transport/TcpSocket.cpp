#include "network/transport/TcpSocket.h"

#include "network/messages/MessageHeader.h"
#include "framework/core/PeriodicTrace.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <exception>

namespace zynbuslibrary {

namespace {

using boost::asio::ip::tcp;

const STRING& stateName(const char* text)
{
    // Each state keeps its own name for the life of the process.
    return *new STRING(text);
}

// Runs a step of the socket layer; its standard failures become the library exception.
template <class Step>
void socketStep(Step step)
{
    try {
        step();
    } catch (const NetworkExceptionImpl&) {
        throw;
    } catch (const std::exception& e) {
        throw NetworkExceptionImpl(e.what());
    }
}

// A peer that connects and goes again without end would have a line written each time: the
// ends of connections are said once a minute per kind, with a count.
void traceEnd(const std::string& line)
{
    // Never destroyed: sockets end on other threads until the process ends.
    static Vorn::PeriodicTrace* trace = new Vorn::PeriodicTrace(std::chrono::minutes(1));
    trace->trace(line, line, Vorn::PeriodicTrace::Clock::time_point(LibraryClock::now().time_since_epoch()));
}

} // namespace

constexpr unsigned short TcpSocket::PORT;
constexpr std::size_t TcpSocket::READ_BUFFER_SIZE;
constexpr unsigned int TcpSocket::MAX_MESSAGE_LENGTH;

// ---- states

void TcpSocketState::onClose(TcpSocket* socket)
{
    socket->setSocketState(TcpSocketStateStopped::instance(), false);
    try {
        socket->close();
    } catch (const NetworkException&) {
    }
    socket->socketClosed();
}

void TcpSocketState::changeState(TcpSocket* socket, TcpSocketState* next, bool trace)
{
    socket->setSocketState(next, trace);
}

TcpSocketState* TcpSocketState::instance()
{
    return TcpSocketStateStopped::instance();
}

TcpSocketStateStopped* TcpSocketStateStopped::instance()
{
    static TcpSocketStateStopped* state = new TcpSocketStateStopped;
    return state;
}

const STRING& TcpSocketStateStopped::getName() const
{
    static const STRING& name = stateName("Stopped");
    return name;
}

void TcpSocketStateStopped::onStart(TcpSocket* socket)
{
    changeState(socket, TcpSocketStateWaitForConnect::instance(), false);
    try {
        socket->initialize();
    } catch (const NetworkException&) {
        socket->communicationError();
    }
}

TcpSocketStateWaitForConnect* TcpSocketStateWaitForConnect::instance()
{
    static TcpSocketStateWaitForConnect* state = new TcpSocketStateWaitForConnect;
    return state;
}

const STRING& TcpSocketStateWaitForConnect::getName() const
{
    static const STRING& name = stateName("WaitForConnect");
    return name;
}

void TcpSocketStateWaitForConnect::onStop(TcpSocket* socket)
{
    changeState(socket, TcpSocketStateStopped::instance(), false);
    try {
        socket->close();
    } catch (const NetworkException&) {
    }
}

void TcpSocketStateWaitForConnect::onConnect(TcpSocket* socket)
{
    changeState(socket, TcpSocketStateStarted::instance(), false);
    try {
        socket->receive();
        socket->writeData();
    } catch (const NetworkException&) {
        socket->communicationError();
        changeState(socket, TcpSocketStateStopped::instance(), true);
    }
}

TcpSocketStateStarted* TcpSocketStateStarted::instance()
{
    static TcpSocketStateStarted* state = new TcpSocketStateStarted;
    return state;
}

const STRING& TcpSocketStateStarted::getName() const
{
    static const STRING& name = stateName("Started");
    return name;
}

void TcpSocketStateStarted::onStop(TcpSocket* socket)
{
    TcpSocketStateWaitForConnect::instance()->onStop(socket);
}

void TcpSocketStateStarted::onRead(TcpSocket* socket)
{
    try {
        if (!socket->readHeader())
            return;
        if (!socket->readData()) {
            changeState(socket, TcpSocketStateDataPending::instance(), false);
            return;
        }
        socket->processData();
    } catch (const NetworkException&) {
        socket->communicationError();
        changeState(socket, TcpSocketStateStopped::instance(), true);
    }
}

void TcpSocketStateStarted::onWrite(TcpSocket* socket)
{
    try {
        socket->writeData();
    } catch (const NetworkException&) {
        socket->communicationError();
        changeState(socket, TcpSocketStateStopped::instance(), true);
    }
}

TcpSocketStateDataPending* TcpSocketStateDataPending::instance()
{
    static TcpSocketStateDataPending* state = new TcpSocketStateDataPending;
    return state;
}

const STRING& TcpSocketStateDataPending::getName() const
{
    static const STRING& name = stateName("DataPending");
    return name;
}

void TcpSocketStateDataPending::onStop(TcpSocket* socket)
{
    TcpSocketStateWaitForConnect::instance()->onStop(socket);
}

void TcpSocketStateDataPending::onRead(TcpSocket* socket)
{
    try {
        if (socket->readHeader() && socket->readData())
            socket->processData();
    } catch (const NetworkException&) {
        socket->communicationError();
        changeState(socket, TcpSocketStateStopped::instance(), true);
    }
}

void TcpSocketStateDataPending::onWrite(TcpSocket* socket)
{
    TcpSocketStateStarted::instance()->onWrite(socket);
}

// ---- socket

TcpSocket::TcpSocket(io_service& ioService)
    : Socket(ioService), _socket(ioService), _roomTimer(ioService), _state(TcpSocketStateStopped::instance())
{
}

TcpSocket::~TcpSocket()
{
    _inFlight.reset();
    _writeQueue.clear();
    boost::system::error_code ignored;
    if (_socket.is_open())
        _socket.close(ignored);
    *_alive = false;
}

void TcpSocket::start(const STRING& address)
{
    _peerAddress = address;
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address_v4(address.c_str(), error);
    _origin = error ? 0 : parsed.to_uint();
    _state->onStart(this);
}

void TcpSocket::stop()
{
    _state->onStop(this);
}

void TcpSocket::restart()
{
    _state->onStart(this);
}

void TcpSocket::accept()
{
    _state->onConnect(this);
}

void TcpSocket::onSend(const bytes& message)
{
    _writeQueue.push_back(message);
    _state->onWrite(this);
}

void TcpSocket::clearBuffers()
{
    bytes().swap(_messageBuffer);
    Socket::clearBuffers();
}

void TcpSocket::resetBuffers()
{
    clearBuffers();
    _writeQueue.clear();
    _inFlight.reset();
}

void TcpSocket::socketClosed()
{
    if (_sink)
        _sink->socketClosed(this);
    else
        repeatedTrace(std::string(), "socketClosed(): _sink invalid!\n");
}

bool TcpSocket::initialize()
{
    socketStep([this] {
        if (!_socket.is_open())
            _socket.open(tcp::v4());
        else
            repeatedTrace(std::string(), "socket is already open!\n");
        _socket.set_option(boost::asio::socket_base::reuse_address(true));
        _socket.set_option(boost::asio::socket_base::keep_alive(true));
        _socket.set_option(tcp::no_delay(true));
        tcp::endpoint peer(boost::asio::ip::make_address(_peerAddress.c_str()), PORT);
        std::shared_ptr<bool> alive = _alive;
        _socket.async_connect(peer, [this, alive](const boost::system::error_code& error) {
            if (*alive)
                onConnect(error, alive);
        });
    });
    return true;
}

void TcpSocket::onConnect(const boost::system::error_code& error, const std::shared_ptr<bool>& alive)
{
    if (!*alive)
        return;
    if (error) {
        _state->onStop(this);
        if (_sink)
            _sink->socketRejected(this);
        return;
    }
    _state->onConnect(this);
    if (_sink)
        _sink->socketConnected(this);
}

unsigned int TcpSocket::getIPAddress() const
{
    return _socket.remote_endpoint().address().to_v4().to_uint();
}

unsigned int TcpSocket::getOrigin() const
{
    if (_origin != 0)
        return _origin;
    boost::system::error_code error;
    const auto remote = _socket.remote_endpoint(error);
    return !error && remote.address().is_v4() ? remote.address().to_v4().to_uint() : 0;
}

void TcpSocket::receive()
{
    socketStep([this] {
        std::shared_ptr<bool> alive = _alive;
        // Held only while the connection is open: a closed one keeps no read buffer.
        if (!_readBuffer)
            _readBuffer = std::make_shared<bytes>(READ_BUFFER_SIZE, 0);
        std::shared_ptr<bytes> buffer = _readBuffer;
        _socket.async_read_some(boost::asio::buffer(*buffer),
                                [this, alive, buffer](const boost::system::error_code& error, std::size_t count) {
                                    if (*alive) // the object may be gone
                                        onReceive(error, count, alive, buffer);
                                });
    });
}

void TcpSocket::onReceive(const boost::system::error_code& error, std::size_t count,
                          const std::shared_ptr<bool>& alive, const std::shared_ptr<bytes>& buffer)
{
    if (!*alive)
        return;
    // Closed by this side (its owner's stop, a stream found to be junk): the read ends the
    // connection, cancelled or completed before the close; what it read belongs to nobody, and
    // no read follows on the closed socket.
    if (!_socket.is_open()) {
        _state->onClose(this);
        return;
    }
    if (error) {
        // A read cancelled by this side's own close is no news.
        if (error != boost::asio::error::operation_aborted)
            traceEnd("TcpSocket::onReceive(): " + error.message());
        _state->onClose(this);
        return;
    }
    if (count == 0)
        return;
    // Taken out of the read buffer first: the next read may fill it.
    _messageBuffer.insert(_messageBuffer.end(), buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t>(count));
    // Handed over before the next read, so that the read waits when what was handed over
    // fills this connection's share of the main thread's queue.
    _state->onRead(this);
    if (!*alive)
        return;
    // Closed meanwhile (a stream found to be junk, the receiver's stop): the connection ends
    // here, as a read would have ended it.
    if (!_socket.is_open()) {
        _state->onClose(this);
        return;
    }
    receiveWhenRoom();
}

void TcpSocket::receiveWhenRoom()
{
    if (_waiting->load() < MessageHandler::WAITING_FROM_STREAM) {
        // A read that cannot be started stops the connection.
        try {
            receive();
        } catch (const NetworkException&) {
            communicationError();
            setSocketState(TcpSocketStateStopped::instance(), true);
        }
        return;
    }
    // The peer sends faster than the main thread takes its messages: its reads wait, and
    // what it sends meanwhile waits in its own connection.
    std::shared_ptr<bool> alive = _alive;
    _roomTimer.expires_after(std::chrono::milliseconds(2));
    _roomTimer.async_wait([this, alive](const boost::system::error_code& error) {
        if (error || !*alive || !_socket.is_open())
            return;
        receiveWhenRoom();
    });
}

void TcpSocket::bytesReceived(const unsigned char* data, std::size_t count)
{
    _messageBuffer.insert(_messageBuffer.end(), data, data + count);
    _state->onRead(this);
}

bool TcpSocket::readHeader() const
{
    return _messageBuffer.size() >= 2 && _messageBuffer.size() >= _messageBuffer[1];
}

unsigned int TcpSocket::frontMessageLength() const
{
    const unsigned int length = MessageHeader::getMessageLength(_messageBuffer);
    const unsigned int headerLength = _messageBuffer[1];
    // A length that does not even cover its header would never move the stream on, and
    // one beyond the limit would make the buffer grow without end.
    if (length < 6 || length < headerLength || length > MAX_MESSAGE_LENGTH)
        throw NetworkExceptionImpl("Message length out of range");
    return length;
}

bool TcpSocket::readData() const
{
    return _messageBuffer.size() >= frontMessageLength();
}

void TcpSocket::processData()
{
    // Every complete message, one after the other, without growing the call depth.
    const std::shared_ptr<bool> alive = _alive;
    while (readHeader()) {
        const std::size_t length = frontMessageLength();
        if (length > _messageBuffer.size())
            return;
        // What the receiver posts for the main thread meanwhile counts as this connection's.
        const WaitingCount waiting = _waiting;
        FromStream handingOver(waiting);
        if (length == _messageBuffer.size()) {
            bytes message;
            message.swap(_messageBuffer);
            if (_sink)
                _sink->messageReceived(message, this);
            return;
        }
        bytes message(_messageBuffer.begin(), _messageBuffer.begin() + static_cast<std::ptrdiff_t>(length));
        _messageBuffer.erase(_messageBuffer.begin(), _messageBuffer.begin() + static_cast<std::ptrdiff_t>(length));
        if (_sink)
            _sink->messageReceived(message, this);
        // The receiver may have stopped the connection; the rest belongs to nobody then.
        if (!*alive || _state == TcpSocketStateStopped::instance())
            return;
    }
}

void TcpSocket::writeData()
{
    socketStep([this] {
        _writeQueue.cleanup();
        beginWrite();
    });
}

void TcpSocket::beginWrite()
{
    while (!_inFlight) {
        std::shared_ptr<WriteBuffer> next = _writeQueue.getUnhandledBuffer();
        if (!next)
            return;
        next->setHandled();
        if (next->getBuffer().empty()) {
            repeatedTrace(std::string(), "TcpSocket::writeComplete(): 0 send size\n");
            next->setSent();
            continue;
        }
        _inFlight = next;
        std::shared_ptr<bool> alive = _alive;
        boost::asio::async_write(_socket, boost::asio::buffer(next->getBuffer()),
                                 [this, alive, next](const boost::system::error_code& error, std::size_t) {
                                     if (*alive) // the object may be gone
                                         writeComplete(error, alive, next);
                                 });
    }
}

void TcpSocket::writeComplete(const boost::system::error_code& error, const std::shared_ptr<bool>& alive,
                              const std::shared_ptr<WriteBuffer>& buffer)
{
    if (!*alive)
        return;
    if (error) {
        if (error != boost::asio::error::operation_aborted)
            traceEnd("TcpSocket::writeComplete(): " + error.message());
        if (_inFlight == buffer)
            _inFlight.reset();
        _state->onClose(this);
        return;
    }
    buffer->setSent();
    if (_inFlight == buffer)
        _inFlight.reset();
    try {
        beginWrite();
    } catch (const std::exception& e) {
        repeatedTrace(std::string(), "TcpSocket::writeComplete(): %s\n", e.what());
        _state->onClose(this);
    }
}

void TcpSocket::setSocketState(TcpSocketState* next, bool trace)
{
    if (trace)
        repeatedTrace(std::string(), "TCP socket change state from %s to %s\n", _state->getName().c_str(), next->getName().c_str());
    _state = next;
}

void TcpSocket::close()
{
    if (!_socket.is_open())
        return;
    socketStep([this] {
        _socket.cancel();
        boost::system::error_code ignored;
        _socket.shutdown(tcp::socket::shutdown_both, ignored);
        _socket.close();
    });
    // What belonged to the connection goes with it: the pending read and write keep their
    // own buffers until they complete, and nothing queued is written to a later one.
    _readBuffer.reset();
    bytes().swap(_messageBuffer);
    _writeQueue.clear();
}

namespace {

// Hears the last events of retired connections: nobody waits for them.
class NoSink : public SocketEventSink {
public:
    void messageReceived(const bytes&, Socket*) override {}
    void socketConnected(Socket*) override {}
    void socketRejected(Socket*) override {}
    void socketClosed(Socket*) override {}
};

NoSink noSink;

} // namespace

void RetiredSockets::retire(TcpSocket* socket, SocketEventSink* owner)
{
    socket->unsubscribe(owner);
    socket->subscribe(&noSink);
    socket->stop();
    _sockets.later(socket);
}

} // namespace zynbuslibrary
