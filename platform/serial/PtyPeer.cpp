#include "platform/serial/PtyPeer.h"

#include "platform/core/DeviceNodes.h"
#include "platform/core/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace platform {

namespace {
std::runtime_error failure(const std::string& what)
{
    return std::runtime_error("PtyPeer: " + what + ": " + std::strerror(errno));
}

// The terminals of this process's peers by unit device name.
class Terminals {
public:
    void set(const std::string& unitDevice, const std::string& terminal)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (terminal.empty())
            byDevice.erase(unitDevice);
        else
            byDevice[unitDevice] = terminal;
    }
    std::string of(const std::string& unitDevice)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = byDevice.find(unitDevice);
        return found == byDevice.end() ? std::string() : found->second;
    }

private:
    std::mutex mutex;
    std::map<std::string, std::string> byDevice;
};

// Used by the peers' and the devices' threads until the process ends: never destroyed.
Terminals& ownTerminals()
{
    static Terminals* terminals = new Terminals;
    return *terminals;
}
}

std::string ownTerminalOf(const std::string& unitDevice)
{
    return ownTerminals().of(unitDevice);
}

PtyPeer::~PtyPeer()
{
    close();
}

void PtyPeer::open(const std::string& unitDevice)
{
    if (master_ >= 0)
        throw std::runtime_error("PtyPeer: already open");
    if (root().empty())
        throw std::runtime_error("PtyPeer: a simulated serial device needs a platform root");
    if (unitDevice.empty() || unitDevice[0] != '/')
        throw std::runtime_error("PtyPeer: not a unit device name: " + unitDevice);

    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        throw failure("posix_openpt");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        auto error = failure("pseudo-terminal set-up");
        close();
        throw error;
    }
    terminal_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        auto error = failure("open " + terminal_);
        close();
        throw error;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    ownTerminals().set(unitDevice, terminal_);
    unitDevice_ = unitDevice;
    // Another process that runs on the root holds its devices: this one's stays its own.
    if (!ownsRootDevices())
        return;
    std::filesystem::path link = hostPath(unitDevice);
    std::error_code ec;
    std::filesystem::create_directories(link.parent_path(), ec);
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec)))
        std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(terminal_, link, ec);
    if (ec) {
        close();
        throw std::runtime_error("PtyPeer: cannot link " + link.string() + ": " + ec.message());
    }
    link_ = link.string();
    publishDeviceNode(link_);
}

void PtyPeer::start(Receiver receiver)
{
    if (master_ < 0)
        throw std::runtime_error("PtyPeer: not open");
    if (thread_.joinable())
        throw std::runtime_error("PtyPeer: already started");
    receiver_ = std::move(receiver);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void PtyPeer::close()
{
    stopping_ = true;
    if (thread_.joinable()) {
        char b = 0;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
        thread_.join();
    }
    if (!link_.empty()) {
        withdrawDeviceNode(link_);
        link_.clear();
    }
    if (!unitDevice_.empty()) {
        ownTerminals().set(unitDevice_, std::string());
        unitDevice_.clear();
    }
    for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    terminal_.clear();
}

bool PtyPeer::send(const void* data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(sendMutex_);
    auto bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        if (master_ < 0 || stopping_)
            return false;
        ssize_t n = ::write(master_, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p {master_, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
    return true;
}

void PtyPeer::run()
{
    unsigned char buffer[512];
    while (!stopping_) {
        pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int r = ::poll(p, 2, 200);
        if (r < 0 && errno != EINTR)
            return;
        if (r <= 0 || !(p[0].revents & POLLIN))
            continue;
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0 && receiver_)
            receiver_(buffer, static_cast<std::size_t>(n));
    }
}

}
