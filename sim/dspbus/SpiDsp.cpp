#include "sim/dspbus/SpiDsp.h"

#include "platform/pins/Pio.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pio = platform::pio;

namespace sim {

namespace {

std::uint8_t reversed(std::uint8_t b)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            r |= static_cast<std::uint8_t>(1u << (7 - i));
    return r;
}

}

unsigned SpiDsp::deviceOf(int index)
{
    static const unsigned devices[4] = {0, 1, 3, 2};
    return index >= 0 && index < 4 ? devices[index] : 0xFF;
}

std::uint32_t SpiDsp::lineOf(int index)
{
    static const std::uint32_t lines[4] = {1u << 2, 1u << 3, 1u << 24, 1u << 15};
    return index >= 0 && index < 4 ? lines[index] : 0;
}

SpiDsp::SpiDsp(int index) : _device(deviceOf(index)), _line(lineOf(index))
{
    _thread = std::thread([this] { run(); });
}

SpiDsp::~SpiDsp()
{
    stop();
}

void SpiDsp::stop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
        _runs.clear();
        _changed.notify_all();
    }
    if (_thread.joinable())
        _thread.join();
}

void SpiDsp::driveLine(bool high)
{
    pio::setInput(pio::A, _line, high);
}

void SpiDsp::setFrameHandler(FrameHandler handler)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _handler = std::move(handler);
}

void SpiDsp::reply(const std::uint8_t* data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stopping || _state != State::Running)
        return;
    for (std::size_t at = 0; at < length; at += 128) {
        std::size_t n = std::min<std::size_t>(128, length - at);
        // Announced here when nothing waits before it and the line is free; else queued
        // for the announcing thread, which announces it once the line is.
        if (!_runs.empty() || !announce(data + at, n))
            _runs.emplace_back(data + at, data + at + n);
    }
    if (!_runs.empty() && !_inFlight)
        _changed.notify_all();
}

bool SpiDsp::announce()
{
    if (_runs.empty() || !announce(_runs.front().data(), _runs.front().size()))
        return false;
    _runs.pop_front();
    return true;
}

bool SpiDsp::announce(const std::uint8_t* data, std::size_t length)
{
    if (_state != State::Running || _inFlight || !pio::signalUnlessPending(pio::A, _line))
        return false;
    std::memcpy(_announced.data(), data, length);
    _announcedLength = length;
    _inFlight = true;
    return true;
}

void SpiDsp::setReset(bool held)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (held) {
        _state = State::Reset;
        _runs.clear();
        _announcedLength = 0;
        _inFlight = false;
        driveLine(true);
    } else if (_state == State::Reset) {
        _state = State::AwaitingImage;
        _image.clear();
        _bootTransfers.clear();
    }
    _changed.notify_all();
}

void SpiDsp::setRunning()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _state = State::Running;
    driveLine(false);
    _changed.notify_all();
}

void SpiDsp::setBootSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _bootSilent = silent;
}

SpiDsp::State SpiDsp::state() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _state;
}

std::vector<std::uint8_t> SpiDsp::image() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _image;
}

std::vector<std::size_t> SpiDsp::bootTransfers() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _bootTransfers;
}

std::vector<std::vector<std::uint8_t>> SpiDsp::frames() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _frames.items();
}

void SpiDsp::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _frames.setOn(on);
    if (!on) {
        _image.clear();
        _bootTransfers.clear();
    }
}

int SpiDsp::reads() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _reads;
}

bool SpiDsp::waitForState(State state, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _state == state; });
}

bool SpiDsp::configure(const platform::spi::Config& config)
{
    return (config.mode & 0xFF) == 8 && config.clockRate > 0;
}

int SpiDsp::write(unsigned deviceWord, const std::uint8_t* data, std::size_t length)
{
    FrameHandler handler;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (deviceWord & kFramedWrite) {
            if (_state != State::Running || length < 4) {
                errno = EIO;
                return -1;
            }
            std::uint32_t n = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16
                | std::uint32_t(data[3]) << 24;
            if (n == 0 || n > 128 || n + 4 != length) {
                errno = EIO;
                return -1;
            }
            if (_frames.on())
                _frames.add(std::vector<std::uint8_t>(data + 4, data + length));
            handler = _handler;
        } else if (deviceWord & kContinuation) {
            if (_state != State::Booting) {
                errno = EIO;
                return -1;
            }
            if (_frames.on()) {
                _bootTransfers.push_back(length);
                for (std::size_t i = 0; i < length; ++i)
                    _image.push_back(reversed(data[i]));
            }
            _state = State::Running;
            if (!_bootSilent)
                driveLine(false);
            _changed.notify_all();
            return static_cast<int>(length);
        } else {
            if (_state != State::AwaitingImage) {
                errno = EIO;
                return -1;
            }
            if (_frames.on()) {
                _bootTransfers.push_back(length);
                for (std::size_t i = 0; i < length; ++i)
                    _image.push_back(reversed(data[i]));
            }
            _state = State::Booting;
            _changed.notify_all();
            return static_cast<int>(length);
        }
    }
    // The frame is handed over where the host wrote it: the transfer, and with it the
    // host's buffer, lasts until this returns.
    if (handler)
        handler(data + 4, length - 4);
    return static_cast<int>(length);
}

int SpiDsp::read(unsigned deviceWord, std::uint8_t* data, std::size_t capacity)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!(deviceWord & kFramedRead) || _state != State::Running) {
        errno = EIO;
        return -1;
    }
    ++_reads;
    if (!_inFlight || _announcedLength == 0)
        return 0;
    std::size_t n = std::min(capacity, _announcedLength);
    std::memcpy(data, _announced.data(), n);
    _announcedLength = 0;
    _inFlight = false;
    // The second edge closes the read; the next run waits until the host has taken it.
    pio::glitch(pio::A, _line);
    if (!_runs.empty())
        _changed.notify_all();
    return static_cast<int>(n);
}

void SpiDsp::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _changed.wait(lock, [&] {
            return _stopping || (_state == State::Running && !_inFlight && !_runs.empty());
        });
        if (_stopping)
            return;
        // Announce only once the host has taken the edges before.
        while (!_stopping && _state == State::Running && (pio::pendingEvents(pio::A) & _line)) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            lock.lock();
        }
        if (_stopping)
            return;
        announce();
    }
}

}
