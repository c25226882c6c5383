#pragma once
// The SPI master buses "/dev/spi0" and "/dev/spi1" as the drivers use them.
//
// A driver opens a bus, configures a device (chip select) with a mode word and a clock,
// and writes to, reads from or sends a command and reads from a device. The device
// argument carries flags in its upper bits that the board's bus service interprets
// (framed DSP write and read, the rest of a DSP boot image); the bus passes the whole
// device word to the device. On the PC each device number of a bus leads to a simulated
// peer connected by a test or a simulator; a device with no peer fails its transfers.
// Transfers on one bus are serialised, as the bus service does.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace spi {

extern const char* const kBus0;  // "/dev/spi0": FPGA (device 2), LCD (device 1)
extern const char* const kBus1;  // "/dev/spi1": the four DSPs (devices 0 to 3)

// The low bits of the device word name the device; the rest are flags.
constexpr unsigned kDeviceMask = 0xFF;

struct Config {
    std::uint32_t mode = 0;      // character length in the low byte, other mode bits above
    std::uint32_t clockRate = 0; // Hz
};

// A simulated peer on one device of a bus. Each call gets the full device word.
class Device {
public:
    virtual ~Device() = default;
    // A configuration for this device; false refuses it.
    virtual bool configure(const Config& config);
    // Takes `length` bytes; returns the count taken, or -1 for a failed transfer.
    virtual int write(unsigned deviceWord, const std::uint8_t* data, std::size_t length) = 0;
    // Gives up to `capacity` bytes; returns the count given, or -1.
    virtual int read(unsigned deviceWord, std::uint8_t* data, std::size_t capacity);
    // Takes a command and answers `length` bytes; returns the count answered, or -1.
    virtual int commandRead(unsigned deviceWord, const std::uint8_t* command, std::size_t commandLength,
                            std::uint8_t* data, std::size_t length);
};

// The bus service calls. Each returns -1 with errno set on failure.
// Opens a bus by its unit path: a handle > 0. ENOENT for an unknown path, ENODEV for a
// bus made absent.
int open(const char* path);
int close(int handle);
// 0 on success; EINVAL for a bad handle, ENODEV for a device without a peer, EIO when
// the peer refuses the configuration.
int setConfig(int handle, unsigned device, const Config& config);
int write(int handle, unsigned deviceWord, const void* data, std::size_t length);
int read(int handle, unsigned deviceWord, void* data, std::size_t length);
int commandRead(int handle, unsigned deviceWord, const void* command, std::size_t commandLength, void* data,
                std::size_t length);

// --- Simulated hardware and test control ---
// Connects a peer to a device of a bus, replacing an earlier one. disconnect() returns
// once no transfer is using the peer.
void connect(const std::string& bus, unsigned device, Device* peer);
void disconnect(const std::string& bus, unsigned device);
// Makes a bus absent (open fails with ENODEV) or present again. Buses are present by default.
void setPresent(const std::string& bus, bool present);
// The configuration last accepted for a device (zeros before any).
Config configOf(const std::string& bus, unsigned device);

}
}
