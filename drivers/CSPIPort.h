#pragma once
// The byte port through which one DSP's module browser talks to its DSP: one device on
// the SPI bus "/dev/spi1".
//
// A write goes out at once as one framed SPI write: a 4-byte little-endian length and
// up to 128 data bytes. Incoming data is read only when the DSP signals on its
// interrupt line; the DSP driver's interrupt thread calls Process() with PIO A's
// interrupt status. Each frame takes two falling edges: the first makes the port read
// the frame, the second ends the read; writes wait from the first edge to the second.
#include "dspbrowser/IPort.h"
#include "platform/pins/Pio.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CSPIPort : public IPort {
public:
    static constexpr unsigned kMaxFrame = 128;
    static constexpr unsigned kFramedWrite = 0x2000;
    static constexpr unsigned kFramedRead = 0x1000;

    CSPIPort();
    ~CSPIPort() override;
    CSPIPort(const CSPIPort&) = delete;
    CSPIPort& operator=(const CSPIPort&) = delete;

    bool Open(const char* path, unsigned device);
    void Close();
    bool isOpen() const { return _spiFd.load() > 0; }

    void Write(const char* data, unsigned long length) override;
    void SetListener(IPortListener* listener) override { _listener.store(listener); }
    void Process(const unsigned& interruptStatus);

    // The PIO A pin bit of a device's interrupt line (0 for a device without one).
    static std::uint32_t lineMask(unsigned device);

    // How long a write waits at most for a read handshake to end before it gives the
    // handshake up (a DSP whose frame could not be read may never end it).
    void setHandshakeLimit(std::chrono::milliseconds limit) { _handshakeLimit = limit; }

private:
    // Waits until no read handshake or write is in progress; false when the port closed.
    bool waitForHandshake();

    std::atomic<IPortListener*> _listener {nullptr};
    std::atomic<int> _spiFd {0};
    unsigned _device = 0;
    std::atomic<bool> _readActive {false};
    std::atomic<bool> _writeActive {false};
    int _readCount = 0;
    char _rxBuffer[kMaxFrame] = {};
    unsigned char _txFrame[4 + kMaxFrame] = {};
    std::uint32_t _txLength = 0;
    platform::pio::Window _pioA;

    std::mutex _writeMutex;               // one frame being built and sent at a time
    std::mutex _handshakeMutex;           // with the condition: wakes a waiting writer
    std::condition_variable _handshakeDone;
    // Writers waiting on the condition.
    std::atomic<int> _waitingWriters {0};
    struct WaitingWriter {
        explicit WaitingWriter(std::atomic<int>& count) : count(count) { ++count; }
        ~WaitingWriter() { --count; }
        std::atomic<int>& count;
    };
    std::chrono::milliseconds _handshakeLimit {5000};
};
