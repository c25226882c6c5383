#include "diag/BinarySocketServer.h"

BinarySocketServer::BinarySocketServer(PortFactory factory, int port) : SocketServer(port), _factory(std::move(factory))
{
}

BinarySocketServer::~BinarySocketServer()
{
    Stop();
}

SocketServer::ClientConnection* BinarySocketServer::CreateClientConnection(Socket* socket)
{
    std::shared_ptr<IPort> port = _factory ? _factory() : nullptr;
    if (!port)
        return nullptr;
    return new BinaryClientConnection(this, std::move(port), socket);
}

BinarySocketServer::BinaryClientConnection::BinaryClientConnection(BinarySocketServer* server,
                                                                   std::shared_ptr<IPort> port, Socket* socket)
    : ClientConnection(server, socket), _port(std::move(port))
{
    _port->SetListener(this);
}

BinarySocketServer::BinaryClientConnection::~BinaryClientConnection()
{
    OnStopping();
}

void BinarySocketServer::BinaryClientConnection::OnStopping()
{
    if (_detached.exchange(true))
        return;
    shutdownSocket();
    _port->SetListener(nullptr);
}

void BinarySocketServer::BinaryClientConnection::OnDataReceived(const char* data, unsigned long length)
{
    if (length == 0)
        return;
    if (_detached)
        return;
    _client.writeAll(data, length);
}

void BinarySocketServer::BinaryClientConnection::inputThread()
{
    try {
        for (;;) {
            unsigned n = 0;
            bool failed = false;
            try {
                n = _client.blockingRead(_buffer, kBufferSize);
            } catch (const SocketException&) {
                failed = true;
            }
            _port->Write(_buffer, n);
            if (failed)
                break;
        }
    } catch (...) {
        // The port refused the bytes: the connection ends.
    }
    markDead();
}
