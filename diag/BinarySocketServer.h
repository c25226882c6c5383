#pragma once
// Bridges TCP clients to byte ports: every byte a client sends is written to its port,
// every byte the port delivers is sent to the client. Each client gets its own port
// from the owner's factory.
#include "diag/SocketServer.h"
#include "dspbrowser/IPort.h"

#include <functional>
#include <memory>

class BinarySocketServer : public SocketServer {
public:
    using PortFactory = std::function<std::shared_ptr<IPort>()>;
    static constexpr unsigned kBufferSize = 128;

    BinarySocketServer(PortFactory factory, int port);
    ~BinarySocketServer() override;

    class BinaryClientConnection : public SocketServer::ClientConnection, public IPortListener {
    public:
        BinaryClientConnection(BinarySocketServer* server, std::shared_ptr<IPort> port, Socket* socket);
        ~BinaryClientConnection() override;

        // Port to client, on the port's thread. A failed send throws SocketException.
        void OnDataReceived(const char* data, unsigned long length) override;

    protected:
        void inputThread() override;
        void outputThread() override {}
        void OnStarted() override {}
        // Withdraws the connection from its port (a port that waits for a delivery in
        // progress can finish it: the socket is shut down first).
        void OnStopping() override;

    private:
        std::shared_ptr<IPort> _port;
        char _buffer[kBufferSize];
        std::atomic<bool> _detached {false};
    };

protected:
    ClientConnection* CreateClientConnection(Socket* socket) override;

private:
    PortFactory _factory;
};
