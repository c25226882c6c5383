// Clients of the consoles of a running `model`, booted in a temporary root on its
// simulators. The tests and the program share a network namespace of their own (see
// CMakeLists.txt), where the tests reach the unit's fixed ports 19272 and 19273 as a user
// does, logging in first. Shared by the console tests of each theme: the unit, its users and
// its floods.
#pragma once

#include "framework/config/PasswordHash.h"
#include "framework/config/Security.h"
#include "framework/core/PeriodicTrace.h"
#include "tests/framework/console/Peer.h"
#include "tests/support/ModelProcess.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <vector>
#include <memory>
#include <mutex>
#include <thread>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <unistd.h>

namespace consolemodel {

using consoletest::TcpPeer;
using consoletest::UdpPeer;
using testsupport::ModelProcess;

constexpr const char* locate = "this\\Node\\SV\\Locate";
constexpr const char* login = "connect admin pw\n";
constexpr const char* loggedIn = "connect logged in as admin\n";

// The unit booted with its built-in login, stopped in order after each test; each theme's
// fixture is one.
struct ConsoleUnit : ::testing::Test {
    ConsoleUnit()
    {
        // The built-in login the unit starts with.
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        unit.start({ "-eth", "lo" });
        booted = unit.waitFor("Running Model");
    }
    ~ConsoleUnit() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    ModelProcess unit;
    bool booted = false;
};

// A plain-text user of 19272, greeted and logged in.
inline std::unique_ptr<TcpPeer> loggedInUser()
{
    auto user = std::make_unique<TcpPeer>(19272);
    EXPECT_EQ("Zynbus Console\r\n", user->read(16));
    user->send(login);
    EXPECT_EQ(loggedIn, user->readUntil("\n"));
    return user;
}

// A reply of exactly `length` bytes: the error reply names the path as typed.
inline std::string commandOfReplyLength(size_t length) { return "get " + std::string(length - 9, 'q') + "\n"; }


// A plain-text login from a connection of its own (from `from`, or 127.0.0.1): the answer,
// and in `ms` how long it took from connecting.
inline std::string loginFrom(const std::string& from, const std::string& line, long* ms = nullptr)
{
    const auto since = std::chrono::steady_clock::now();
    TcpPeer peer(19272, "127.0.0.1", from);
    peer.read(16);
    peer.send(line);
    const std::string answer = peer.readUntil("\n");
    if (ms)
        *ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    return answer;
}

// Threads that run a piece of work again and again until stopped, however the test ends.
struct Repeating {
    std::atomic<bool> going { true };
    std::vector<std::thread> threads;
    void run(std::function<void(int)> work, int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this, work, i] {
                while (going) try {
                    work(i);
                } catch (const std::exception&) {
                    // Closed by the unit: the work goes on.
                }
            });
    }
    void stop()
    {
        going = false;
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }
    ~Repeating() { stop(); }
};

// How long guesses waited for their answers, and when each answer came.
struct GuessWaits {
    std::mutex mutex;
    std::vector<std::pair<std::chrono::steady_clock::time_point, long>> waits;
    void add(long ms)
    {
        std::lock_guard<std::mutex> lock(mutex);
        waits.emplace_back(std::chrono::steady_clock::now(), ms);
    }
    // The median wait of the guesses answered since `since`, 0 when none was.
    long medianSince(std::chrono::steady_clock::time_point since)
    {
        std::vector<long> since_;
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [at, ms] : waits)
            if (at >= since)
                since_.push_back(ms);
        if (since_.empty())
            return 0;
        std::nth_element(since_.begin(), since_.begin() + static_cast<std::ptrdiff_t>(since_.size() / 2), since_.end());
        return since_[since_.size() / 2];
    }
};

// The processor time a process has taken, from /proc (its threads gone included).
inline std::chrono::milliseconds processorTimeOf(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which ends at the last ')': state is the third
    // field, utime and stime the fourteenth and fifteenth.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::atol(field.c_str());
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// Every thread of the unit on one processor (those it makes later inherit it).
inline void pinToOneProcessor(const testsupport::ModelProcess& unit, int processor)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ASSERT_TRUE(unit.runOn(one));
}

// The threads of a process (its "Threads:" line), -1 when it cannot be read.
inline int threadsOf(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// Every thread of the unit on all the host's processors again.
inline void unpin(const testsupport::ModelProcess& unit)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int i = 0; i < CPU_SETSIZE && i < static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); ++i)
        CPU_SET(i, &all);
    unit.runOn(all);
}

// What a plain-text user gets from connecting from `from` and sending `lines` at once: the
// milliseconds until it was greeted and until its last answer, and the answers; "closed"
// when the unit closed it first.
struct Outcome {
    long greetedMs = -1;
    long answeredMs = -1;
    std::string answers;
    // When each answer came.
    std::string times;
};

inline Outcome userOf(const std::string& from, const std::string& lines, int answers = 1)
{
    Outcome outcome;
    const auto since = std::chrono::steady_clock::now();
    auto ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    };
    try {
        TcpPeer peer(19272, "127.0.0.1", from);
        if (peer.read(16) != "Zynbus Console\r\n")
            return Outcome { -1, -1, "closed", "" };
        outcome.greetedMs = ms();
        peer.send(lines);
        for (int i = 0; i < answers; ++i) {
            const std::string answer = peer.readUntil("\n");
            outcome.answers += answer.empty() ? "closed" : answer;
            outcome.times += std::to_string(ms()) + " ms ";
            if (answer.empty())
                break;
        }
        outcome.answeredMs = ms();
    } catch (const std::exception&) {
        outcome.answers += "closed";
    }
    return outcome;
}

// Guessing connections, `at` a time, each from the next of `addresses` addresses, each sending
// one wrong login and leaving once it is answered.
inline void guessFrom(Repeating& flood, std::atomic<int>& next, int at, int addresses, GuessWaits& waits)
{
    flood.run([&next, &waits, addresses](int) {
        const int i = next++ % addresses;
        long ms = 0;
        loginFrom("127.3." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), "connect admin wrong\n", &ms);
        waits.add(ms);
    }, at);
}

} // namespace consolemodel

using namespace consolemodel;
