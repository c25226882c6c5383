#include "platform/core/DeviceNodes.h"

#include "platform/core/Paths.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cerrno>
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

namespace {

// The one claim of the process: the root's, taken the first time it is asked for; a process
// whose root changes (a test's temporary roots) claims the new one and lets the old one go.
struct Claim {
    std::mutex mutex;
    std::string root;
    int fd = -1;
    bool owned = true;
    int holder = 0;
};

Claim& claim()
{
    static Claim* made = new Claim; // asked for until the process ends: never destroyed
    return *made;
}

// A write lock on the whole file: the system tells another process that asks for it which
// process holds it, and lets it go at any end of the holder, a crash included.
struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

// Takes the lock on `fd`, or learns who holds it: true when taken; false with the holder's
// process id in `holder` (0 when the system cannot tell).
bool lockOrFindHolder(int fd, int& holder)
{
    // The holder may let go between the refusal and the question: ask again, a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct flock take = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &take) == 0)
            return true;
        if (errno != EACCES && errno != EAGAIN) {
            holder = 0;
            return false;
        }
        struct flock asked = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_GETLK, &asked) == 0 && asked.l_type != F_UNLCK) {
            holder = asked.l_pid;
            return false;
        }
    }
    holder = 0;
    return false;
}

}

bool claimRoot(int& holder)
{
    Claim& c = claim();
    std::lock_guard<std::mutex> lock(c.mutex);
    const std::string current = root();
    holder = 0;
    if (current.empty())
        return true;
    if (current == c.root) {
        holder = c.holder;
        return c.owned;
    }
    if (c.fd >= 0)
        ::close(c.fd);
    c.root = current;
    c.fd = -1;
    c.owned = true;
    c.holder = 0;
    const std::string path = hostPath("/sim/owner.lock");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return true;
    if (!lockOrFindHolder(fd, c.holder)) {
        ::close(fd);
        c.owned = false;
        holder = c.holder;
        return false;
    }
    // Held until the process ends. A record lock goes when the process closes any
    // descriptor of the file: this one is the only one it opens.
    c.fd = fd;
    return true;
}

bool ownsRootDevices()
{
    int holder = 0;
    return claimRoot(holder);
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
