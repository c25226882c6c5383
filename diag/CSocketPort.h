#pragma once
// A byte port over an outgoing TCP connection: Open connects, Write sends, and received
// bytes go to the listener on the port's own reading thread. One port serves one
// connection.
#include "dspbrowser/IPort.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class CSocketPort : public IPort {
public:
    static constexpr unsigned kBufferSize = 128;

    CSocketPort();
    ~CSocketPort() override;
    CSocketPort(const CSocketPort&) = delete;
    CSocketPort& operator=(const CSocketPort&) = delete;

    // Connects to a numeric IPv6 or IPv4 address; false when no connection was made.
    // Text that is no address throws.
    bool Open(const char* host, int port);
    // Sends every byte; nothing when the port is not open. A send error throws.
    void Write(const char* data, unsigned long length) override;
    // Replaces the listener; waits for a delivery in progress to finish.
    void SetListener(IPortListener* listener) override;
    // Closes the connection and waits for the reading thread to leave.
    void Close();

private:
    void StartRead();
    void OnDataRecieved(const char* data, std::size_t count);
    void AsyncThread();

    IPortListener* _listener = nullptr;
    std::mutex _listenerMutex;
    boost::asio::io_context _io;
    boost::asio::ip::tcp::socket _socket;
    char _buffer[kBufferSize];
    std::unique_ptr<std::thread> _thread;
    std::atomic<bool> _open {false};
};
