// Console input over the plain TCP server and its UDP socket with logins required, as the
// unit runs them: the first byte picks TCP, UDP or both, the source address (one of four of
// the loopback), and whether a second connection, of that address or the next, sends the
// same stream and resets: at once (perhaps before it is accepted); before the first, idle
// until the first comes (it gives way); or after the first is in, once its logins have had a
// moment to wait behind the first's (and, from another failing address, for the budget the
// failing share); the rest goes to a TCP
// client as one stream (its end half-closes the connection) and, cut at NUL bytes, as
// datagrams of one UDP sender of that address. The unit has one user, "op" (password "secret"), who may read "Strip".
// Afterwards another UDP sender that never logged in must still be refused, and no reply
// may say a login succeeded for anyone but "op", and the input's connection is let in and
// greeted unless its racer came at the same moment (the racer may then be in first, and the
// input's connection a newcomer that an address whose logins fail lately, as the inputs' wrong
// passwords make theirs within the guard's memory, closes to make way). Every input must end
// without a crash, a hang or a leak. The unit has one place for a connection not logged in, so that one of
// the input's connections makes way for the other.
#include "framework/config/Security.h"
#include "framework/console/ConsoleServer.h"
#include "framework/core/Dispatcher.h"
#include "framework/storage/Storage.h"
#include "fuzz/Check.h"
#include "tests/framework/console/ConsoleTree.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace Vorn;

namespace {

const char* const refusedGet = "get Main\\Strip\\SV\\Mute\n";

struct Unit {
    Unit()
    {
        tree.iface().enableValidation(true);
        tree.addReader(security);
        storage.addDataProvider("Mem", &store);
        ConsoleServerSettings settings;
        settings.bindAddress = "127.0.0.1";
        settings.maxDelayMs = 2;
        // The waits after failed logins are as short as the tests make them: the checks and
        // their bounds run as on the unit, only sooner.
        settings.failedLoginDelayMs = 1;
        settings.failedLoginSpacingMs = 1;
        settings.failingLoginCpuPercent = 100;
        // Two connections of an input are enough to have one make way for the other.
        settings.maxPendingLogins = 1;
        settings.maxClients = 3;
        server = std::make_unique<ConsoleManager>(dispatcher, &tree.iface(), 0, true, true, settings);
        server->enableSecurity(&security);
        server->enableStorage(&storage);
        server->setMultiDevice(true);
    }
    consoletest::ConsoleTree tree;
    SecurityManager security;
    MemDataBlockProvider store;
    StorageManager storage;
    ThreadedDispatcher dispatcher;
    std::unique_ptr<ConsoleManager> server;
};

sockaddr_in loopback(unsigned short port, unsigned int host = 1)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + host);
    return address;
}

// A socket bound to the loopback address 127.0.0.`host`.
int socketFrom(int type, unsigned int host)
{
    const int fd = ::socket(AF_INET, type, 0);
    const sockaddr_in address = loopback(0, host);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

void setTimeout(int fd, int seconds, int milliseconds = 0)
{
    timeval tv {};
    tv.tv_sec = seconds;
    tv.tv_usec = milliseconds * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// A blocking connect that libFuzzer's timer signal may interrupt: the connection goes on
// in the background and is waited for.
bool connectTo(int fd, const sockaddr_in& address)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINTR)
        return false;
    for (;;) {
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            return true;
        if (errno != ENOTCONN)
            return false;
        ::usleep(1000);
    }
}

void checkLogins(const std::string& replies)
{
    const std::string marker = "connect logged in as ";
    for (size_t at = replies.find(marker); at != std::string::npos; at = replies.find(marker, at + 1))
        fuzzcheck::check(replies.compare(at + marker.size(), 3, "op\n") == 0, "only op logs in");
}

// How the second connection of an input races the first.
enum class Race {
    None,
    // It sends the input and resets at once.
    AtOnce,
    // It is in first and idle until the first connection comes, then sends and resets.
    First,
    // It comes once the first is in, sends the input, and resets a moment later.
    After,
};

// Waits for `event` up to a while: a server that never lets the event happen still ends the
// input.
void await(std::shared_future<void> event)
{
    event.wait_for(std::chrono::seconds(2));
}

// Sends the input from a connection of its own and resets it: at once, or as `race` says,
// with `in` set once it was greeted and `other` the first connection's greeting.
void resetSession(unsigned short port, const std::string& input, unsigned int host, Race race, std::promise<void>& in,
                  std::shared_future<void> other)
{
    if (race == Race::After)
        await(other);
    const int fd = socketFrom(SOCK_STREAM, host);
    if (connectTo(fd, loopback(port))) {
        if (race != Race::AtOnce) {
            setTimeout(fd, 2);
            char greeting[64];
            (void)::recv(fd, greeting, sizeof greeting, 0);
        }
        in.set_value();
        if (race == Race::First)
            await(other);
        ::send(fd, input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // Its logins wait behind the first connection's a moment before it goes.
        if (race != Race::AtOnce)
            ::usleep(20000);
        const linger reset { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    } else {
        in.set_value();
    }
    ::close(fd);
}

// The input from a connection and all it got back; `greeted` is set at its first reply.
std::string tcpSession(unsigned short port, const std::string& input, unsigned int host, std::promise<void>* greeted = nullptr)
{
    const int fd = socketFrom(SOCK_STREAM, host);
    fuzzcheck::check(connectTo(fd, loopback(port)), "the server accepts");
    setTimeout(fd, 20);
    // Sent beside the reading, so that neither side's buffers fill.
    auto sender = std::async(std::launch::async, [fd, &input] {
        size_t sent = 0;
        while (sent < input.size()) {
            const ssize_t n = ::send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
    });
    std::string replies;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        fuzzcheck::check(got >= 0, "the server ends the client in time");
        if (greeted) {
            greeted->set_value();
            greeted = nullptr;
        }
        if (got == 0)
            break;
        replies.append(buffer, static_cast<size_t>(got));
    }
    if (greeted)
        greeted->set_value();
    sender.wait();
    ::close(fd);
    return replies;
}

// One datagram and its reply ("" when none came).
std::string exchange(int fd, unsigned short port, const std::string& datagram)
{
    const sockaddr_in address = loopback(port);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Unit unit;
    static const int checker = [] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        setTimeout(fd, 10);
        return fd;
    }();
    if (size < 1)
        return 0;
    const unsigned short port = unit.server->getPort();
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const unsigned int host = 1 + data[0] / 3 % 4;
    const bool racing = data[0] / 12 % 2 != 0;
    const unsigned int racerHost = data[0] / 24 % 2 != 0 ? host % 4 + 1 : host;
    static const Race races[] = { Race::AtOnce, Race::First, Race::After };
    const Race race = racing ? races[data[0] / 48 % 3] : Race::None;

    if (data[0] % 3 != 1) {
        std::promise<void> racerIn;
        std::promise<void> greeted;
        std::shared_future<void> greetedEvent = greeted.get_future().share();
        auto racer = std::async(std::launch::async, [&] {
            if (race != Race::None)
                resetSession(port, input, racerHost, race, racerIn, greetedEvent);
        });
        if (race == Race::First)
            await(racerIn.get_future().share());
        const std::string replies = tcpSession(port, input, host, &greeted);
        checkLogins(replies);
        // Who gave way: never the input's connection once in. A racer that came first and
        // idles gives way to it (once its grace has passed, or at once when its address
        // guesses) or the server's room lets it in; a racer that comes after it is greeted
        // closes it, if at all, after its greeting.
        if (race != Race::AtOnce)
            fuzzcheck::check(replies.rfind("Zynbus Console\r\n", 0) == 0, "the input's connection is let in, greeted");
        racer.wait();
    }
    if (data[0] % 3 != 0) {
        const int sender = socketFrom(SOCK_DGRAM, host);
        // Before a login a short datagram gets no answer: it is not waited for long (an
        // answer that comes later is read, and checked, with the next one).
        setTimeout(sender, 0, 300);
        size_t start = 0;
        while (start <= input.size()) {
            size_t end = input.find('\0', start);
            if (end == std::string::npos)
                end = input.size();
            const std::string datagram = input.substr(start, std::min<size_t>(end - start, 2000));
            if (!datagram.empty())
                checkLogins(exchange(sender, port, datagram));
            start = end + 1;
        }
        ::close(sender);
    }
    const std::string reply = exchange(checker, port, refusedGet);
    fuzzcheck::check(reply.empty() || reply.rfind("error ", 0) == 0, "a sender that never logged in is refused");
    // The input's connections are over once their threads have ended and their consoles have
    // gone on the dispatcher: only then is what they held checked for leaks.
    for (int i = 0; i < 10000 && unit.server->clientCount() != 0; ++i)
        ::usleep(1000);
    fuzzcheck::check(unit.server->clientCount() == 0, "the connections' threads end");
    std::promise<void> drained;
    unit.dispatcher.postFunction([&drained] { drained.set_value(); });
    drained.get_future().wait();
    return 0;
}
