// Clients of the consoles of a running `model`, booted in a temporary root on its
// simulators. The test and the program share a network namespace of their own (see
// CMakeLists.txt), where the test reaches the unit's fixed ports 19272 and 19273 as a user
// does, logging in first: plain text, both websocket handshakes and framings, UDP, a real
// browser, and sixteen clients for a minute.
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

using consoletest::TcpPeer;
using consoletest::UdpPeer;
using testsupport::ModelProcess;

namespace {

const char* const locate = "this\\Node\\SV\\Locate";
const char* const login = "connect admin pw\n";
const char* const loggedIn = "connect logged in as admin\n";

struct ConsoleModelTest : ::testing::Test {
    ConsoleModelTest()
    {
        // The built-in login the unit starts with.
        unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        unit.start({ "-eth", "lo" });
        booted = unit.waitFor("Running Model");
    }
    ~ConsoleModelTest() override
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    ModelProcess unit;
    bool booted = false;
};

// A plain-text user of 19272, greeted and logged in.
std::unique_ptr<TcpPeer> loggedInUser()
{
    auto user = std::make_unique<TcpPeer>(19272);
    EXPECT_EQ("Zynbus Console\r\n", user->read(16));
    user->send(login);
    EXPECT_EQ(loggedIn, user->readUntil("\n"));
    return user;
}

// A reply of exactly `length` bytes: the error reply names the path as typed.
std::string commandOfReplyLength(size_t length) { return "get " + std::string(length - 9, 'q') + "\n"; }

}

TEST_F(ConsoleModelTest, PlainTextAndUdp)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer peer(19272);
    EXPECT_EQ("Zynbus Console\r\n", peer.read(16));
    peer.send(std::string("get ") + locate + "\n");
    EXPECT_EQ("error \"this\\Node\\SV\\Locate\"\n", peer.readUntil("\n"));
    peer.send(login);
    EXPECT_EQ(loggedIn, peer.readUntil("\n"));
    peer.send("ls\n");
    EXPECT_EQ(0u, peer.readUntil("endls\n").find("ls \"\\\\\"\n\tthis : \n"));
    peer.send(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readUntil("\n"));
    peer.send("lc this\\Node\n");
    const std::string children = peer.readUntil("endlc\n");
    EXPECT_NE(std::string::npos, children.find("\tPresets\n")) << children;
    peer.send(std::string("sub ") + locate + "\n");
    EXPECT_EQ("subr \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readUntil("\n"));

    // UDP: one datagram of lines, one reply datagram; the UDP console starts at the device,
    // and each sender logs in for itself.
    UdpPeer udp;
    EXPECT_EQ(std::string(loggedIn) + "setr \"\\\\Node\\SV\\Locate\" \"On\"\nget \"\\\\Node\\SV\\Locate\" \"On\"\n",
              udp.exchange(19272, std::string(login) + "set Node\\SV\\Locate On\nget Node\\SV\\Locate\n"));
    EXPECT_EQ("set \"\\\\this\\Node\\SV\\Locate\" \"On\"\n", peer.readUntil("\n"));
    UdpPeer stranger;
    EXPECT_EQ("error login required\n", stranger.exchange(19272, "set Node\\SV\\Locate Off"));
    EXPECT_EQ(std::string(loggedIn) + "setr \"\\\\Node\\SV\\Locate\" \"Off\"\n",
              udp.exchange(19273, std::string(login) + "set Node\\SV\\Locate Off"));
    EXPECT_EQ("set \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readUntil("\n"));

    // A write of no bytes deletes the block, and says so only when it is gone.
    auto reply = [&] {
        std::string line;
        while (line.empty() || line == "\n")
            line = peer.readUntil("\n");
        return line;
    };
    peer.send("write config\\scratch 3\n");
    EXPECT_EQ("writer OK\n", reply());
    peer.send("abc\n");
    EXPECT_EQ("writer Received\n", reply());
    peer.send("write config\\scratch 0\n");
    EXPECT_EQ("writer Deleted\n", reply());
    // The store reads a missing block as empty.
    peer.send("read config\\scratch\n");
    EXPECT_EQ("readr config\\scratch 0\n", reply());
    // Nothing to transfer: the next line is a command of its own, not swallowed.
    peer.send("read settings\\ConsoleSecurity\n");
    EXPECT_EQ("readr settings\\ConsoleSecurity 0\n", reply());
    peer.send("write settings\\ConsoleSecurity 3\n");
    EXPECT_EQ("writer OK\n", reply());
    peer.send("on\n");
    EXPECT_EQ("writer Received\n", reply());
    // Exactly the announced bytes follow "readr", a setting stored without a line end and a
    // binary block alike: the next answer comes directly after them.
    const std::string next = std::string("get \"\\\\") + locate + "\" \"Off\"\n";
    peer.send(std::string("read settings\\NodeName\nget ") + locate + "\n");
    EXPECT_EQ("readr settings\\NodeName 10\n", reply());
    EXPECT_EQ("Corvelan24", peer.read(10));
    EXPECT_EQ(next, peer.readUntil("\n"));
    peer.send(std::string("read config\\\nget ") + locate + "\n");
    const std::string announced = peer.readUntil("\n");
    ASSERT_EQ(0u, announced.rfind("readr config\\ ", 0)) << announced;
    const size_t length = std::strtoul(announced.c_str() + 14, nullptr, 10);
    ASSERT_GT(length, 0u) << announced;
    EXPECT_EQ(length, peer.read(length).size());
    EXPECT_EQ(next, peer.readUntil("\n"));

    // The built-in login: deleting it brings the shipped one back, and the answer says the
    // setting was deleted.
    const std::string other = Vorn::SecurityManager::makeLoginSetting("other", "secret");
    peer.send("write settings\\AdminLogin " + std::to_string(other.size()) + "\n");
    EXPECT_EQ("writer OK\n", reply());
    peer.send(other);
    EXPECT_EQ("writer Received\n", reply());
    peer.send("write settings\\AdminLogin 0\n");
    EXPECT_EQ("writer Deleted\n", reply());
    {
        TcpPeer next(19272);
        EXPECT_EQ("Zynbus Console\r\n", next.read(16));
        next.send(login);
        EXPECT_EQ(loggedIn, next.readUntil("\n"));
    }

    // Node controls out of their range reach the node and do nothing: no configuration
    // switch, no backup. The configuration reads the active one again.
    peer.send("get this\\Node\\SV\\Configuration\n");
    const std::string active = reply();
    EXPECT_EQ(0u, active.find("get \"\\\\this\\Node\\SV\\Configuration\" ")) << active;
    peer.send("set this\\Node\\SV\\Configuration 9\n");
    peer.readUntil("\n");
    EXPECT_TRUE(unit.waitFor("*****************Configuration Change to 9 Refused")) << unit.output();
    peer.send("get this\\Node\\SV\\Configuration\n");
    EXPECT_EQ(active, reply());
    peer.send("set this\\Node\\SV\\Backup 2\n");
    peer.readUntil("\n");
    EXPECT_TRUE(unit.waitFor("Backing up System: 2")) << unit.output();
    EXPECT_FALSE(unit.saw("setActiveConfig: 6")) << unit.output();
    EXPECT_FALSE(unit.saw("Backup: ")) << unit.output();

    // A client that sends its lines and shuts its sending side gets every answer.
    for (int i = 0; i < 5; ++i) {
        TcpPeer half(19272);
        half.send(std::string(login) + "ls\n");
        half.shutdownSend();
        const std::string answers = half.readToClose();
        EXPECT_EQ(0u, answers.find(std::string("Zynbus Console\r\n") + loggedIn + "ls ")) << answers;
        EXPECT_EQ(answers.size() - 6, answers.find("endls\n")) << answers;
    }

    peer.send("exit\n");
    EXPECT_EQ("bye", peer.readUntil("bye"));
}

// Connections that never log in, on both consoles and more than either holds, shut no
// user out; senders that have not logged in get no more back than they send, and push
// out no login.
TEST_F(ConsoleModelTest, StrangersShutNoUserOut)
{
    ASSERT_TRUE(booted) << unit.output();
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 40; ++i)
        for (unsigned short port : { 19272, 19273 })
            idle.push_back(std::make_unique<TcpPeer>(port));
    for (unsigned short port : { 19272, 19273 }) {
        TcpPeer user(port);
        if (port == 19272)
            EXPECT_EQ("Zynbus Console\r\n", user.read(16));
        else
            user.handshake();
        if (port == 19272) {
            user.send(login);
            EXPECT_EQ(loggedIn, user.readUntil("\n")) << port;
        } else {
            user.sendFrame(login);
            EXPECT_EQ(loggedIn, user.readFrame()) << port;
        }
    }
    UdpPeer udp;
    EXPECT_EQ(loggedIn, udp.exchange(19272, login));
    for (int i = 0; i < 40; ++i) {
        UdpPeer stranger;
        EXPECT_EQ("error login required\n", stranger.exchange(19272, std::string("get ") + locate));
    }
    // Nothing longer than the datagram: a short one that a longer answer would follow gets
    // none, on both ports; a login not checked is answered "error try later" when that fits.
    UdpPeer shortOne("127.0.0.4");
    shortOne.waitAtMost(std::chrono::milliseconds(500));
    for (unsigned short port : { 19272, 19273 })
        for (const char* datagram : { "?", "ls", "subs", "locks" })
            EXPECT_EQ("<timeout>", shortOne.exchange(port, datagram)) << port << " " << datagram;
    EXPECT_EQ("<timeout>", shortOne.exchange(19272, "connect admin wrong"));
    // The answers that come are waited for as long as a busy host may take.
    shortOne.waitAtMost(std::chrono::seconds(10));
    EXPECT_EQ("error try later\n", shortOne.exchange(19273, "connect admin wrong"));
    shortOne.waitAtMost(std::chrono::milliseconds(500));
    EXPECT_EQ("<timeout>", shortOne.exchange(19272, "connect a b"));
    // An answer no longer than the datagram comes whole, however short.
    shortOne.waitAtMost(std::chrono::seconds(10));
    EXPECT_EQ(1u, shortOne.exchange(19272, "x").size());
    EXPECT_EQ("get \"\\\\Node\\SV\\Locate\" \"Off\"\n", udp.exchange(19272, "get Node\\SV\\Locate"));
}

// Connections waiting to log in make way for users when the server is full: with 16 of
// them held, 32 users log in one after another and all stay in.
TEST_F(ConsoleModelTest, AFullConsoleMakesWayForUsers)
{
    ASSERT_TRUE(booted) << unit.output();
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 16; ++i) {
        idle.push_back(std::make_unique<TcpPeer>(19272));
        EXPECT_EQ("Zynbus Console\r\n", idle.back()->read(16));
    }
    std::vector<std::unique_ptr<TcpPeer>> users;
    for (int i = 0; i < 32; ++i) {
        users.push_back(std::make_unique<TcpPeer>(19272));
        EXPECT_EQ("Zynbus Console\r\n", users.back()->read(16)) << i;
        users.back()->send(login);
        EXPECT_EQ(loggedIn, users.back()->readUntil("\n")) << i;
    }
    for (auto& user : users) {
        user->send(std::string("get ") + locate + "\n");
        EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user->readUntil("\n"));
    }
}

// A user who connects and logs in while the unit is busy (a configuration's first visit
// keeps its main thread for a while) stays in when a burst of 16 connections arrives: a
// connection whose login line has arrived is never the one that makes way.
TEST_F(ConsoleModelTest, ALoginWaitingForABusyUnitIsNotClosedToMakeWay)
{
    ASSERT_TRUE(booted) << unit.output();
    auto admin = loggedInUser();
    admin->send("set this\\Node\\SV\\Configuration 1\n");
    ASSERT_TRUE(unit.waitFor("Activating config: 1")) << unit.output();
    TcpPeer user(19272);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send(login);
    // The unit has read the line before the burst comes; it answers it once the switch is
    // done.
    ASSERT_TRUE(user.readByServer());
    std::vector<std::unique_ptr<TcpPeer>> burst;
    for (int i = 0; i < 16; ++i) {
        burst.push_back(std::make_unique<TcpPeer>(19272));
        EXPECT_EQ("Zynbus Console\r\n", burst.back()->read(16)) << i;
    }
    // The switch was still running when the burst came.
    EXPECT_FALSE(unit.saw("Config 1 now active")) << unit.output();
    EXPECT_EQ(loggedIn, user.readUntil("\n"));
    EXPECT_TRUE(unit.waitToSee("Config 1 now active")) << unit.output();
    user.send(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user.readUntil("\n"));
}

// Password guessers shut no user of another address out, on plain text, websocket and UDP
// alike: connections that send one wrong login and reset, connections that keep wrong logins
// waiting, and sixteen datagrams of 166 wrong logins each (from as many addresses) sent once.
// Users log in while the guessing goes on, stay in, and once it stops log in again.
TEST_F(ConsoleModelTest, GuessersShutNoUserOut)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string guesser = "127.0.0.2";
    const std::string wrong = "connect admin wrong\n";
    std::string datagram;
    for (int i = 0; i < 166; ++i)
        datagram += "connect a b\n";
    for (int i = 0; i < 16; ++i) {
        UdpPeer sender("127.0.1." + std::to_string(i + 1));
        sender.send(19272, datagram);
    }
    std::atomic<bool> guessing { true };
    std::vector<std::thread> resetting;
    // However the test ends, the guessers stop.
    struct Stop {
        std::atomic<bool>& guessing;
        std::vector<std::thread>& threads;
        void operator()()
        {
            guessing = false;
            for (auto& thread : threads)
                if (thread.joinable())
                    thread.join();
        }
        ~Stop() { (*this)(); }
    } stop { guessing, resetting };
    for (unsigned short port : { 19272, 19273 }) {
        resetting.emplace_back([&, port] {
            while (guessing) {
                try {
                    TcpPeer peer(port, "127.0.0.1", guesser);
                    if (port == 19273) {
                        peer.handshake();
                        peer.sendFrame(wrong);
                    } else {
                        peer.send(wrong);
                    }
                    peer.reset();
                } catch (const std::exception&) {
                    // Closed by the unit: a guesser goes on.
                }
            }
        });
    }
    resetting.emplace_back([&] {
        UdpPeer sender(guesser);
        while (guessing)
            sender.exchange(19272, wrong + wrong);
    });
    std::vector<std::unique_ptr<TcpPeer>> waiting;
    for (int i = 0; i < 8; ++i) {
        try {
            waiting.push_back(std::make_unique<TcpPeer>(i % 2 ? 19273 : 19272, "127.0.0.1", guesser));
            if (i % 2)
                waiting.back()->handshake();
            for (int j = 0; j < 10; ++j) {
                if (i % 2)
                    waiting.back()->sendFrame(wrong);
                else
                    waiting.back()->send(wrong);
            }
        } catch (const std::exception&) {
            // Closed by the unit.
        }
    }
    const std::string got = std::string("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n");
    // Each user is in within a second of connecting.
    using Clock = std::chrono::steady_clock;
    auto msSince = [](Clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    };
    auto users = [&] {
        for (int round = 0; round < 2; ++round) try {
            auto since = Clock::now();
            TcpPeer plain(19272);
            EXPECT_EQ("Zynbus Console\r\n", plain.read(16));
            plain.send(login);
            EXPECT_EQ(loggedIn, plain.readUntil("\n")) << round;
            EXPECT_LT(msSince(since), 1000) << round;
            plain.send(std::string("get ") + locate + "\n");
            EXPECT_EQ(got, plain.readUntil("\n")) << round;
            since = Clock::now();
            TcpPeer web(19273);
            web.handshake();
            web.sendFrame(login);
            EXPECT_EQ(loggedIn, web.readFrame()) << round;
            EXPECT_LT(msSince(since), 1000) << round;
            web.sendFrame(std::string("get ") + locate + "\n");
            EXPECT_EQ(got, web.readFrame()) << round;
            // A UDP user asks again while all senders' logins have used their tokens.
            UdpPeer udp;
            std::string reply;
            since = Clock::now();
            for (int tries = 0; tries < 20; ++tries) {
                reply = udp.exchange(19272, login);
                if (reply != "error try later\n")
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            EXPECT_EQ(loggedIn, reply) << round;
            EXPECT_LT(msSince(since), 1000) << round;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a user was closed: " << e.what();
        }
    };
    users();
    stop();
    waiting.clear();
    users();
}

namespace {

// A plain-text login from a connection of its own (from `from`, or 127.0.0.1): the answer,
// and in `ms` how long it took from connecting.
std::string loginFrom(const std::string& from, const std::string& line, long* ms = nullptr)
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

}

// Hundreds of addresses that guess, more than the unit's logins ever kept apart, mark no
// user as a guesser: a user whose address logged in before logs in within a second while
// they go on, and a user from a fresh address is in no later than the guessers' logins
// beside its own are answered. Its login waits, as theirs do, for the checks of the logins
// that came before it, which run below the unit's priority: on an idle host that is well
// within two seconds, on a loaded one it grows with the load, for the guessers as for it.
TEST_F(ConsoleModelTest, ManyGuessingAddressesShutNoUserOut)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string wrong = "connect admin wrong\n";
    EXPECT_EQ(loggedIn, loginFrom("127.0.0.3", login));
    auto address = [](int i) { return "127.0." + std::to_string(3 + i / 250) + "." + std::to_string(i % 250 + 1); };
    // 300 addresses fail a login each, then go on guessing.
    std::atomic<int> failed { 0 };
    GuessWaits guessWaits;
    Repeating guessers;
    guessers.run([&](int thread) {
        for (int i = thread; i < 300 && guessers.going; i += 8) {
            long ms = 0;
            if (loginFrom(address(i), wrong, &ms) == "error could not connect as admin\n") {
                ++failed;
                guessWaits.add(ms);
            }
        }
    }, 8);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (failed < 300 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(300, failed.load());
    for (int round = 0; round < 3; ++round) {
        for (const std::string& from : { std::string("127.0.0.") + std::to_string(10 + round), std::string("127.0.0.3") }) {
            long ms = 0;
            const auto since = std::chrono::steady_clock::now();
            EXPECT_EQ(loggedIn, loginFrom(from, login, &ms)) << from;
            const long guessers = guessWaits.medianSince(since);
            std::cout << "user at " << from << ": in after " << ms << " ms, guessers meanwhile " << guessers << " ms" << std::endl;
            if (from == "127.0.0.3")
                EXPECT_LT(ms, 1000) << from;
            else
                EXPECT_LT(ms, std::max(2000L, 3 * guessers)) << from;
        }
    }
}

namespace {

// The processor time a process has taken, from /proc (its threads gone included).
std::chrono::milliseconds processorTimeOf(int pid)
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

}

// A thousand addresses guessing once each, none of them failing often enough to be held back
// as a guesser. While their logins fail across the unit, their checks stay within the budget
// of the failing ones, below the unit's priority: 8 connections at a time take a bounded
// share of the processors, and a user of a fresh address (whose login waits for the budget
// beside theirs) gets in. With 32 at a time, more than the connections not
// logged in that a console keeps, a fresh user is not closed to make way for them, neither
// while its login line is on its way nor while it waits for the budget. A user already
// logged in is served throughout.
TEST_F(ConsoleModelTest, ThousandsOfAddressesGuessingOnceEachStayWithinTheBudget)
{
    ASSERT_TRUE(booted) << unit.output();
    auto user = loggedInUser();
    const std::string wrong = "connect admin wrong\n";
    std::atomic<int> next { 0 };
    std::atomic<int> answered { 0 };
    auto guess = [&](int) {
        const int i = next++ % 1000;
        if (loginFrom("127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), wrong)
            == "error could not connect as admin\n")
            ++answered;
    };
    auto get = [&](int round) {
        user->send(std::string("get ") + locate + "\n");
        EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user->readUntil("\n")) << round;
    };
    {
        Repeating guessers;
        guessers.run(guess, 8);
        // The flood under way, then a window measured.
        while (answered < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto cpuBefore = processorTimeOf(unit.processId());
        const auto since = std::chrono::steady_clock::now();
        const int answeredBefore = answered;
        for (int round = 0; round < 4; ++round) {
            const std::string from = "127.2.0." + std::to_string(round + 1);
            EXPECT_EQ(loggedIn, loginFrom(from, login)) << from;
            get(round);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        const auto wall = std::chrono::steady_clock::now() - since;
        const auto cpu = processorTimeOf(unit.processId()) - cpuBefore;
        guessers.stop();
        const double share = std::chrono::duration<double>(cpu) / wall;
        // The checks take half a processor at most; the connections' own work (two threads
        // each, under the sanitizers) comes beside it. Unbounded, eight checks at a time
        // took several processors.
        EXPECT_LT(share, 1.25) << (answered - answeredBefore) << " guesses answered";
    }
    Repeating guessers;
    guessers.run(guess, 32);
    const int answeredBefore = answered;
    while (answered < answeredBefore + 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int round = 0; round < 6; ++round) {
        const std::string from = "127.2.1." + std::to_string(round + 1);
        EXPECT_EQ(loggedIn, loginFrom(from, login)) << from;
        get(round);
    }
}

// The logins of one address wait for its turn in the order they arrived, a login waiting
// for its turn is not closed to make way for its own address, and one address has one
// check a second on both consoles together.
TEST_F(ConsoleModelTest, LoginsOfOneAddressInTurnOnBothConsoles)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string from = "127.0.0.7";
    const std::string wrong = "connect admin wrong\n";
    const std::string refused = "error could not connect as admin\n";
    EXPECT_EQ(refused, loginFrom(from, wrong));
    // Two wrong logins on each console, then the user's, then two more: one check a second,
    // in the order they came.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<std::unique_ptr<TcpPeer>> before;
    for (int i = 0; i < 4; ++i) {
        before.push_back(std::make_unique<TcpPeer>(i % 2 ? 19273 : 19272, "127.0.0.1", from));
        if (i % 2) {
            before.back()->handshake();
            before.back()->sendFrame(wrong);
        } else {
            before.back()->read(16);
            before.back()->send(wrong);
        }
        ASSERT_TRUE(before.back()->readByServer());
    }
    TcpPeer user(19272, "127.0.0.1", from);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send(login);
    ASSERT_TRUE(user.readByServer());
    std::vector<std::unique_ptr<TcpPeer>> after;
    for (int i = 0; i < 2; ++i) {
        after.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", from));
        after.back()->read(16);
        after.back()->send(wrong);
        ASSERT_TRUE(after.back()->readByServer());
    }
    // Newcomers of the same address while they wait: they close none of the waiting logins.
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 16; ++i)
        idle.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", from));
    // Each answer with the time it came, all read at once.
    auto answer = [](std::function<std::string()> read) {
        return std::async(std::launch::async, [read] {
            const std::string text = read();
            return std::make_pair(text, Clock::now());
        });
    };
    std::vector<std::future<std::pair<std::string, Clock::time_point>>> answers;
    for (int i = 0; i < 4; ++i) {
        TcpPeer* peer = before[i].get();
        answers.push_back(answer([peer, i] { return i % 2 ? peer->readFrame() : peer->readUntil("\n"); }));
    }
    answers.push_back(answer([&user] { return user.readUntil("\n"); }));
    for (auto& peer : after) {
        TcpPeer* p = peer.get();
        answers.push_back(answer([p] { return p->readUntil("\n"); }));
    }
    std::vector<std::pair<std::string, Clock::time_point>> got;
    for (auto& f : answers)
        got.push_back(f.get());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(i == 4 ? loggedIn : refused, got[i].first) << i;
        // In order, a check a second apart; the user's success leaves the next one no wait,
        // so the times read may cross by a little there.
        if (i > 0) {
            EXPECT_LE(got[i - 1].second, got[i].second + std::chrono::milliseconds(500)) << i;
        }
    }
    // One check a second for the address on both consoles: the fourth guess waited its
    // fourth second at least.
    EXPECT_GE(got[3].second - start, std::chrono::milliseconds(3500));
    user.send(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user.readUntil("\n"));
}

// Connections that never log in, all from one address, close no user of another address:
// that address holds the most and gives way, so a user whose login comes in two parts gets
// in.
TEST_F(ConsoleModelTest, OneAddressHoldingPlacesShutsNoUserOut)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer user(19272);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send("connect adm");
    std::vector<std::unique_ptr<TcpPeer>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", "127.0.0.8"));
        if (i % 2)
            idle.back()->send("connect ad");
    }
    // The last of them has been taken in: every one before it was seen.
    EXPECT_EQ("Zynbus Console\r\n", idle.back()->read(16));
    user.send("in pw\n");
    EXPECT_EQ(loggedIn, user.readUntil("\n"));
}

// Silent connections of other addresses give way by age, not by their addresses: a user of
// an address that sorts before theirs, typing its login in two parts while more of them
// come, is not closed while older ones wait; the oldest go first.
TEST_F(ConsoleModelTest, TheOldestGivesWayWhateverTheAddresses)
{
    ASSERT_TRUE(booted) << unit.output();
    std::vector<std::unique_ptr<TcpPeer>> older;
    for (int i = 0; i < 20; ++i) {
        older.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", "127.1.0." + std::to_string(i + 1)));
        EXPECT_EQ("Zynbus Console\r\n", older.back()->read(16)) << i;
    }
    TcpPeer user(19272, "127.0.0.1", "127.0.0.5");
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send("connect adm");
    ASSERT_TRUE(user.readByServer());
    std::vector<std::unique_ptr<TcpPeer>> younger;
    for (int i = 0; i < 10; ++i) {
        younger.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", "127.1.1." + std::to_string(i + 1)));
        EXPECT_EQ("Zynbus Console\r\n", younger.back()->read(16)) << i;
    }
    user.send("in pw\n");
    EXPECT_EQ(loggedIn, user.readUntil("\n"));
    // The first fifteen were closed (four for the seventeenth to twentieth, one for the user,
    // ten for the last comers); the five after them stay.
    for (size_t i = 0; i < older.size(); ++i) {
        if (i < 15) {
            EXPECT_TRUE(older[i]->closed()) << i;
        } else {
            older[i]->send(std::string("get ") + locate + "\n");
            EXPECT_EQ(std::string("error \"") + locate + "\"\n", older[i]->readUntil("\n")) << i;
        }
    }
}

namespace {

// Every thread of the unit on one processor (those it makes later inherit it).
void pinToOneProcessor(const testsupport::ModelProcess& unit, int processor)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ASSERT_TRUE(unit.runOn(one));
}

// The threads of a process (its "Threads:" line), -1 when it cannot be read.
int threadsOf(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

}

// With the unit's own priorities on one processor, a flood of thousands of addresses each
// sending one wrong login and going keeps the unit's threads within its places (two a
// connection, 32 connections a console) beside its own: a closed connection's threads are
// given back at once, not when the unit's main thread gets to it. A logged-in user is still
// answered.
TEST_F(ConsoleModelTest, AFloodOfConnectionsOnOneProcessorKeepsTheThreadsBounded)
{
    ASSERT_TRUE(booted) << unit.output();
    auto user = loggedInUser();
    const int own = threadsOf(unit.processId());
    ASSERT_LT(0, own);
    pinToOneProcessor(unit, static_cast<int>(sched_getcpu()));
    std::atomic<int> next { 0 };
    Repeating flood;
    flood.run([&](int) {
        const int i = next++;
        if (i >= 5000) {
            flood.going = false;
            return;
        }
        TcpPeer peer(19272, "127.0.0.1", "127.2." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
        peer.send("connect admin wrong\n");
    }, 16);
    int most = own;
    while (flood.going) {
        most = std::max(most, threadsOf(unit.processId()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    flood.stop();
    EXPECT_LE(most, own + 2 * 32) << "threads before the flood: " << own;
    user->send(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user->readUntil("\n"));
}

// Addresses whose logins fail take no place from one another: while each of them holds as
// many connections not logged in as the others, one more from a failing address closes
// none of theirs (guessers would close each other as fast as they connect, each connection
// costing the unit its threads); once the console is full it is closed as it comes. A user
// from an address of its own still gets in.
TEST_F(ConsoleModelTest, FailingAddressesTakeNoPlaceFromOneAnother)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string wrong = "connect admin wrong\n";
    auto address = [](int i) { return "127.0.4." + std::to_string(i + 1); };
    // Three failures in a row make an address a guesser's (one or two are a user's typos).
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 33; ++i)
            ASSERT_EQ("error could not connect as admin\n", loginFrom(address(i), wrong)) << i;
    // The console's 32 places, one to each failing address.
    std::vector<std::unique_ptr<TcpPeer>> held;
    for (int i = 0; i < 32; ++i) {
        held.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", address(i)));
        EXPECT_EQ("Zynbus Console\r\n", held.back()->read(16)) << i;
    }
    TcpPeer newcomer(19272, "127.0.0.1", address(32));
    EXPECT_TRUE(newcomer.closed());
    for (size_t i = 0; i < held.size(); ++i) {
        held[i]->send(std::string("get ") + locate + "\n");
        EXPECT_EQ(std::string("error \"") + locate + "\"\n", held[i]->readUntil("\n")) << i;
    }
    EXPECT_EQ(loggedIn, loginFrom("127.0.0.21", login));
}

// A password is checked on its connection's own thread, a datagram's on its server's: while
// a check that takes a second or more runs, a logged-in user's lines are answered.
TEST(ConsoleModelSlowCheckTest, APasswordCheckHoldsNoOtherConsoleBack)
{
    ModelProcess unit;
    unit.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE, "admin\n" + Vorn::PasswordHash::make("pw", 2000000) + "\n");
    unit.start({ "-eth", "lo" });
    struct Stop {
        ModelProcess& unit;
        ~Stop()
        {
            unit.signal(SIGTERM);
            unit.waitForExit();
        }
    } stop { unit };
    ASSERT_TRUE(unit.waitFor("Running Model")) << unit.output();
    TcpPeer user(19272);
    EXPECT_EQ("Zynbus Console\r\n", user.read(16));
    user.send(login);
    ASSERT_EQ(loggedIn, user.readUntil("\n"));
    TcpPeer guesser(19272, "127.0.0.1", "127.0.0.2");
    EXPECT_EQ("Zynbus Console\r\n", guesser.read(16));
    // The user's gets answered until the check's answer comes: while the check held the
    // unit's main thread, one, or two as its answer and the first get's cross; on two busy
    // processors a check's second sees several.
    const auto getsUntil = [&](const std::function<bool()>& answered) {
        int gets = 0;
        while (!answered() && gets < 100000) {
            user.send(std::string("get ") + locate + "\n");
            EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", user.readUntil("\n")) << gets;
            ++gets;
        }
        return gets;
    };
    guesser.send("connect admin wrong\n");
    ASSERT_TRUE(guesser.readByServer());
    EXPECT_LE(3, getsUntil([&] { return guesser.hasBytes(); }));
    EXPECT_EQ("error could not connect as admin\n", guesser.readUntil("\n"));
    // A datagram long enough to be answered (before a login no answer is longer than its
    // datagram).
    UdpPeer sender("127.0.0.3");
    sender.waitAtMost(std::chrono::milliseconds(1));
    sender.send(19272, "connect admin wrong" + std::string(20, ' ') + "\n");
    std::string reply;
    EXPECT_LE(3, getsUntil([&] { return (reply = sender.receive()) != "<timeout>"; }));
    EXPECT_EQ("error could not connect as admin\n", reply);
}

// What clients can make the unit print again and again, by connecting anew or by what they
// send, is said once a minute per kind, each line ending with its line feed: websocket
// handshake answers, malformed handshakes, the DSP command server's version lines and its
// browser's change of calling thread.
TEST_F(ConsoleModelTest, LinesOutsidersRepeatAreSaidInABurstAMinute)
{
    ASSERT_TRUE(booted) << unit.output();
    for (int i = 0; i < 30; ++i) {
        TcpPeer web(19273);
        EXPECT_EQ(0u, web.handshake().find("HTTP/1.1 101 ")) << i;
        web.sendFrame("junk");
        web.close();
        TcpPeer malformed(19273);
        malformed.send("GET /\r\n\r\n");
        malformed.readToClose();
    }
    TcpPeer dsp(19274);
    EXPECT_EQ("Started Dspcmd processor\r\n", dsp.readUntil("\r\n"));
    for (int i = 0; i < 10; ++i) {
        dsp.send("--version\n");
        const std::string answer = dsp.readUntil("Release Build\r\n");
        EXPECT_NE(std::string::npos, answer.find("2011JUN20 edition")) << i << ": " << answer;
    }
    // Each connection asks the DSP's browser from a thread of its own.
    for (int i = 0; i < 10; ++i) {
        TcpPeer client(19274);
        client.readUntil("\r\n");
        client.send("-rc module \"Nope\" modules\n");
        EXPECT_EQ(0u, client.readUntil("\r\n").find("80: ")) << i;
    }
    auto count = [&](const std::string& text) {
        const std::vector<std::string> lines = unit.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // Each kind prints a burst a minute, then is held.
    const long burst = Vorn::PeriodicTrace::BURST;
    EXPECT_EQ(burst, count("Sending response")) << unit.output();
    EXPECT_EQ(burst, count("HTTP/1.1 101 WebSocket Protocol Handshake")) << unit.output();
    EXPECT_EQ(burst, count("2011JUN20 edition")) << unit.output();
    // The boot's line, and at most a burst of the clients' threads within the minute.
    EXPECT_GE(burst + 1, count("New ThreadID in ModuleBrowser: DSP1")) << unit.output();
    const std::vector<std::string> lines = unit.lines();
    EXPECT_EQ(burst, std::count(lines.begin(), lines.end(), "Expected 3 tokens")) << unit.output();
    EXPECT_EQ(burst, count("Expected 3 tokens")) << unit.output();
}

TEST_F(ConsoleModelTest, WebsocketHandshakesAndFramings)
{
    ASSERT_TRUE(booted) << unit.output();
    TcpPeer peer(19273);
    EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: websocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
              peer.handshake());
    peer.sendFrame(login);
    EXPECT_EQ(loggedIn, peer.readFrame());
    peer.sendFrame(std::string("get ") + locate + "\n");
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readFrame());
    for (const auto& [length, expectedHead] : consoletest::frameHeads()) {
        peer.sendFrame(commandOfReplyLength(length));
        std::string head;
        const std::string reply = peer.readFrame(&head);
        EXPECT_EQ(expectedHead, head) << length;
        EXPECT_EQ(0u, reply.find("error \"qqq")) << length;
        EXPECT_EQ(length, reply.size());
    }
    // A Close (status 1000, masked) right after a line: the reply, then a Close echoing the
    // status, then the end of the connection.
    peer.sendFrame(std::string("get ") + locate + "\n");
    peer.send(std::string("\x88\x82\x00\x00\x00\x00\x03\xE8", 8));
    EXPECT_EQ("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n", peer.readFrame());
    std::string closeHead;
    EXPECT_EQ(std::string("\x03\xE8", 2), peer.readFrame(&closeHead));
    EXPECT_EQ(std::string("\x88\x02", 2), closeHead);
    EXPECT_TRUE(peer.closed());

    TcpPeer old(19273);
    old.send("GET /demo HTTP/1.1\r\nHost: 127.0.0.1:19273\r\nConnection: Upgrade\r\nSec-WebSocket-Key2: 12998 5 Y3 1  "
             ".P00\r\nUpgrade: WebSocket\r\nSec-WebSocket-Key1: 4 @1  46546xW%0l 1 5\r\n\r\n^n:ds[4U");
    EXPECT_EQ("HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Origin: \r\nSec-WebSocket-Location: "
              "ws://127.0.0.1:19273/demo\r\nSec-WebSocket-Protocol: console\r\n\r\n8jKS'y:G*Co,Wxa-",
              old.readUntil("Wxa-"));
    EXPECT_TRUE(unit.waitForAll({ "Got body data", "Key1 = -148421281 num spaces = 5",
                                  "Key2 = 1299853100 num spaces = 5", "Sending response",
                                  "Sec-WebSocket-Location: ws://127.0.0.1:19273/demo" }))
        << unit.output();
    old.send(std::string(1, '\0') + login + std::string(1, '\xFF'));
    EXPECT_EQ(std::string(1, '\0') + loggedIn + std::string(1, '\xFF'), old.read(std::string(loggedIn).size() + 2));
    // A frame is one line: what follows its first line feed is not run.
    const std::string got = std::string("get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n");
    old.send(std::string(1, '\0') + "get " + locate + "\nlc this\\Node\n" + std::string(1, '\xFF'));
    EXPECT_EQ(std::string(1, '\0') + got + std::string(1, '\xFF'), old.read(got.size() + 2));
    old.send(std::string(1, '\0') + "get " + locate + std::string(1, '\xFF'));
    EXPECT_EQ(std::string(1, '\0') + got + std::string(1, '\xFF'), old.read(got.size() + 2));
    for (const auto& entry : consoletest::frameHeads()) {
        const size_t length = entry.first;
        old.send(std::string(1, '\0') + commandOfReplyLength(length) + std::string(1, '\xFF'));
        const std::string frame = old.read(length + 2);
        EXPECT_EQ('\0', frame[0]);
        EXPECT_EQ('\xFF', frame.back());
        EXPECT_EQ(1u, frame.find("error \"qqq"));
    }
    old.send(std::string("\xFF\x00", 2));
    EXPECT_EQ(std::string("\xFF\x00", 2), old.read(2));
    EXPECT_TRUE(old.closed());

    // A page of another host is refused.
    TcpPeer foreign(19273);
    EXPECT_EQ(0u, foreign.handshake("Origin: http://evil.example\r\n").find("HTTP/1.1 403 Forbidden"));
}

TEST_F(ConsoleModelTest, ABrowserPageTalksToTheConsole)
{
    ASSERT_TRUE(booted) << unit.output();
    if (access("/usr/bin/chromium", X_OK) != 0)
        GTEST_SKIP() << "chromium is not installed";
    // A page served by the unit's host opens the websocket console with its subprotocol and
    // reports the reply back to the server that served it.
    const std::string page = "<html><body><script>\n"
                             "const ws = new WebSocket('ws://127.0.0.1:19273/', 'console');\n"
                             "ws.onopen = () => { ws.send('connect admin pw\\n'); ws.send('get this\\\\Node\\\\SV\\\\Locate\\n'); };\n"
                             "ws.onmessage = (e) => { if (e.data.startsWith('get'))\n"
                             "    fetch('/result?' + encodeURIComponent(e.data)); };\n"
                             "</script></body></html>\n";
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, { boost::asio::ip::address_v4::loopback(), 0 });
    const unsigned short port = acceptor.local_endpoint().port();
    std::promise<std::string> result;
    std::thread server([&] {
        for (int served = 0; served < 10; ++served) {
            boost::asio::ip::tcp::socket client(io);
            boost::system::error_code error;
            acceptor.accept(client, error);
            if (error)
                return;
            boost::asio::streambuf request;
            boost::asio::read_until(client, request, "\r\n\r\n", error);
            const std::string head(boost::asio::buffers_begin(request.data()), boost::asio::buffers_end(request.data()));
            std::string body = page;
            if (head.rfind("GET /result?", 0) == 0) {
                result.set_value(head.substr(12, head.find(' ', 12) - 12));
                body = "ok";
            }
            const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            boost::asio::write(client, boost::asio::buffer(response), error);
            if (head.rfind("GET /result?", 0) == 0)
                return;
        }
    });
    const pid_t browser = fork();
    if (browser == 0) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
        execl("/usr/bin/chromium", "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
              ("--user-data-dir=" + unit.root() + "/browser").c_str(), url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::future<std::string> reply = result.get_future();
    const bool answered = reply.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    kill(browser, SIGKILL);
    waitpid(browser, nullptr, 0);
    if (!answered) {
        acceptor.close();
        boost::asio::ip::tcp::socket poke(io);
        boost::system::error_code ignored;
        poke.connect({ boost::asio::ip::address_v4::loopback(), port }, ignored);
    }
    server.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ("get%20%22%5C%5Cthis%5CNode%5CSV%5CLocate%22%20%22Off%22%0A", reply.get());
}

TEST_F(ConsoleModelTest, SixteenClientsForAMinuteLoseNoReply)
{
    ASSERT_TRUE(booted) << unit.output();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::atomic<long> sent { 0 };
    std::atomic<long> answered { 0 };
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
        clients.emplace_back([&, c] {
            TcpPeer peer(19272);
            peer.read(16);
            peer.send(login);
            peer.readUntil("\n");
            const std::string line = std::string("get ") + locate + "\n";
            while (std::chrono::steady_clock::now() < end) {
                peer.send(line);
                ++sent;
                if (peer.readUntil("\n") == "get \"\\\\this\\Node\\SV\\Locate\" \"Off\"\n")
                    ++answered;
            }
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_GT(sent.load(), 16);
    EXPECT_EQ(sent.load(), answered.load());
}

namespace {

// Every thread of the unit on all the host's processors again.
void unpin(const testsupport::ModelProcess& unit)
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

Outcome userOf(const std::string& from, const std::string& lines, int answers = 1)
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
void guessFrom(Repeating& flood, std::atomic<int>& next, int at, int addresses, GuessWaits& waits)
{
    flood.run([&next, &waits, addresses](int) {
        const int i = next++ % addresses;
        long ms = 0;
        loginFrom("127.3." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), "connect admin wrong\n", &ms);
        waits.add(ms);
    }, at);
}

}

// However many connections one address holds or queues, a user is greeted and logged in
// within a second (from the flood's own address within 1.5 s): a newcomer waiting for a place holds
// back none behind it, and an address holding more than its share gives way without waiting
// out anyone's grace. On all the processors and on one at the unit's priorities.
TEST_F(ConsoleModelTest, NoAddressKeepsAUserWaiting)
{
    ASSERT_TRUE(booted) << unit.output();
    const std::string flooder = "127.0.0.8";
    for (bool oneProcessor : { false, true }) {
        if (oneProcessor)
            pinToOneProcessor(unit, static_cast<int>(sched_getcpu()));
        for (int idle : { 40, 120 }) {
            for (const std::string& from : { flooder, std::string("127.0.0.9") }) {
                std::vector<std::unique_ptr<TcpPeer>> held;
                for (int i = 0; i < idle; ++i)
                    held.push_back(std::make_unique<TcpPeer>(19272, "127.0.0.1", flooder));
                const Outcome user = userOf(from, login);
                std::cout << idle << " idle, user at " << from << ", one processor " << oneProcessor << ": greeted "
                          << user.greetedMs << " ms, in " << user.answeredMs << " ms" << std::endl;
                EXPECT_EQ(loggedIn, user.answers) << idle << " idle, user at " << from << ", one processor " << oneProcessor;
                // At the flood's own address it waits out the grace of the connections its
                // address opened just before (0.5 s).
                EXPECT_LT(user.answeredMs, from == flooder ? 1500 : 1000)
                    << idle << " idle, user at " << from << ", one processor " << oneProcessor;
            }
        }
    }
    unpin(unit);
}

// A user who mistypes its password once and at once types it right is no guesser: beside 32
// guessing connections from 300 and from 5,000 addresses it gets its wrong login's answer and
// is in, never closed, from a fresh address within 5 s (its right login is checked 1 s after
// its wrong one) and from one that logged in before within 3 s (on a host as busy as the
// tests'; on a host more loaded, no later than its two logins waiting as long as the
// guessers' logins beside them); on all the processors and on one. The fresh user comes back
// twice at once, mistyping again each time: each login of its that succeeded ended its
// failures in a row, so it is no guesser at its third typo either.
TEST_F(ConsoleModelTest, AUserWhoMistypesOnceGetsIn)
{
    ASSERT_TRUE(booted) << unit.output();
    // An address of its own that logged in before for each flood: three typos in a row from
    // one address would make it a guesser's.
    for (int known = 3; known < 6; ++known)
        EXPECT_EQ(loggedIn, loginFrom("127.0.0." + std::to_string(known), login));
    int nextKnown = 3;
    const std::string typo = "connect admin pw1\n";
    const std::string answers = "error could not connect as admin\n" + std::string(loggedIn);
    int fresh = 10;
    struct Flood {
        int at;
        int addresses;
        bool oneProcessor;
    };
    for (const Flood& kind : { Flood { 32, 5000, false }, Flood { 32, 300, false }, Flood { 32, 5000, true } }) {
        if (kind.oneProcessor)
            pinToOneProcessor(unit, static_cast<int>(sched_getcpu()));
        std::atomic<int> next { 0 };
        GuessWaits guessWaits;
        Repeating flood;
        guessFrom(flood, next, kind.at, kind.addresses, guessWaits);
        // The guessing has gone on a while: logins fail across the unit.
        while (next < 4 * kind.at)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string known = "127.0.0." + std::to_string(nextKnown++);
        const std::string freshUser = "127.0.0." + std::to_string(fresh++);
        int visit = 0;
        for (const std::string& from : { freshUser, freshUser, freshUser, known }) {
            // The fresh user's returns, from an address that logged in by then, show that it
            // is never closed; how long a user of such an address waits is the known user's.
            const bool returning = from == freshUser && visit++ > 0;
            const auto since = std::chrono::steady_clock::now();
            const Outcome user = userOf(from, typo + login, 2);
            const long guessers = guessWaits.medianSince(since);
            const std::string label = std::to_string(kind.at) + " from " + std::to_string(kind.addresses)
                + ", one processor " + std::to_string(kind.oneProcessor) + ", user at " + from
                + (returning ? " again" : "");
            std::cout << label << ": greeted " << user.greetedMs << " ms, answers at " << user.times << ", guessers meanwhile "
                      << guessers << " ms" << std::endl;
            EXPECT_EQ(answers, user.answers) << label;
            // On a loaded host, no later than its two logins waiting as the guessers' do.
            if (!returning) {
                EXPECT_LT(user.answeredMs, std::max(from == known ? 3000L : 5000L, 1000 + 3 * guessers)) << label;
            }
        }
        flood.stop();
    }
    unpin(unit);
}

// Silent connections close no typist: while 40 connections at a time from 500 other addresses
// come and go sending nothing, users typing their logins over 3 s, one alone at its address
// and one beside a silent connection of its own address, get in; a connection that has sent
// nothing gives way before one that has sent part of a line.
TEST_F(ConsoleModelTest, SilentConnectionsCloseNoTypist)
{
    ASSERT_TRUE(booted) << unit.output();
    std::atomic<int> next { 0 };
    Repeating flood;
    flood.run([&](int) {
        const int i = next++ % 500;
        TcpPeer peer(19272, "127.0.0.1", "127.4." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
        peer.read(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }, 40);
    while (next < 80)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TcpPeer beside(19272, "127.0.0.1", "127.0.0.12");
    std::vector<std::future<std::string>> typists;
    for (const std::string& from : { std::string("127.0.0.11"), std::string("127.0.0.12") })
        typists.push_back(std::async(std::launch::async, [from] {
            try {
                TcpPeer typist(19272, "127.0.0.1", from);
                const std::string line = login;
                // A key at once, before the banner is read (a test thread that waits for a
                // processor on a busy host must not look silent), the others over 3 s.
                typist.send(line.substr(0, 3));
                if (typist.read(16) != "Zynbus Console\r\n")
                    return from + " closed before its banner";
                for (size_t i = 3; i < line.size(); i += 3) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(600));
                    try {
                        typist.send(line.substr(i, 3));
                    } catch (const std::exception&) {
                        return from + " closed after " + std::to_string(i) + " bytes";
                    }
                }
                const std::string answer = typist.readUntil("\n");
                return answer.empty() ? from + " closed while typing" : answer;
            } catch (const std::exception&) {
                return from + " closed";
            }
        }));
    for (auto& typist : typists)
        EXPECT_EQ(loggedIn, typist.get()) << unit.output();
    flood.stop();
}
