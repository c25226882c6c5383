#include "platform/spi/Spi.h"

#include "platform/interrupt/Interrupt.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace platform {
namespace spi {

const char* const kBus0 = "/dev/spi0";
const char* const kBus1 = "/dev/spi1";

bool Device::configure(const Config&)
{
    return true;
}

int Device::read(unsigned, std::uint8_t*, std::size_t)
{
    errno = EIO;
    return -1;
}

int Device::commandRead(unsigned, const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t)
{
    errno = EIO;
    return -1;
}

namespace {

struct Bus {
    bool present = true;
    // The peer of each device number: changed under `transfer` and the service lock, so
    // either one is enough to read it.
    std::array<Device*, kDeviceMask + 1> peers {};
    std::map<unsigned, Config> configs;
    // Held for a whole transfer: one transfer at a time on a bus.
    std::recursive_mutex transfer;
};

// An open handle and its bus, found without a lock: handle h lives in slot h % kSlots.
// Handle numbers are never given twice, so a slot read again with the same number still
// belongs to that handle; buses live as long as the process.
struct Slot {
    std::atomic<int> handle {0};
    std::atomic<Bus*> bus {nullptr};
};

constexpr int kSlots = 1024;

struct Service {
    std::mutex mutex;
    std::map<std::string, Bus> buses;
    std::array<Slot, kSlots> slots;
    int nextHandle = 1;

    Service()
    {
        buses[kBus0];
        buses[kBus1];
    }
};

Service& service()
{
    static Service s;
    return s;
}

// Finds the bus of a handle; null with errno set when the handle is not open.
Bus* busOf(int handle)
{
    if (handle > 0) {
        Slot& slot = service().slots[static_cast<std::size_t>(handle % kSlots)];
        if (slot.handle.load(std::memory_order_acquire) == handle) {
            Bus* bus = slot.bus.load(std::memory_order_acquire);
            // Closed and the slot taken again meanwhile: the number is gone.
            if (slot.handle.load(std::memory_order_acquire) == handle)
                return bus;
        }
    }
    errno = EBADF;
    return nullptr;
}

template <class Call>
int transfer(int handle, unsigned deviceWord, Call call)
{
    Bus* bus = busOf(handle);
    if (!bus)
        return -1;
    // An interrupt a device raises during the transfer wakes its waiters once the bus is
    // free again (declared before the lock, so it ends after it): an interrupt thread woken
    // at once would only find the bus held.
    interrupt::DeferredWakeups deferred;
    std::lock_guard<std::recursive_mutex> lock(bus->transfer);
    Device* peer = bus->peers[deviceWord & kDeviceMask];
    if (!peer) {
        errno = ENODEV;
        return -1;
    }
    int n = call(*peer);
    if (n < 0 && errno == 0)
        errno = EIO;
    return n;
}

}

int open(const char* path)
{
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    auto it = s.buses.find(path);
    if (it == s.buses.end()) {
        errno = ENOENT;
        return -1;
    }
    if (!it->second.present) {
        errno = ENODEV;
        return -1;
    }
    // The next number whose slot is free.
    for (int tries = 0; tries < kSlots; ++tries) {
        int handle = s.nextHandle++;
        Slot& slot = s.slots[static_cast<std::size_t>(handle % kSlots)];
        if (slot.handle.load(std::memory_order_relaxed) != 0)
            continue;
        slot.bus.store(&it->second, std::memory_order_release);
        slot.handle.store(handle, std::memory_order_release);
        return handle;
    }
    errno = EMFILE;
    return -1;
}

int close(int handle)
{
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (handle <= 0 || s.slots[static_cast<std::size_t>(handle % kSlots)].handle.load() != handle) {
        errno = EBADF;
        return -1;
    }
    s.slots[static_cast<std::size_t>(handle % kSlots)].handle.store(0, std::memory_order_release);
    return 0;
}

int setConfig(int handle, unsigned device, const Config& config)
{
    Bus* bus = busOf(handle);
    if (!bus)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(bus->transfer);
    Device* peer = bus->peers[device & kDeviceMask];
    if (!peer) {
        errno = ENODEV;
        return -1;
    }
    if (!peer->configure(config)) {
        errno = EIO;
        return -1;
    }
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.mutex);
    bus->configs[device & kDeviceMask] = config;
    return 0;
}

int write(int handle, unsigned deviceWord, const void* data, std::size_t length)
{
    errno = 0;
    return transfer(handle, deviceWord, [&](Device& peer) {
        return peer.write(deviceWord, static_cast<const std::uint8_t*>(data), length);
    });
}

int read(int handle, unsigned deviceWord, void* data, std::size_t length)
{
    errno = 0;
    return transfer(handle, deviceWord, [&](Device& peer) {
        return peer.read(deviceWord, static_cast<std::uint8_t*>(data), length);
    });
}

int commandRead(int handle, unsigned deviceWord, const void* command, std::size_t commandLength, void* data,
                std::size_t length)
{
    errno = 0;
    return transfer(handle, deviceWord, [&](Device& peer) {
        return peer.commandRead(deviceWord, static_cast<const std::uint8_t*>(command), commandLength,
                                static_cast<std::uint8_t*>(data), length);
    });
}

void connect(const std::string& busPath, unsigned device, Device* peer)
{
    Service& s = service();
    Bus* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        bus = &s.buses[busPath];
    }
    std::lock_guard<std::recursive_mutex> lock(bus->transfer);
    std::lock_guard<std::mutex> guard(s.mutex);
    bus->peers[device & kDeviceMask] = peer;
    bus->configs.erase(device & kDeviceMask);
}

void disconnect(const std::string& busPath, unsigned device)
{
    Service& s = service();
    Bus* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.buses.find(busPath);
        if (it == s.buses.end())
            return;
        bus = &it->second;
    }
    std::lock_guard<std::recursive_mutex> lock(bus->transfer);
    std::lock_guard<std::mutex> guard(s.mutex);
    bus->peers[device & kDeviceMask] = nullptr;
    bus->configs.erase(device & kDeviceMask);
}

void setPresent(const std::string& busPath, bool present)
{
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.buses[busPath].present = present;
}

Config configOf(const std::string& busPath, unsigned device)
{
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.buses.find(busPath);
    if (it == s.buses.end())
        return Config();
    auto c = it->second.configs.find(device & kDeviceMask);
    return c == it->second.configs.end() ? Config() : c->second;
}

}
}
