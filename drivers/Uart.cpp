#include "drivers/Uart.h"

#include "platform/serial/SerialDevice.h"

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace asio = boost::asio;

namespace {

// Opens a unit serial device in raw mode and hands it to `port`; false when it cannot.
bool openDevice(asio::serial_port& port, const std::string& device)
{
    int fd = platform::openSerialDevice(device, O_RDWR);
    if (fd < 0)
        return false;
    boost::system::error_code ec;
    port.assign(fd, ec);
    if (ec) {
        ::close(fd);
        return false;
    }
    return true;
}

// Closes a port and ends its read thread. The close runs on the read thread, which owns
// the port while it reads; the thread is then joined (or detached when it is the caller).
void closeAndEnd(asio::io_context& io, asio::serial_port& port, std::thread& thread)
{
    boost::system::error_code ec;
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        asio::post(io, [&port] {
            boost::system::error_code ignored;
            port.close(ignored);
        });
        thread.join();
    } else if (thread.joinable()) {
        thread.detach();
    }
    port.close(ec);
    io.stop();
}

}

Uart::Uart(std::string device) : _port(_io)
{
    if (!openDevice(_port, device)) {
        std::cout << "no serial Port found: " << device << std::endl;
        return;
    }
    _port.set_option(asio::serial_port_base::baud_rate(115200));
    _port.set_option(asio::serial_port_base::character_size(8));
    _port.set_option(asio::serial_port_base::flow_control(asio::serial_port_base::flow_control::none));
    _port.set_option(asio::serial_port_base::parity(asio::serial_port_base::parity::none));
    _port.set_option(asio::serial_port_base::stop_bits(asio::serial_port_base::stop_bits::one));
    _opened = true;
    StartRead();
    _thread = std::thread([this] { AsyncThread(); });
}

Uart::~Uart()
{
    closeAndEnd(_io, _port, _thread);
}

void Uart::Write(const char* data, unsigned long length)
{
    std::lock_guard<std::mutex> lock(_writeLock);
    if (!_opened || !_port.is_open())
        return;
    asio::write(_port, asio::buffer(data, length));
}

void Uart::SetListener(IPortListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(_listenerLock);
    _listener = listener;
}

void Uart::ReleaseListener(IPortListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(_listenerLock);
    if (_listener == listener)
        _listener = nullptr;
}

void Uart::StartRead()
{
    _port.async_read_some(asio::buffer(_buffer, kReadSize),
                          [this](const boost::system::error_code&, std::size_t transferred) {
                              OnDataReceived(_buffer, transferred);
                          });
}

void Uart::OnDataReceived(const char* data, unsigned long length)
{
    if (length == 0)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(_listenerLock);
        if (_listener)
            _listener->OnDataReceived(data, length);
    }
    StartRead();
}

void Uart::AsyncThread()
{
    _io.run();
}

// --- CUARTPort ---

const unsigned BAUD = 115200;
const unsigned wordsize = 8;
const asio::serial_port_base::flow_control::type FLOW = asio::serial_port_base::flow_control::none;
const asio::serial_port_base::parity::type PARITY = asio::serial_port_base::parity::odd;
const asio::serial_port_base::stop_bits::type STOP = asio::serial_port_base::stop_bits::two;

CUARTPort::CUARTPort() : _port(_io) {}

CUARTPort::~CUARTPort()
{
    Close();
}

bool CUARTPort::Open(const char* device)
{
    if (_port.is_open() || !openDevice(_port, device))
        return false;
    _port.set_option(asio::serial_port_base::baud_rate(BAUD));
    _port.set_option(asio::serial_port_base::character_size(wordsize));
    _port.set_option(asio::serial_port_base::flow_control(FLOW));
    _port.set_option(asio::serial_port_base::parity(PARITY));
    _port.set_option(asio::serial_port_base::stop_bits(STOP));
    _io.restart();
    StartRead();
    _thread = std::thread([this] { _io.run(); });
    return true;
}

void CUARTPort::Close()
{
    closeAndEnd(_io, _port, _thread);
}

void CUARTPort::Write(const char* data, unsigned long length)
{
    if (length == 0 || !_port.is_open())
        return;
    unsigned char header[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24),
    };
    asio::write(_port, asio::buffer(header, sizeof header));
    asio::write(_port, asio::buffer(data, length));
}

void CUARTPort::StartRead()
{
    _port.async_read_some(asio::buffer(_buffer, 128), [this](const boost::system::error_code&, std::size_t n) {
        OnDataRecieved(_buffer, n);
    });
}

void CUARTPort::OnDataRecieved(const char* data, unsigned long length)
{
    if (length == 0)
        return;
    if (IPortListener* listener = _listener.load())
        listener->OnDataReceived(data, length);
    StartRead();
}
