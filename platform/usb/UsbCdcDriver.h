#pragma once
// The device side of the USB serial (CDC) cable to the desktop management tool.
//
// On the PC the cable is a Unix stream socket at a unit path under the platform root
// ("/dev/usbcdc0" by default): a desktop tool connecting to it is the host configuring
// the device, the tool leaving is the host suspending it. One host at a time; a second
// one waits until the first has left. Received bytes are handed to the listener in
// packets of at most maxPacketSize bytes, on the link's own I/O thread; suspend and
// configuration are reported on the plug thread, always before the bytes that follow them.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Receiver of the link's events.
class ICDCDriverListener {
public:
    virtual void OnDriverSuspended() = 0;
    virtual void OnDriverResumed() = 0;
    // `data` is only valid during the call: the link reuses its buffer at once.
    virtual void OnDataReceived(unsigned char* data, unsigned long len) = 0;
    virtual ~ICDCDriverListener() = default;
};

class RilboxDriver {
public:
    virtual ~RilboxDriver() = default;
    // 0 when the link is up, 1 when it cannot be started.
    virtual int Start() = 0;
    virtual void Stop() = 0;
    // 0 sent, -1 not sent, 2 handed over but not completed within the write time limit.
    virtual int Write(const unsigned char* data, unsigned long len) = 0;
    virtual void SetListener(ICDCDriverListener* l) { listener.store(l); }

protected:
    std::atomic<ICDCDriverListener*> listener { nullptr };
};

class RilboxUSBCDCDriver : public RilboxDriver {
public:
    static constexpr const char* defaultSocketPath = "/dev/usbcdc0";
    static constexpr int stateSuspended = 0;
    static constexpr int stateConfigured = 5;
    static constexpr unsigned maxPacketSize = 512;
    static constexpr unsigned receiveBufferSize = 1024;
    static constexpr int defaultWriteTimeoutMs = 5000;

    // The process's one link, on the default socket path, created on first use.
    static RilboxUSBCDCDriver* GetInstance();

    // A link on the unit path `socketPath`; the write time limit is given in milliseconds.
    explicit RilboxUSBCDCDriver(std::string socketPath = defaultSocketPath,
                                int writeTimeoutMs = defaultWriteTimeoutMs);
    ~RilboxUSBCDCDriver() override;
    RilboxUSBCDCDriver(const RilboxUSBCDCDriver&) = delete;
    RilboxUSBCDCDriver& operator=(const RilboxUSBCDCDriver&) = delete;

    int Start() override;
    // Ends both threads, drops the host and removes the socket. Start may be called again.
    void Stop() override;
    int Write(const unsigned char* data, unsigned long len) override;

    // stateConfigured while a host is connected, stateSuspended otherwise.
    int GetState() const { return state_.load(); }
    // The host path of the socket a desktop tool connects to.
    std::string hostSocketPath() const;

private:
    void interruptThread();
    void plugThread();
    // Wakes the interrupt thread; reads the pipe under the driver lock, so a Stop() on
    // another thread cannot close it in between.
    void wake();
    void dropHost();
    void completeTransfer(int status);
    bool openListener();

    std::string socketPath_;
    int writeTimeoutMs_;

    std::atomic<int> state_ { stateSuspended };
    std::atomic<bool> running_ { false };
    std::atomic<bool> stopping_ { false };

    int listenFd_ = -1;
    int hostFd_ = -1;
    int wakePipe_[2] = { -1, -1 };
    std::thread intrThread_;
    std::thread plugThread_;

    // Suspend and configuration events: posted by the I/O thread, taken by the plug thread.
    sem_t plugSemaphore_;
    std::atomic<unsigned> plugPosted_ { 0 };
    std::atomic<unsigned> plugHandled_ { 0 };

    // The transfer in progress, guarded by driverMutex_.
    std::recursive_mutex driverMutex_;
    std::vector<unsigned char> transmitBuffer_;
    size_t transmitOffset_ = 0;
    bool transferActive_ = false;

    // Write completion handshake.
    std::mutex sentMutex_;
    std::condition_variable sentCondition_;
    bool writePending_ = false;
    int writeStatus_ = 0;

    std::vector<unsigned char> receiveBuffer_;
    int lastTransferCount_ = 0;
};

}
