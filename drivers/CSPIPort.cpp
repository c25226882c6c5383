#include "drivers/CSPIPort.h"

#include "platform/spi/Spi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pio = platform::pio;
namespace spi = platform::spi;

CSPIPort::CSPIPort() = default;

CSPIPort::~CSPIPort()
{
    if (isOpen())
        Close();
    pio::unmap(_pioA);
}

std::uint32_t CSPIPort::lineMask(unsigned device)
{
    switch (device) {
    case 0:
        return 0x4;
    case 1:
        return 0x8;
    case 2:
        return 0x8000;
    case 3:
        return 0x1000000;
    default:
        return 0;
    }
}

bool CSPIPort::Open(const char* path, unsigned device)
{
    int fd = spi::open(path);
    if (fd <= 0) {
        std::fprintf(stderr, "SPI open failed, _spi_fd = %d errno = %d\n", fd, errno);
        return false;
    }
    _readActive = false;
    _writeActive = false;
    _device = device;
    spi::Config config;
    config.mode = 0x1008;
    config.clockRate = 50000000;
    if (spi::setConfig(fd, device, config) != 0)
        std::fprintf(stderr, "spi_setcfg failed.\n");
    pio::unmap(_pioA);
    _pioA = pio::map(pio::windowAddress(pio::A), pio::kWindowSize);
    if (!_pioA)
        std::perror("mmap failed");
    _spiFd = fd;
    return true;
}

void CSPIPort::Close()
{
    // The register window stays mapped: the interrupt thread may still be looking at the
    // line while the port closes. It is replaced at the next Open.
    int fd = _spiFd.exchange(0);
    if (fd > 0)
        spi::close(fd);
    std::lock_guard<std::mutex> lock(_handshakeMutex);
    _handshakeDone.notify_all();
}

bool CSPIPort::waitForHandshake()
{
    auto busy = [this] { return _readActive.load() || _writeActive.load(); };
    // The usual case: no handshake in progress, nothing to wait on.
    if (!busy())
        return isOpen();
    std::unique_lock<std::mutex> lock(_handshakeMutex);
    // Counted before the flags are looked at again under the lock: the edge that ends the
    // handshake then either is seen here or sees this writer and wakes it.
    WaitingWriter waiting(_waitingWriters);
    auto waited = std::chrono::milliseconds(0);
    while (busy() && isOpen()) {
        if (waited >= _handshakeLimit) {
            std::printf("Write error: read handshake did not end; sending anyway.\n");
            std::fflush(stdout);
            _readActive = false;
            break;
        }
        // Report each full second spent waiting; go on as soon as the handshake ends.
        auto step = std::min(std::chrono::milliseconds(1000), _handshakeLimit - waited);
        if (!_handshakeDone.wait_for(lock, step, [&] { return !busy() || !isOpen(); })) {
            waited += step;
            std::printf("Write error: read/write active.\n");
            std::fflush(stdout);
        }
    }
    return isOpen();
}

void CSPIPort::Write(const char* data, unsigned long length)
{
    if (length == 0 || !isOpen())
        return;
    std::lock_guard<std::mutex> lock(_writeMutex);
    if (!waitForHandshake())
        return;
    _txLength = static_cast<std::uint32_t>(length);
    if (length > kMaxFrame) {
        std::printf("Write error: byteCount Large.\n");
        std::fflush(stdout);
        return;
    }
    for (int i = 0; i < 4; ++i)
        _txFrame[i] = static_cast<unsigned char>(_txLength >> (8 * i));
    std::memcpy(_txFrame + 4, data, length);
    _writeActive = true;
    spi::write(_spiFd.load(), _device | kFramedWrite, _txFrame, length + 4);
    _writeActive = false;
}

void CSPIPort::Process(const unsigned& interruptStatus)
{
    std::uint32_t mask = lineMask(_device);
    int fd = _spiFd.load();
    if (!(interruptStatus & mask) || fd <= 0)
        return;
    // Without the register window the level cannot be checked; the event is taken as it came.
    if (_pioA && (_pioA.read(pio::kPinData) & mask)) {
        std::printf("Process error: Int High.\n");
        std::fflush(stdout);
        return;
    }
    if (_readActive) {
        _readActive = false;
        // Only a writer held back by this handshake needs waking; the usual exchange has none.
        if (_waitingWriters.load() > 0) {
            std::lock_guard<std::mutex> lock(_handshakeMutex);
            _handshakeDone.notify_all();
        }
        return;
    }
    _readActive = true;
    _readCount = spi::read(fd, _device | kFramedRead, _rxBuffer, kMaxFrame);
    if (_readCount >= 1 && _readCount <= static_cast<int>(kMaxFrame)) {
        if (IPortListener* listener = _listener.load())
            listener->OnDataReceived(_rxBuffer, static_cast<unsigned long>(_readCount));
    } else {
        std::printf("PortDIntThread error: read size.\n");
        std::fflush(stdout);
    }
}
