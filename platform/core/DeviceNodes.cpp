#include "platform/core/DeviceNodes.h"

#include "platform/core/Paths.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// A fixed table, so that a signal handler walks it without taking a lock or allocating.
struct Slot {
    std::atomic<bool> used {false};
    char path[512] = {};
};
constexpr int kSlots = 32;
Slot slots[kSlots];
std::mutex tableMutex;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

const sigset_t& endSignals()
{
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int signal : kEndSignals)
            sigaddset(&s, signal);
        return s;
    }();
    return set;
}

void removeOnExit()
{
    removeDeviceNodes();
}

}

bool ownsRootDevices()
{
    // One claim at a time: the root's, taken the first time it is asked for; a process whose
    // root changes (a test's temporary roots) claims the new one and lets the old one go.
    struct Claim {
        std::mutex mutex;
        std::string root;
        int fd = -1;
        bool owned = true;
    };
    static Claim* claim = new Claim; // asked for until the process ends: never destroyed
    std::lock_guard<std::mutex> lock(claim->mutex);
    const std::string current = root();
    if (current.empty())
        return true;
    if (current == claim->root)
        return claim->owned;
    if (claim->fd >= 0)
        ::close(claim->fd);
    claim->root = current;
    claim->fd = -1;
    claim->owned = true;
    const std::string path = hostPath("/sim/owner.lock");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        claim->owned = false;
        return false;
    }
    // Held until the process ends: the system lets it go at any end, a crash included.
    claim->fd = fd;
    return true;
}

void publishDeviceNode(const std::string& hostPath)
{
    static const bool atExit = std::atexit(removeOnExit) == 0;
    (void)atExit;
    if (hostPath.empty() || hostPath.size() >= sizeof slots[0].path)
        return;
    std::lock_guard<std::mutex> lock(tableMutex);
    Slot* free = nullptr;
    for (Slot& slot : slots) {
        if (slot.used.load() && hostPath == slot.path)
            return;
        if (!slot.used.load() && !free)
            free = &slot;
    }
    if (!free)
        return;
    std::memcpy(free->path, hostPath.c_str(), hostPath.size() + 1);
    free->used.store(true);
}

void withdrawDeviceNode(const std::string& hostPath)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    for (Slot& slot : slots) {
        if (slot.used.load() && hostPath == slot.path) {
            slot.used.store(false);
            break;
        }
    }
    ::unlink(hostPath.c_str());
}

void removeDeviceNodes() noexcept
{
    for (Slot& slot : slots)
        if (slot.used.exchange(false))
            ::unlink(slot.path);
}

void holdEndSignals()
{
    pthread_sigmask(SIG_BLOCK, &endSignals(), nullptr);
}

void endOnHeldSignal()
{
    int signal = SIGTERM;
    while (sigwait(&endSignals(), &signal) != 0) {
    }
    removeDeviceNodes();
    // The signal ends the process as it would have without being held: unblocked, it is
    // delivered at once. Where it is held back all the same (a sanitizer that delivers
    // signals only at its own points), the process ends with the shell's status for it.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    _exit(128 + signal);
}

}
