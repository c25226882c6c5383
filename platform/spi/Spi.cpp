#include "platform/spi/Spi.h"

#include "platform/interrupt/Interrupt.h"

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
    std::map<unsigned, Device*> peers;
    std::map<unsigned, Config> configs;
    // Held for a whole transfer: one transfer at a time on a bus.
    std::recursive_mutex transfer;
};

struct Service {
    std::mutex mutex;
    std::map<std::string, Bus> buses;
    std::map<int, std::string> handles;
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
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.handles.find(handle);
    if (it == s.handles.end()) {
        errno = EBADF;
        return nullptr;
    }
    return &s.buses[it->second];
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
    Device* peer = nullptr;
    {
        Service& s = service();
        std::lock_guard<std::mutex> guard(s.mutex);
        auto it = bus->peers.find(deviceWord & kDeviceMask);
        if (it != bus->peers.end())
            peer = it->second;
    }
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
    int handle = s.nextHandle++;
    s.handles[handle] = path;
    return handle;
}

int close(int handle)
{
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.handles.erase(handle) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int setConfig(int handle, unsigned device, const Config& config)
{
    Bus* bus = busOf(handle);
    if (!bus)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(bus->transfer);
    Device* peer = nullptr;
    {
        Service& s = service();
        std::lock_guard<std::mutex> guard(s.mutex);
        auto it = bus->peers.find(device & kDeviceMask);
        if (it != bus->peers.end())
            peer = it->second;
    }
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
    bus->peers.erase(device & kDeviceMask);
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
