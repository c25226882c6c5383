#pragma once
// The base of the diagnostic TCP servers: one listening socket on a fixed port, a
// listening thread that accepts clients, and a clean-up thread that removes connections
// whose client has gone. Every accepted client gets a connection object from the
// subclass; each connection runs an input thread and an output thread. Every socket
// call is blocking; no event loop runs.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The one failure the diagnostic servers report.
class SocketException : public std::exception {
public:
    SocketException() : _message("Socket exception") {}
    // With the reason, such as the system's text for a port that cannot be bound.
    explicit SocketException(std::string message) : _message(std::move(message)) {}
    const char* what() const noexcept override { return _message.c_str(); }

private:
    std::string _message;
};

// Blocking reads and writes on a connected client socket (not owned).
class ZkBoostSocket {
public:
    using Socket = boost::asio::ip::tcp::socket;

    explicit ZkBoostSocket(Socket* socket) : _socket(socket) {}
    virtual ~ZkBoostSocket() = default;

    // One receive of at most `size` bytes; the peer's close or any error throws.
    virtual unsigned blockingRead(char* buffer, unsigned size);
    // One send of up to `length` bytes; returns how many were taken. Errors throw.
    virtual unsigned blockingWrite(const char* data, unsigned length);
    // Sends every byte, sending again after a short send.
    void writeAll(const char* data, std::size_t length);

private:
    Socket* _socket;
};

class SocketServer {
public:
    using Socket = boost::asio::ip::tcp::socket;

    class ClientConnection {
    public:
        // Takes ownership of `socket`.
        ClientConnection(SocketServer* server, Socket* socket);
        virtual ~ClientConnection();
        ClientConnection(const ClientConnection&) = delete;
        ClientConnection& operator=(const ClientConnection&) = delete;

        // Calls OnStarted, then starts the output thread, then the input thread (at normal
        // priority where the server runs its clients below the unit).
        void start();
        // Calls OnStopping, shuts the socket down, marks the connection dead, waits for
        // both threads and then closes and deletes the socket.
        void stop();
        int isDead() const { return _dead.load(); }

    protected:
        virtual void inputThread() = 0;
        virtual void outputThread() = 0;
        virtual void OnStarted() = 0;
        virtual void OnStopping() = 0;

        // Sets the dead flag under the connection mutex, wakes a waiting output thread
        // and tells the server's clean-up thread.
        void markDead();
        // Tells the server's clean-up thread that this connection's state changed.
        void notifyServer();
        // Shuts the client socket down: a blocked receive or send ends, later sends fail.
        // From another thread than the connection's own, call it with _mutex held.
        void shutdownSocket();

        ZkBoostSocket _client;
        std::atomic<int> _dead {0};
        std::mutex _mutex;
        std::condition_variable _condition;
        SocketServer* _server;

    private:
        std::unique_ptr<std::thread> _input;
        std::unique_ptr<std::thread> _output;
        std::unique_ptr<Socket> _socket;
    };

    // Clients served at once; a further client's connection is closed at once. Each client
    // costs two threads.
    static constexpr std::size_t kMaxClients = 16;

    // Port 0 takes any free port (see Port()).
    explicit SocketServer(int port);
    virtual ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Binds and listens on the port and starts the threads; throws SocketException when
    // the port cannot be opened or bound, with the system's reason ("Address already in use"). Clients can connect once it returns. Does
    // nothing on a started server.
    void Start();
    // Stops accepting, stops and deletes every connection in the order of acceptance.
    // Does nothing unless the server is started.
    void Stop();
    bool IsStarted() const { return _started != 0; }
    // The port listened on: the one given, or the one chosen for port 0 once started.
    int Port() const { return _boundPort.load(); }
    // Connections in the client list (for tests and status).
    std::size_t ClientCount();
    // Clients served at once from the next accept on (kMaxClients unless set).
    void SetMaxClients(std::size_t count) { _maxClients = count; }
    // Accepts that failed (the server retried each after a short pause).
    std::size_t AcceptFailures() const { return _acceptFailures; }
    // From the next accept on, each connection's two threads run time-shared at normal
    // priority where the server runs at a real-time one (platform::NormalPriorityScope):
    // below the unit's own threads, so that its clients take only the processor time the
    // unit's work leaves.
    void RunClientsBelowTheUnit() { _clientsBelowTheUnit = true; }

protected:
    // Called on the listening thread with the server mutex held. Returns a connection
    // that has taken ownership of `socket`, or null to refuse the client.
    virtual ClientConnection* CreateClientConnection(Socket* socket) = 0;

    boost::asio::io_context _io;

private:
    void listenThread();
    void deadConsoleThread();
    void notifyCleanup();
    void removeDeadConnections();

    std::atomic<int> _stopRequested {0};
    std::atomic<std::size_t> _acceptFailures {0};
    std::unique_ptr<boost::asio::ip::tcp::acceptor> _acceptor;
    std::unique_ptr<std::thread> _listenThread;
    std::unique_ptr<std::thread> _cleanupThread;
    std::mutex _mutex;
    std::vector<ClientConnection*> _clients;
    // The clean-up thread's wake-up: a flag under its own small mutex, so that a
    // connection's threads can signal it without the server mutex (the clean-up thread
    // holds that one while it joins them) and no signal is lost during a scan.
    std::mutex _cleanupMutex;
    std::condition_variable _cleanup;
    bool _cleanupPending = false;
    int _started = 0;
    std::atomic<std::size_t> _maxClients {kMaxClients};
    std::atomic<bool> _clientsBelowTheUnit {false};
    int _port;
    std::atomic<int> _boundPort;
};
