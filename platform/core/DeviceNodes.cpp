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
    bool held = false;
    std::string why;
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
// process id in `holder` (0 when the system cannot tell) and, when the lock could not be
// asked for at all, the system's reason in `failure`.
bool lockOrFindHolder(int fd, int& holder, std::string& failure)
{
    // The holder may let go between the refusal and the question: ask again, a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct flock take = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &take) == 0)
            return true;
        if (errno != EACCES && errno != EAGAIN) {
            failure = std::strerror(errno);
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

// The name of the program process `pid` runs, empty when it cannot be read.
std::string programOf(int pid)
{
    if (pid <= 0)
        return std::string();
    std::string name;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return name;
    char buffer[64];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got > 0)
        name.assign(buffer, static_cast<std::size_t>(got));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

// What holds the root, for a refusal: "pixelprobe (process 12)".
std::string holderText(int holder)
{
    if (holder <= 0)
        return "another process";
    const std::string program = programOf(holder);
    return (program.empty() ? std::string("a process") : program) + " (process " + std::to_string(holder) + ")";
}

}

RootClaim claimRoot()
{
    Claim& c = claim();
    std::lock_guard<std::mutex> lock(c.mutex);
    const std::string current = root();
    if (current.empty())
        return RootClaim { true, false, 0, std::string() };
    if (current != c.root) {
        if (c.fd >= 0)
            ::close(c.fd);
        c.root = current;
        c.fd = -1;
        c.owned = false;
        c.holder = 0;
        c.held = false;
        c.why.clear();
        const std::string path = hostPath("/sim/owner.lock");
        const std::string folder = std::filesystem::path(path).parent_path().string();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // A lock that cannot be taken is no lock held: the process owns nothing of the root.
        const int fd = ec ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        std::string failure;
        if (ec) {
            c.why = "its folder " + folder + " cannot be made: " + ec.message();
        } else if (fd < 0) {
            c.why = "its lock " + path + " cannot be opened: " + std::strerror(errno);
        } else if (!lockOrFindHolder(fd, c.holder, failure)) {
            ::close(fd);
            c.held = failure.empty();
            c.why = c.held ? "in use by " + holderText(c.holder)
                                    : "its lock " + path + " cannot be taken: " + failure;
        } else {
            // Held until the process ends. A record lock goes when the process closes any
            // descriptor of the file: this one is the only one it opens.
            c.fd = fd;
            c.owned = true;
        }
    }
    return RootClaim { c.owned, c.held, c.holder, c.why };
}

bool ownsRootDevices()
{
    return claimRoot().owned;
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
