#pragma once
// One DSP on "/dev/spi1" as the controller sees it: its reset line, its boot stream,
// its framed transfers and its interrupt line.
//
// Held in reset while PIO A pin 19 is low. Released, it takes its loader image as the
// host sends it, bit-reversed: the first 1536 bytes as a plain write, the rest with the
// continuation flag 0x8000; then it pulls its interrupt line low to signal the end of
// its boot. Running, it takes framed writes (flag 0x2000: a 4-byte little-endian length
// and the data) and hands each frame to its handler; each reply run (1 to 128 bytes) is
// announced with a falling edge on its line, read by the host with flag 0x1000, and the
// read is closed with a second falling edge. The line stays low between frames, so an
// edge is a short high glitch; the next frame is announced only once the host has taken
// the previous edge.
#include "platform/spi/Spi.h"
#include "sim/Record.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class SpiDsp : public platform::spi::Device {
public:
    static constexpr std::size_t kBootHead = 1536;
    static constexpr unsigned kContinuation = 0x8000;
    static constexpr unsigned kFramedWrite = 0x2000;
    static constexpr unsigned kFramedRead = 0x1000;

    enum class State { Reset, AwaitingImage, Booting, Running };
    using FrameHandler = std::function<void(const std::uint8_t* frame, std::size_t length)>;

    // DSP1 to DSP4 for index 0 to 3: device 0, 1, 3, 2 and line pin 2, 3, 24, 15 of PIO A.
    explicit SpiDsp(int index);
    ~SpiDsp() override;
    SpiDsp(const SpiDsp&) = delete;
    SpiDsp& operator=(const SpiDsp&) = delete;

    static unsigned deviceOf(int index);
    static std::uint32_t lineOf(int index);
    unsigned device() const { return _device; }
    std::uint32_t line() const { return _line; }

    // Called with every frame the host writes, on the host's writing thread.
    void setFrameHandler(FrameHandler handler);
    // Queues one reply run for the host (split into runs of at most 128 bytes).
    void reply(const std::uint8_t* data, std::size_t length);

    // The reset line as the DSP sees it (true: held in reset).
    void setReset(bool held);
    // Skips the boot: running at once with the line low, as after a boot.
    void setRunning();
    // A DSP that never signals the end of its boot.
    void setBootSilent(bool silent);

    State state() const;
    // The loader image as it was before the host reversed its bits.
    std::vector<std::uint8_t> image() const;
    // The sizes of the boot transfers taken, in order.
    std::vector<std::size_t> bootTransfers() const;
    // The framed writes taken (the newest kFrameLimit).
    std::vector<std::vector<std::uint8_t>> frames() const;
    // Records the boot stream and the frames; on by default, off for a long-running unit.
    void setRecording(bool on);
    static constexpr std::size_t kFrameLimit = 16384;
    int reads() const;
    bool waitForState(State state, int timeoutMs) const;
    // Stops announcing; queued runs are dropped.
    void stop();

    bool configure(const platform::spi::Config& config) override;
    int write(unsigned deviceWord, const std::uint8_t* data, std::size_t length) override;
    int read(unsigned deviceWord, std::uint8_t* data, std::size_t capacity) override;

private:
    // Announces queued runs the host cannot announce at once, as the line frees.
    void run();
    // Announces the next queued run when the DSP runs, no run is in flight and the host
    // has taken the edges before; caller holds the mutex.
    bool announce();
    // Announces `length` (1 to 128) bytes under the same conditions; caller holds the mutex.
    bool announce(const std::uint8_t* data, std::size_t length);
    void driveLine(bool high);

    const unsigned _device;
    const std::uint32_t _line;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    State _state = State::Reset;
    bool _bootSilent = false;
    std::vector<std::uint8_t> _image;
    std::vector<std::size_t> _bootTransfers;
    Record<std::vector<std::uint8_t>, kFrameLimit> _frames;
    // Runs waiting for the line; a run that finds it free is announced at once, without
    // being queued.
    std::deque<std::vector<std::uint8_t>> _runs;
    std::array<std::uint8_t, 128> _announced {};
    std::size_t _announcedLength = 0;
    bool _inFlight = false;
    int _reads = 0;
    bool _stopping = false;
    FrameHandler _handler;
    std::thread _thread;
};

}
