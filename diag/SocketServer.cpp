#include "diag/SocketServer.h"

#include "platform/interrupt/ThreadControl.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>

#include <chrono>
#include <csignal>
#include <optional>
#include <sys/socket.h>

namespace asio = boost::asio;
using asio::ip::tcp;

unsigned ZkBoostSocket::blockingRead(char* buffer, unsigned size)
{
    boost::system::error_code ec;
    std::size_t n = _socket->receive(asio::buffer(buffer, size), 0, ec);
    if (ec || n == 0)
        throw SocketException();
    return static_cast<unsigned>(n);
}

unsigned ZkBoostSocket::blockingWrite(const char* data, unsigned length)
{
    boost::system::error_code ec;
    std::size_t n = _socket->send(asio::buffer(data, length), 0, ec);
    if (ec)
        throw SocketException();
    return static_cast<unsigned>(n);
}

void ZkBoostSocket::writeAll(const char* data, std::size_t length)
{
    while (length > 0) {
        unsigned chunk = length > 0x10000000u ? 0x10000000u : static_cast<unsigned>(length);
        unsigned sent = blockingWrite(data, chunk);
        if (sent == 0)
            throw SocketException();
        data += sent;
        length -= sent;
    }
}

SocketServer::ClientConnection::ClientConnection(SocketServer* server, Socket* socket)
    : _client(socket), _server(server), _socket(socket)
{
}

SocketServer::ClientConnection::~ClientConnection()
{
    // A connection is stopped before it is deleted; this only covers one that never ran.
    if (_input && _input->joinable())
        _input->join();
    if (_output && _output->joinable())
        _output->join();
}

void SocketServer::ClientConnection::start()
{
    // What OnStarted queues (a greeting) goes ahead of any reply to the client's lines.
    OnStarted();
    const bool below = _server->_clientsBelowTheUnit;
    auto start = [this, below](void (ClientConnection::*body)()) {
        return std::make_unique<std::thread>([this, below, body] {
            std::optional<platform::NormalPriorityScope> normal;
            if (below)
                normal.emplace();
            (this->*body)();
        });
    };
    _output = start(&ClientConnection::outputThread);
    _input = start(&ClientConnection::inputThread);
}

void SocketServer::ClientConnection::stop()
{
    OnStopping();
    // Shutting down wakes a blocked receive and makes later sends fail; the descriptor
    // stays ours until both threads are gone, so no send can reach a reused one.
    shutdownSocket();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _dead = 1;
    }
    _condition.notify_all();
    if (_input) {
        if (_input->joinable())
            _input->join();
        _input.reset();
    }
    if (_output) {
        if (_output->joinable())
            _output->join();
        _output.reset();
    }
    // Under the connection mutex: output queued from another thread may shut the socket
    // down (a client that stopped reading) until here.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_socket) {
        boost::system::error_code ec;
        _socket->close(ec);
        _socket.reset();
    }
}

void SocketServer::ClientConnection::shutdownSocket()
{
    boost::system::error_code ec;
    if (_socket)
        _socket->shutdown(tcp::socket::shutdown_both, ec);
}

void SocketServer::ClientConnection::markDead()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _dead = 1;
    }
    _condition.notify_all();
    notifyServer();
}

void SocketServer::ClientConnection::notifyServer()
{
    _server->notifyCleanup();
}

SocketServer::SocketServer(int port) : _port(port), _boundPort(port)
{
    // A write to a client that has gone fails with an error instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);
}

SocketServer::~SocketServer()
{
    Stop();
}

void SocketServer::Start()
{
    if (_started)
        return;
    _stopRequested = 0;
    _started = 1;
    {
        std::lock_guard<std::mutex> lock(_cleanupMutex);
        _cleanupPending = false;
    }
    try {
        _acceptor = std::make_unique<tcp::acceptor>(_io);
        _acceptor->open(tcp::v4());
        // A restarted server binds again at once, also while old connections linger.
        _acceptor->set_option(tcp::acceptor::reuse_address(true));
        _acceptor->bind(tcp::endpoint(tcp::v4(), static_cast<unsigned short>(_port)));
        _acceptor->listen(128);
        _boundPort = _acceptor->local_endpoint().port();
        _cleanupThread = std::make_unique<std::thread>([this] { deadConsoleThread(); });
        _listenThread = std::make_unique<std::thread>([this] { listenThread(); });
    } catch (const std::exception& e) {
        _stopRequested = 1;
        notifyCleanup();
        if (_cleanupThread) {
            _cleanupThread->join();
            _cleanupThread.reset();
        }
        _acceptor.reset();
        _started = 0;
        const auto* system = dynamic_cast<const boost::system::system_error*>(&e);
        throw SocketException(system ? system->code().message() : std::string(e.what()));
    }
}

void SocketServer::Stop()
{
    if (!_started)
        return;
    _started = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopRequested = 1;
        // Wakes the blocked accept; the descriptor is closed once the thread is gone.
        if (_acceptor)
            ::shutdown(_acceptor->native_handle(), SHUT_RDWR);
    }
    notifyCleanup();
    if (_cleanupThread) {
        _cleanupThread->join();
        _cleanupThread.reset();
    }
    if (_listenThread) {
        _listenThread->join();
        _listenThread.reset();
    }
    std::vector<ClientConnection*> clients;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        clients.swap(_clients);
    }
    for (ClientConnection* client : clients) {
        client->stop();
        delete client;
    }
    boost::system::error_code ec;
    if (_acceptor)
        _acceptor->close(ec);
    _acceptor.reset();
}

std::size_t SocketServer::ClientCount()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _clients.size();
}

void SocketServer::notifyCleanup()
{
    {
        std::lock_guard<std::mutex> lock(_cleanupMutex);
        _cleanupPending = true;
    }
    _cleanup.notify_all();
}

void SocketServer::listenThread()
{
    // A socket waits for the next client; one that a failed accept left unused waits again,
    // so that a server out of descriptors makes nothing new while it retries.
    std::unique_ptr<Socket> socket;
    while (!_stopRequested) {
        if (!socket)
            socket = std::make_unique<Socket>(_io);
        boost::system::error_code ec;
        _acceptor->accept(*socket, ec);
        if (_stopRequested)
            break;
        if (ec == asio::error::connection_aborted)
            continue;
        if (ec) {
            ++_acceptFailures;
            // Out of descriptors or buffers, or any other failed accept: the server keeps
            // its port and tries again shortly (the client waits in the backlog).
            std::unique_lock<std::mutex> lock(_cleanupMutex);
            _cleanup.wait_for(lock, std::chrono::milliseconds(100), [this] { return _stopRequested != 0; });
            continue;
        }
        socket->set_option(tcp::no_delay(true), ec);

        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopRequested)
            break;
        std::size_t live = 0;
        for (ClientConnection* client : _clients)
            if (!client->isDead())
                ++live;
        if (live >= _maxClients) {
            socket->close(ec);
            continue;
        }
        ClientConnection* connection = nullptr;
        try {
            connection = CreateClientConnection(socket.get());
        } catch (const std::exception&) {
            connection = nullptr;
        }
        if (!connection) {
            socket->close(ec);
            continue;
        }
        socket.release();
        _clients.push_back(connection);
        try {
            connection->start();
        } catch (const std::exception&) {
            // A connection that cannot run is removed by the clean-up thread.
            connection->stop();
            notifyCleanup();
        }
    }
}

void SocketServer::deadConsoleThread()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_cleanupMutex);
            _cleanup.wait(lock, [this] { return _cleanupPending || _stopRequested; });
            _cleanupPending = false;
        }
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopRequested)
            return;
        removeDeadConnections();
    }
}

void SocketServer::removeDeadConnections()
{
    for (auto it = _clients.begin(); it != _clients.end();) {
        if ((*it)->isDead()) {
            (*it)->stop();
            delete *it;
            it = _clients.erase(it);
        } else {
            ++it;
        }
    }
}
