#include "platform/usb/UsbCdcDriver.h"

#include "platform/core/DeviceNodes.h"
#include "platform/core/Paths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace platform {

RilboxUSBCDCDriver* RilboxUSBCDCDriver::GetInstance()
{
    static RilboxUSBCDCDriver instance;
    return &instance;
}

RilboxUSBCDCDriver::RilboxUSBCDCDriver(std::string socketPath, int writeTimeoutMs)
    : socketPath_(std::move(socketPath))
    , writeTimeoutMs_(writeTimeoutMs)
    , receiveBuffer_(receiveBufferSize)
{
    ::sem_init(&plugSemaphore_, 0, 0);
}

RilboxUSBCDCDriver::~RilboxUSBCDCDriver()
{
    Stop();
    ::sem_destroy(&plugSemaphore_);
}

std::string RilboxUSBCDCDriver::hostSocketPath() const
{
    return platform::hostPath(socketPath_);
}

bool RilboxUSBCDCDriver::openListener()
{
    std::string path = hostSocketPath();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // A socket left behind by an earlier run is replaced; anything else at the path is kept.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());

    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listenFd_, 1) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    int pipe[2];
    if (::pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(path.c_str());
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(driverMutex_);
    wakePipe_[0] = pipe[0];
    wakePipe_[1] = pipe[1];
    publishDeviceNode(path);
    return true;
}

int RilboxUSBCDCDriver::Start()
{
    if (running_)
        return 0;
    if (!openListener())
        return 1;
    stopping_ = false;
    plugPosted_ = 0;
    plugHandled_ = 0;
    try {
        intrThread_ = std::thread(&RilboxUSBCDCDriver::interruptThread, this);
    } catch (const std::system_error&) {
        std::printf("error starting usbIntrThread\n");
        std::fflush(stdout);
        Stop();
        return 1;
    }
    try {
        plugThread_ = std::thread(&RilboxUSBCDCDriver::plugThread, this);
    } catch (const std::system_error&) {
        std::printf("error starting plugThread\n");
        std::fflush(stdout);
        Stop();
        return 1;
    }
    running_ = true;
    return 0;
}

void RilboxUSBCDCDriver::Stop()
{
    stopping_ = true;
    wake();
    ::sem_post(&plugSemaphore_);
    if (intrThread_.joinable())
        intrThread_.join();
    if (plugThread_.joinable())
        plugThread_.join();
    while (::sem_trywait(&plugSemaphore_) == 0) {
    }
    {
        std::lock_guard<std::recursive_mutex> lock(driverMutex_);
        if (hostFd_ >= 0) {
            ::close(hostFd_);
            hostFd_ = -1;
        }
        if (transferActive_) {
            transferActive_ = false;
            completeTransfer(1);
        }
    }
    state_ = stateSuspended;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        withdrawDeviceNode(hostSocketPath());
    }
    {
        // Writers read the pipe under this lock, so none writes to a closed (or reused)
        // descriptor.
        std::lock_guard<std::recursive_mutex> lock(driverMutex_);
        for (int& fd : wakePipe_) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    running_ = false;
}

void RilboxUSBCDCDriver::wake()
{
    std::lock_guard<std::recursive_mutex> lock(driverMutex_);
    if (wakePipe_[1] < 0)
        return;
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &byte, 1);
}

void RilboxUSBCDCDriver::completeTransfer(int status)
{
    std::lock_guard<std::mutex> lock(sentMutex_);
    writePending_ = false;
    writeStatus_ = status;
    sentCondition_.notify_all();
}

void RilboxUSBCDCDriver::dropHost()
{
    {
        std::lock_guard<std::recursive_mutex> lock(driverMutex_);
        if (hostFd_ < 0)
            return;
        ::close(hostFd_);
        hostFd_ = -1;
        state_ = stateSuspended;
        if (transferActive_) {
            transferActive_ = false;
            completeTransfer(1);
        }
    }
    ++plugPosted_;
    ::sem_post(&plugSemaphore_);
}

int RilboxUSBCDCDriver::Write(const unsigned char* data, unsigned long len)
{
    std::unique_lock<std::recursive_mutex> driverLock(driverMutex_);
    if (state_ != stateConfigured || hostFd_ < 0 || transferActive_)
        return -1;
    if (len == 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(sentMutex_);
        writePending_ = true;
        writeStatus_ = 0;
    }
    // The link keeps its own copy, so a transfer that outlives the time limit never
    // reads a buffer the caller has reused.
    transmitBuffer_.assign(data, data + len);
    transmitOffset_ = 0;
    transferActive_ = true;
    wake();
    driverLock.unlock();

    std::unique_lock<std::mutex> lock(sentMutex_);
    bool completed = sentCondition_.wait_for(lock, std::chrono::milliseconds(writeTimeoutMs_),
                                             [this] { return !writePending_; });
    if (!completed)
        return 2;
    return writeStatus_ == 0 ? 0 : -1;
}

void RilboxUSBCDCDriver::interruptThread()
{
    while (!stopping_) {
        pollfd fds[2] {};
        fds[0].fd = wakePipe_[0];
        fds[0].events = POLLIN;
        nfds_t count = 1;
        int host;
        bool sending;
        {
            std::lock_guard<std::recursive_mutex> lock(driverMutex_);
            host = hostFd_;
            sending = transferActive_;
        }
        // Bytes wait while a suspend or configuration is being reported, so that the
        // listener always sees the event before the data that follow it.
        bool eventsReported = plugHandled_.load() == plugPosted_.load();
        if (host < 0) {
            fds[1].fd = listenFd_;
            fds[1].events = POLLIN;
            count = 2;
        } else if (eventsReported || sending) {
            fds[1].fd = host;
            fds[1].events = static_cast<short>((eventsReported ? POLLIN : 0) | (sending ? POLLOUT : 0));
            count = 2;
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (stopping_)
            break;
        if (count < 2 || fds[1].revents == 0)
            continue;

        if (host < 0) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            {
                std::lock_guard<std::recursive_mutex> lock(driverMutex_);
                hostFd_ = fd;
                state_ = stateConfigured;
            }
            ++plugPosted_;
            ::sem_post(&plugSemaphore_);
            continue;
        }

        short revents = fds[1].revents;
        if (sending && (revents & (POLLOUT | POLLERR | POLLHUP))) {
            std::lock_guard<std::recursive_mutex> lock(driverMutex_);
            ssize_t n = ::send(host, transmitBuffer_.data() + transmitOffset_,
                               transmitBuffer_.size() - transmitOffset_, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                transmitOffset_ += static_cast<size_t>(n);
                if (transmitOffset_ == transmitBuffer_.size()) {
                    transferActive_ = false;
                    completeTransfer(0);
                }
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                dropHost();
                continue;
            }
        }
        if (eventsReported && (revents & (POLLIN | POLLERR | POLLHUP))) {
            ssize_t n = ::recv(host, receiveBuffer_.data(), maxPacketSize, MSG_DONTWAIT);
            if (n > 0) {
                lastTransferCount_ = static_cast<int>(n);
                if (ICDCDriverListener* l = listener.load())
                    l->OnDataReceived(receiveBuffer_.data(), static_cast<unsigned long>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                dropHost();
            }
        }
    }
}

void RilboxUSBCDCDriver::plugThread()
{
    for (;;) {
        while (::sem_wait(&plugSemaphore_) != 0 && errno == EINTR) {
        }
        if (stopping_)
            break;
        int state = state_.load();
        if (ICDCDriverListener* l = listener.load()) {
            if (state == stateSuspended)
                l->OnDriverSuspended();
            else if (state == stateConfigured)
                l->OnDriverResumed();
        }
        ++plugHandled_;
        wake();
    }
}

}
