#include "diag/CSocketPort.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <csignal>

namespace asio = boost::asio;
using asio::ip::tcp;

CSocketPort::CSocketPort() : _socket(_io)
{
    std::signal(SIGPIPE, SIG_IGN);
}

CSocketPort::~CSocketPort()
{
    Close();
}

bool CSocketPort::Open(const char* host, int port)
{
    asio::ip::address address = asio::ip::make_address(host);  // throws on text that is no address
    boost::system::error_code ec;
    _socket.connect(tcp::endpoint(address, static_cast<unsigned short>(port)), ec);
    if (ec) {
        _socket.close(ec);
        return false;
    }
    _open = true;
    StartRead();
    _thread = std::make_unique<std::thread>([this] { AsyncThread(); });
    return true;
}

void CSocketPort::Write(const char* data, unsigned long length)
{
    if (!_open || length == 0)
        return;
    asio::write(_socket, asio::buffer(data, length));
}

void CSocketPort::SetListener(IPortListener* listener)
{
    std::lock_guard<std::mutex> lock(_listenerMutex);
    _listener = listener;
}

void CSocketPort::Close()
{
    bool wasOpen = _open.exchange(false);
    if (_thread) {
        // The close runs on the reading thread, which then runs out of work and ends.
        asio::post(_io, [this] {
            boost::system::error_code ec;
            _socket.close(ec);
        });
        if (_thread->get_id() == std::this_thread::get_id()) {
            _thread->detach();
        } else {
            _thread->join();
        }
        _thread.reset();
    }
    if (wasOpen && _socket.is_open())
        _socket.close();
}

void CSocketPort::StartRead()
{
    _socket.async_receive(asio::buffer(_buffer, kBufferSize),
                          [this](const boost::system::error_code& ec, std::size_t count) {
                              OnDataRecieved(_buffer, ec ? 0 : count);
                          });
}

void CSocketPort::OnDataRecieved(const char* data, std::size_t count)
{
    if (count == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(_listenerMutex);
        if (_listener) {
            try {
                _listener->OnDataReceived(data, count);
            } catch (const std::exception&) {
                // The listener could not pass the bytes on; reading goes on.
            }
        }
    }
    StartRead();
}

void CSocketPort::AsyncThread()
{
    _io.run();
}
