#pragma once
// Blocking peers of the console transport for tests: a TCP client (plain text or websocket)
// and a UDP client, each giving up after a few seconds instead of hanging a test.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace consoletest {

// Reply lengths at the edges of the newer framing's length forms, with the frame head the
// server must send for each.
inline std::vector<std::pair<size_t, std::string>> frameHeads()
{
    return { { 125, std::string("\x81\x7D", 2) },
             { 126, std::string("\x81\x7E\x00\x7E", 4) },
             { 65535, std::string("\x81\x7E\xFF\xFF", 4) },
             { 65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10) } };
}

class TcpPeer {
public:
    // From the address `from` of the loopback (127.0.0.2, say), when not empty.
    explicit TcpPeer(unsigned short port, const std::string& host = "127.0.0.1", const std::string& from = "");
    void send(const std::string& bytes);
    // Exactly `count` bytes; fewer when the connection ends first.
    std::string read(size_t count);
    // Everything up to and including the marker.
    std::string readUntil(const std::string& marker);
    // True when the server closes the connection (before any further byte arrives).
    bool closed();
    // Bytes from the server have arrived and wait to be read (without waiting for any).
    bool hasBytes();
    // Everything until the server closes the connection.
    std::string readToClose();
    // Shuts the sending side: the server reads the end of the input.
    void shutdownSend();
    // A websocket text frame from the client, masked.
    void sendFrame(const std::string& text);
    // One text frame of the newer framing from the server; its head bytes go to `head`.
    std::string readFrame(std::string* head = nullptr);
    // The newer handshake; returns the response head.
    std::string handshake(const std::string& extraHeaders = "");
    void close();
    // Waits (a few seconds at most) until the server's program has read every byte sent: its
    // host has acknowledged them, and the server's end of the connection has nothing left to
    // read (as /proc/net/tcp shows it; the server runs in the peer's network namespace).
    // False when it has not.
    bool readByServer();
    // Resets the connection: the server sees it break.
    void reset();

private:
    // One receive appended to what is pending; false when the connection ended or failed.
    bool receive();

    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket { io };
    std::string pending;
};

class UdpPeer {
public:
    // From the address `from` of the loopback, when not empty; else from 127.0.0.1.
    explicit UdpPeer(const std::string& from = "");
    // A receive gives up after this long (10 s unless set).
    void waitAtMost(std::chrono::milliseconds wait);
    std::string exchange(unsigned short port, const std::string& datagram, const std::string& host = "127.0.0.1");
    // One datagram, or "<timeout>".
    std::string receive();
    void send(unsigned short port, const std::string& datagram, const std::string& host = "127.0.0.1");

private:
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket { io };
};

}
