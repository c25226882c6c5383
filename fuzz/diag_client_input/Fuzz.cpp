// Bytes a TCP client sends: cut into command lines as the line server does, and passed
// through a running binary bridge server to its port unchanged.
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "diag/BinarySocketServer.h"
#include "diag/TextSocketServer.h"
#include "fuzz/Check.h"

namespace {

// Records what the bridge writes; a write of no bytes marks the client's close.
class Port : public IPort {
public:
    void Write(const char* data, unsigned long length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.append(data, length);
        if (length == 0) {
            closed = true;
            changed.notify_all();
        }
    }
    void SetListener(IPortListener*) override {}

    std::mutex mutex;
    std::condition_variable changed;
    std::string received;
    bool closed = false;
};

// libFuzzer's timer signal may interrupt a blocking connect; the connection then goes on
// in the background, so its end is waited for rather than the call repeated.
bool connectTo(int fd, const sockaddr_in& address)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINTR)
        return false;
    pollfd p { fd, POLLOUT, 0 };
    int ready;
    do
        ready = ::poll(&p, 1, -1);
    while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    return ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

void checkLines(const std::string& input)
{
    constexpr std::size_t kMax = 64;
    LineBuffer buffer(kMax);
    std::string taken;
    std::string line;
    // Arrives in runs of 7 bytes, so lines straddle the runs.
    for (std::size_t at = 0; at < input.size(); at += 7) {
        buffer.Append(input.data() + at, std::min<std::size_t>(7, input.size() - at));
        while (buffer.TakeLine(line)) {
            fuzzcheck::check(line.size() <= kMax && line.back() == '\n', "a line ends with its one line feed");
            fuzzcheck::check(line.find('\n') == line.size() - 1, "a line holds one line feed");
            taken += line;
            TextSocketServer::EditLine(line);
        }
        if (buffer.Overflowed())
            break;
    }
    fuzzcheck::check(input.compare(0, taken.size(), taken) == 0, "lines are taken in order, nothing lost");
    fuzzcheck::check(TextSocketServer::FormatLines(input).find("\r\n\r\n") == std::string::npos,
                     "no empty line is sent");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkLines(input);

    static std::shared_ptr<Port> port;
    static BinarySocketServer* server = [] {
        auto* s = new BinarySocketServer([] { return port; }, 0);
        s->Start();
        return s;
    }();
    port = std::make_shared<Port>();

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fuzzcheck::check(connectTo(fd, address), "bridge accepts");
    std::size_t sent = 0;
    while (sent < input.size()) {
        ssize_t n = ::send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        fuzzcheck::check(n > 0, "bridge takes the bytes");
        sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::unique_lock<std::mutex> lock(port->mutex);
    port->changed.wait_for(lock, std::chrono::seconds(20), [] { return port->closed; });
    fuzzcheck::check(port->closed, "the client's close reaches the port");
    fuzzcheck::check(port->received == input, "bytes reach the port unchanged and in order");
    return 0;
}
