#include "platform/serial/SerialDevice.h"

#include "platform/core/DeviceNodes.h"
#include "platform/core/Paths.h"
#include "platform/serial/PtyPeer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace platform {

std::string serialDevicePath(const std::string& unitDevice)
{
    // A process that simulates the device but does not hold the root's devices reaches its
    // own directly, never another process's link of the same name. A process that only opens
    // devices (fabkindler) claims nothing.
    const std::string own = ownTerminalOf(unitDevice);
    if (!own.empty() && !ownsRootDevices())
        return own;
    return hostPath(unitDevice);
}

bool makeRaw(int fd)
{
    termios t {};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL
                                        | IXON | IXOFF | IXANY | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP);
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

namespace {

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// For a link: whether it still names the terminal it was made for. A terminal is made
// before its link, so a terminal changed after the link is a later one with the number.
bool freshLink(const std::string& path, const struct stat& link)
{
    char target[256];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const std::string name(target, static_cast<std::size_t>(length));
    struct stat terminal {};
    return name.rfind("/dev/pts/", 0) == 0 && ::stat(target, &terminal) == 0 && S_ISCHR(terminal.st_mode)
        && !before(link.st_mtim, terminal.st_ctim);
}

}

int openSerialDevice(const std::string& unitDevice, int flags)
{
    const std::string path = serialDevicePath(unitDevice);
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && !freshLink(path, link)) {
        errno = ENXIO;
        return -1;
    }
    int fd = ::open(path.c_str(), flags | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::isatty(fd) && !makeRaw(fd)) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

void waitReadable(int fd, std::chrono::microseconds timeout)
{
    if (timeout.count() <= 0)
        return;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd p {fd, POLLIN, 0};
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        timespec ts {static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
        int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r == 0)
            return;
        if (r > 0 && (p.revents & POLLIN))
            return;
        if (r < 0 && errno == EINTR)
            continue;
        // Not open or in error without input: nothing will wake us, so spend the rest of
        // the time. (A hung-up terminal reports POLLIN with POLLHUP and returned above.)
        std::this_thread::sleep_until(deadline);
        return;
    }
}

}
