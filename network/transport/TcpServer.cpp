#include "network/transport/TcpServer.h"

#include "network/messages/NetworkException.h"

#include <exception>
#include <string>

namespace zynbuslibrary {

using boost::asio::ip::tcp;

TcpServer::TcpServer(io_service& ioService)
    : _ioService(ioService), _acceptor(ioService), _retry(ioService), _alive(std::make_shared<bool>(true))
{
}

TcpServer::~TcpServer()
{
    *_alive = false;
    _retry.cancel();
    boost::system::error_code ignored;
    if (_acceptor.is_open())
        _acceptor.close(ignored);
}

void TcpServer::start(TcpServerEventSink* sink, const STRING& local)
{
    _sink = sink;
    try {
        if (_acceptor.is_open())
            throw boost::system::system_error(boost::asio::error::already_open, "open");
        _acceptor.open(tcp::v4());
        _acceptor.set_option(boost::asio::socket_base::reuse_address(true));
        _acceptor.set_option(boost::asio::socket_base::keep_alive(true));
        _acceptor.set_option(tcp::no_delay(true));
        _acceptor.bind(tcp::endpoint(boost::asio::ip::make_address(local.c_str()), TcpSocket::PORT));
        _acceptor.listen(128);
    } catch (const std::exception& e) {
        throw NetworkExceptionImpl("port " + std::to_string(TcpSocket::PORT) + ": " + e.what());
    }
    setServerSocket();
}

void TcpServer::stop(TcpServerEventSink*)
{
    _sink = nullptr;
    _retry.cancel();
    if (_acceptor.is_open())
        _acceptor.close();
}

void TcpServer::setServerSocket()
{
    TcpSocket* socket = nullptr;
    try {
        socket = new TcpSocket(_ioService);
        accept(*socket);
    } catch (const std::exception& e) {
        repeatedTrace(std::string(), "TcpServer: cannot accept: %s\n", e.what());
        delete socket;
        _pending = nullptr;
    }
}

void TcpServer::accept(TcpSocket& socket)
{
    socket.setSocketState(TcpSocketStateWaitForConnect::instance(), false);
    _pending = &socket;
    std::shared_ptr<bool> alive = _alive;
    // The prepared connection belongs to the pending accept: a completion that never runs
    // (its service is destroyed first) still deletes it.
    auto owned = std::make_shared<std::unique_ptr<TcpSocket>>(&socket);
    // The peer's address as the accept gives it: read later from the socket, it is lost once
    // the peer resets the connection.
    auto peer = std::make_shared<tcp::endpoint>();
    try {
        _acceptor.async_accept(socket.getSocket(), *peer, [this, alive, owned, peer](const boost::system::error_code& error) {
            TcpSocket* target = owned->release();
            if (!*alive) {
                delete target;
                return;
            }
            if (!error && peer->address().is_v4())
                target->setOrigin(peer->address().to_v4().to_uint());
            onAccept(target, error);
        });
    } catch (...) {
        owned->release(); // the caller still owns it
        throw;
    }
}

void TcpServer::onAccept(TcpSocket* socket, const boost::system::error_code& error)
{
    if (!socket)
        return;
    if (_pending == socket)
        _pending = nullptr;
    // Stopped meanwhile (or the accept was cancelled): the connection belongs to nobody.
    if (error || !_sink || !_acceptor.is_open()) {
        delete socket;
        if (error && error != boost::asio::error::operation_aborted && _acceptor.is_open()) {
            repeatedTrace(std::string(), "TcpServer: accept failed: %s\n", error.message().c_str());
            std::shared_ptr<bool> alive = _alive;
            _retry.expires_after(std::chrono::milliseconds(100));
            _retry.async_wait([this, alive](const boost::system::error_code& waited) {
                if (*alive && !waited && _acceptor.is_open() && !_pending)
                    setServerSocket();
            });
        }
        return;
    }
    _sink->socketAccepted(*socket);
    setServerSocket();
}

} // namespace zynbuslibrary
