#pragma once
// The serial byte ports: "/dev/ser5" (digital audio board) and "/dev/ser3" (front panel).
//
// `Uart` opens its device at 115200 baud, 8 data bits, no parity, one stop bit, no flow
// control, reads in the background on a thread of its own and hands every run of
// received bytes to its one listener. Writes are synchronous and serialised by a lock.
// A device that cannot be opened gives a port that ignores writes and never receives.
#include "dspbrowser/IPort.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class Uart : public IPort {
public:
    static constexpr std::size_t kReadSize = 128;

    explicit Uart(std::string device);
    // Closes the port and joins the read thread.
    ~Uart() override;
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;

    // Writes every byte before returning; throws boost::system::system_error ("write: ...")
    // when the device refuses them. Does nothing when the port never opened.
    void Write(const char* data, unsigned long length) override;
    void SetListener(IPortListener* listener) override;
    void ReleaseListener(IPortListener* listener) override;

    bool isOpen() const { return _opened; }

    void StartRead();
    void OnDataReceived(const char* data, unsigned long length);
    void AsyncThread();

private:
    std::mutex _writeLock;
    boost::asio::io_context _io;
    boost::asio::serial_port _port;
    char _buffer[256];
    std::thread _thread;
    // Held while the listener is called and while it is changed, so a listener that was
    // replaced or released is never called again (recursive: a listener may change it).
    std::recursive_mutex _listenerLock;
    IPortListener* _listener = nullptr;
    bool _opened = false;
};

// Line settings of CUARTPort.
extern const unsigned BAUD;
extern const unsigned wordsize;
extern const boost::asio::serial_port_base::flow_control::type FLOW;
extern const boost::asio::serial_port_base::parity::type PARITY;
extern const boost::asio::serial_port_base::stop_bits::type STOP;

// A second serial port: opened after construction, odd parity and two stop bits, and
// every write preceded by its length as a 4-byte little-endian number.
class CUARTPort : public IPort {
public:
    CUARTPort();
    ~CUARTPort() override;
    CUARTPort(const CUARTPort&) = delete;
    CUARTPort& operator=(const CUARTPort&) = delete;

    bool Open(const char* device);
    void Close();
    void Write(const char* data, unsigned long length) override;
    void SetListener(IPortListener* listener) override { _listener.store(listener); }

private:
    void StartRead();
    void OnDataRecieved(const char* data, unsigned long length);

    boost::asio::io_context _io;
    boost::asio::serial_port _port;
    char _buffer[256];
    std::thread _thread;
    std::atomic<IPortListener*> _listener {nullptr};
};
