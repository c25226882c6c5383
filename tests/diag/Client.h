#pragma once
// A blocking TCP client for the server tests. Reads give up after a generous safety limit
// so that a broken server fails the test instead of hanging it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace diagtest {

class Client {
public:
    explicit Client(int port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit {20, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Reads until the received text ends with `end`; returns everything received so far
    // (and stops early when the server closes).
    std::string readUntil(const std::string& end)
    {
        while (_received.size() < end.size() || _received.compare(_received.size() - end.size(), end.size(), end) != 0)
            if (!readSome())
                break;
        return take();
    }
    // Reads until the server closes the connection; returns what came.
    std::string readToClose()
    {
        while (readSome()) {
        }
        return take();
    }
    bool closedByServer() const { return _closed; }
    // Shuts the sending side: the server reads the end of the input, the answers still come.
    void shutdownSend() { ::shutdown(_fd, SHUT_WR); }
    void close()
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }

    bool connected = false;

private:
    bool readSome()
    {
        char buffer[4096];
        ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            _closed = n == 0 || errno == ECONNRESET;
            return false;
        }
        _received.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    std::string take()
    {
        std::string out;
        out.swap(_received);
        return out;
    }

    int _fd = -1;
    std::string _received;
    bool _closed = false;
};

}
