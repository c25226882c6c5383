#pragma once
// The far end of a simulated serial link.
//
// A PtyPeer opens a pseudo-terminal pair, publishes its terminal side under a unit
// device name below the platform root (ROOT/dev/ser5 -> /dev/pts/N), and runs a
// receiver on its own thread with every run of bytes that the unit side writes. The
// receiver (or any other thread) answers with send(). Simulated boards and panels are
// built on it; the code under test opens the device name with openSerialDevice().
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class PtyPeer {
public:
    using Receiver = std::function<void(const unsigned char* data, std::size_t length)>;

    PtyPeer() = default;
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Opens the pair and links the host path of `unitDevice` to its terminal side,
    // replacing an earlier link there, when this process holds the root's devices
    // (ownsRootDevices); otherwise the pair is this process's alone, found by
    // openSerialDevice() in this process only. Needs a platform root (it never touches the
    // host's own /dev). Throws std::runtime_error on failure.
    void open(const std::string& unitDevice);

    // Starts the thread that hands received bytes to `receiver`.
    void start(Receiver receiver);

    // Stops the thread, removes the link and closes the pair. Safe to call twice.
    void close();

    // Sends bytes to the unit side; waits while the line is full, and gives up only
    // when the peer is closing. Returns false when not everything went out.
    bool send(const void* data, std::size_t length);
    bool send(const std::string& text) { return send(text.data(), text.size()); }

    // The host's name of the terminal side ("/dev/pts/N") and the published link.
    const std::string& terminalPath() const { return terminal_; }
    const std::string& linkPath() const { return link_; }

private:
    void run();

    int master_ = -1;
    int slave_ = -1;   // held open so the line stays up while the unit side reopens it
    int wake_[2] = {-1, -1};
    std::string terminal_;
    std::string link_;
    std::string unitDevice_;
    Receiver receiver_;
    std::thread thread_;
    std::atomic<bool> stopping_ {false};
    std::mutex sendMutex_;
};

// The terminal side of this process's own peer for `unitDevice` ("/dev/pts/N"), or empty.
std::string ownTerminalOf(const std::string& unitDevice);

}
