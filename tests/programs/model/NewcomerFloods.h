// Floods of newcomers, senders whose every identity costs them nothing, against a running
// `model` beside a standing session: datagram pairs (a configuration set, then a get) each
// from a new source address, and new peers that each open a session and send one big
// request. With the probes a standing session, a console user and a UDP console login make
// during and after a flood, and the lone work they are measured against. Used by the model
// test (seconds of flood) and by the soak (half a minute and more).
#pragma once

#include "network/transport/Node.h"
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/HostilePeers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace newcomerfloods {

using consoletest::TcpPeer;
using consoletest::UdpPeer;
using Clock = std::chrono::steady_clock;

const unsigned short CONFIGURATION = 2;
const char* const LOGIN = "connect quelvorptanik quelvorptanik\n";

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> of)
{
    if (of.empty())
        return 1e9;
    std::sort(of.begin(), of.end());
    return of[of.size() / 2];
}

inline double worst(const std::vector<double>& of)
{
    return of.empty() ? 1e9 : *std::max_element(of.begin(), of.end());
}

// What the unit's process has written to storage so far (bytes).
inline long long writtenBytes(int pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "write_bytes:")
            return value;
    return -1;
}

inline bytes getOf(unsigned short from, const ZynbusAddressImpl& node, unsigned short count, unsigned short first)
{
    ValueList list;
    for (unsigned short i = 0; i < count; ++i)
        list.add(BaseValueGroup(static_cast<unsigned short>(first + i)));
    return encodedOf(MultiSVGet(ZynbusAddressImpl(from), node, list));
}

struct Probes {
    std::vector<double> gets, greetings, logins;
    void print(const std::string& when) const
    {
        std::cout << when << ": gets median " << median(gets) << " s, worst " << worst(gets) << " s of "
                  << gets.size() << "; greetings worst " << worst(greetings) << " s of " << greetings.size()
                  << "; UDP logins worst " << worst(logins) << " s of " << logins.size() << std::endl;
    }
};

// Pairs a second, each from a new source address: a configuration set (2 to 6, then 1, over
// and over) and a get of the configuration, sent to `node` until the object's end.
class PairFlood {
public:
    PairFlood(const ZynbusAddressImpl& node, int perSecond) : thread([this, node, perSecond] { run(node, perSecond); }) {}
    ~PairFlood() { stop(); }
    void stop()
    {
        flooding = false;
        if (thread.joinable())
            thread.join();
    }
    long sent() const { return pairs; }

private:
    void run(const ZynbusAddressImpl& node, int perSecond)
    {
        boost::asio::io_context io;
        auto next = Clock::now();
        for (unsigned int i = 0; flooding; ++i) {
            const std::string from = "127.9." + std::to_string(1 + i / 250 % 250) + "." + std::to_string(1 + i % 250);
            try {
                auto sender = udpAt(io, from);
                const unsigned short forged = static_cast<unsigned short>(200 + i % 5000);
                ValueList set;
                set.add(SVInfo<unsigned int>(CONFIGURATION, DT_ULONG, 1 + (i + 1) % 6));
                const bytes first = encodedOf(MultiSVSet(ZynbusAddressImpl(forged), node, set));
                const bytes second = getOf(forged, node, 1, CONFIGURATION);
                boost::system::error_code ignored;
                sender->send_to(boost::asio::buffer(first), udp::endpoint(UNIT_ADDRESS, 3804), 0, ignored);
                sender->send_to(boost::asio::buffer(second), udp::endpoint(UNIT_ADDRESS, 3804), 0, ignored);
            } catch (const std::exception&) {
            }
            ++pairs;
            next += std::chrono::microseconds(1000000 / perSecond);
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> flooding { true };
    std::atomic<long> pairs { 0 };
    std::thread thread;
};

// New peers a second, each opening a session and sending one get of 30,000 state variables the
// node does not have (60 kB, long to answer) before its session stands, until the object's
// end. Each opener thread opens five a second; the unit keeps a bounded number of
// connections, so the openers hold the last 96 together and let the older go.
class SessionFlood {
public:
    explicit SessionFlood(int perSecond)
    {
        const int threads = std::max(1, perSecond / 5);
        for (int t = 0; t < threads; ++t)
            openers.emplace_back([this, t, threads] { run(t, threads); });
    }
    ~SessionFlood() { stop(); }
    void stop()
    {
        flooding = false;
        for (auto& opener : openers)
            if (opener.joinable())
                opener.join();
    }
    long opened() const { return count; }

private:
    void run(int t, int threads)
    {
        std::vector<std::unique_ptr<Peer>> peers;
        auto next = Clock::now();
        for (int i = 0; flooding; ++i) {
            const int n = i * threads + t;
            // A newcomer the unit drops (beyond its bound of connections) is part of the flood.
            try {
                auto newcomer = std::make_unique<Peer>("127.8." + std::to_string(1 + n / 250 % 250) + "." +
                                                           std::to_string(1 + n % 250),
                                                       static_cast<unsigned short>(1000 + n % 20000));
                if (newcomer->ok) {
                    newcomer->sendBytes(getOf(newcomer->node, newcomer->at(0, 0), 30000, 1000));
                    ++count;
                    peers.push_back(std::move(newcomer));
                }
            } catch (const std::exception&) {
            }
            if (peers.size() * static_cast<std::size_t>(threads) > 96)
                peers.erase(peers.begin());
            next += std::chrono::milliseconds(200);
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> flooding { true };
    std::atomic<long> count { 0 };
    std::vector<std::thread> openers;
};

// `model` with its agent and a session that has stood for some seconds, and the probes.
class Rig {
public:
    // Boots the unit and makes the session stand.
    ::testing::AssertionResult start()
    {
        // The simulated panel's picture files are the host's, not the unit's flash (each
        // switch redraws the panel): with their folder read-only, what the unit writes is its
        // flash.
        unit.readOnly("/lcd");
        if (!agentpeer::startWithAgent(unit))
            return ::testing::AssertionFailure() << unit.output();
        peer = std::make_unique<Peer>("127.0.0.5", 3);
        if (!peer->ok)
            return ::testing::AssertionFailure() << peer->failure;
        // Standing: answered since its handshake, which is some seconds behind it
        // (Node::STANDING_AFTER_MS).
        if (!answered(*peer))
            return ::testing::AssertionFailure() << "no answer before standing";
        std::this_thread::sleep_for(std::chrono::milliseconds(Node::STANDING_AFTER_MS + 500));
        if (!answered(*peer))
            return ::testing::AssertionFailure() << "no answer once standing";
        return ::testing::AssertionSuccess();
    }
    void stop()
    {
        unit.signal(SIGTERM);
        unit.waitForExit();
    }

    // Answers to gets that came after their wait gave up: taken here, so that none is taken for
    // the answer to a later get.
    void dropLateAnswers()
    {
        while (!peer->next(MSG_MULTI_SV_GET, std::chrono::milliseconds(1)).empty()) {
        }
    }

    double getTime(long long* configuration = nullptr)
    {
        dropLateAnswers();
        const auto start = Clock::now();
        peer->sendBytes(getOf(peer->node, peer->at(0, 0), 1, CONFIGURATION));
        const bytes answer = peer->next(MSG_MULTI_SV_GET, std::chrono::seconds(120));
        if (configuration) {
            *configuration = -1;
            if (!answer.empty()) {
                const MultiSVGetInformation values(answer);
                if (values.getEntryCount() == 1)
                    *configuration = agentpeer::numberOf(values.getEntryAt(0));
            }
        }
        return answer.empty() ? 1e9 : secondsSince(start);
    }

    // Waits until the unit has taken what a flood left waiting and stored what follows: the
    // configuration has stayed put for three switches' time (`running`) and more, and for
    // two autosave periods (PresetStorage::AUTOSAVE_PERIOD_MS, 5 s: the node settings are
    // stored once a configuration has stayed a whole period), while each get is answered
    // within the bound beside a switch. False when that took longer than `limit`; `settled`:
    // when it began to stay put.
    bool drained(double running, Clock::time_point& settled, std::chrono::seconds limit)
    {
        const double still = std::max(2 * 5.0 + 1, 3 * running + 0.5);
        const auto until = Clock::now() + limit;
        long long last = -2;
        auto since = Clock::now();
        while (Clock::now() < until) {
            peer->keepAlive();
            long long configuration = -1;
            const double took = getTime(&configuration);
            if (configuration != last || took > std::max(0.5, running + 0.25)) {
                last = configuration;
                since = Clock::now();
            } else if (secondsSince(since) >= still) {
                settled = since;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    // Waits until what a flood of requests left waiting is taken: three gets in a row answered
    // within 0.25 s each, for at most `limit`. True when they were.
    bool settle(std::chrono::seconds limit)
    {
        const auto start = Clock::now();
        int prompt = 0;
        while (prompt < 3 && Clock::now() < start + limit) {
            peer->keepAlive();
            prompt = getTime() <= 0.25 ? prompt + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::cout << (prompt == 3 ? "the backlog was taken in " : "the backlog was still waiting after ")
                  << secondsSince(start) << " s" << std::endl;
        return prompt == 3;
    }

    static double greetingTime()
    {
        const auto start = Clock::now();
        try {
            TcpPeer user(19272);
            return user.read(16) == "Zynbus Console\r\n" ? secondsSince(start) : 1e9;
        } catch (const std::exception&) {
            return 1e9;
        }
    }

    // A console user logging in by UDP, from an address of its own.
    static double udpLoginTime(int user)
    {
        UdpPeer console("127.0.0." + std::to_string(40 + user % 40));
        console.waitAtMost(std::chrono::seconds(30));
        const auto start = Clock::now();
        const std::string answer = console.exchange(19272, LOGIN);
        return answer.find("logged in") != std::string::npos ? secondsSince(start) : 1e9;
    }

    // A get, a greeting and a login in turn, a few a second, while `more` says so.
    Probes probe(const std::function<bool()>& more)
    {
        Probes probes;
        for (int i = 0; more(); ++i) {
            peer->keepAlive();
            probes.gets.push_back(getTime());
            probes.greetings.push_back(greetingTime());
            probes.logins.push_back(udpLoginTime(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return probes;
    }

    // Right after a flood: the first get, greeting and login.
    Probes afterwards()
    {
        Probes probes;
        peer->keepAlive();
        probes.gets.push_back(getTime());
        probes.greetings.push_back(greetingTime());
        probes.logins.push_back(udpLoginTime(39));
        probes.print("after the flood");
        return probes;
    }

    // How long a lone switch of the configuration takes on this build and host (the worst of
    // two, each marked by a get sent right after it): the work a standing session may find
    // running when its get comes. Every configuration is visited first: the first visit of
    // each makes and stores its default presets, once in the unit's life.
    double switchTime()
    {
        double longest = 0;
        const unsigned int visits[] = { 1, 2, 3, 4, 5, 6, 4, 5 };
        for (std::size_t i = 0; i < 8; ++i) {
            const unsigned int value = visits[i];
            ValueList set;
            set.add(SVInfo<unsigned int>(CONFIGURATION, DT_ULONG, value));
            bytes write = encodedOf(MultiSVSet(ZynbusAddressImpl(peer->node), peer->at(0, 0), set));
            const bytes get = getOf(peer->node, peer->at(0, 0), 1, CONFIGURATION);
            write.insert(write.end(), get.begin(), get.end());
            dropLateAnswers();
            const auto start = Clock::now();
            peer->sendBytes(write);
            const double took = peer->next(MSG_MULTI_SV_GET, std::chrono::seconds(120)).empty() ? 1e9 : secondsSince(start);
            if (i >= 6)
                longest = std::max(longest, took);
        }
        std::cout << "a lone switch takes " << longest << " s" << std::endl;
        return longest;
    }

    // How long a big request alone takes (its answer, none, is marked by a get after it), the
    // worst of three: on two busy processors its time swings by half within seconds. After one
    // not counted: the first the unit is asked for these state variables its event log stores
    // that they are missing, which took up to 25 s on a host whose disk other work kept busy.
    double bigRequestTime()
    {
        double big = 0;
        for (int i = -1; i < 3; ++i) {
            peer->keepAlive();
            dropLateAnswers();
            const auto sent = Clock::now();
            bytes write = getOf(peer->node, peer->at(0, 0), 30000, 1000);
            const bytes get = getOf(peer->node, peer->at(0, 0), 1, CONFIGURATION);
            write.insert(write.end(), get.begin(), get.end());
            peer->sendBytes(write);
            const double took = peer->next(MSG_MULTI_SV_GET, std::chrono::seconds(180)).empty() ? 1e9 : secondsSince(sent);
            if (i >= 0)
                big = std::max(big, took);
        }
        std::cout << "a big request takes " << big << " s" << std::endl;
        return big;
    }

    ModelProcess unit;
    std::unique_ptr<Peer> peer;
};

// Beside the flood, a standing session's get waits for the work running when it comes
// (`running`, a switch or a big request on this build and host, the worst measured alone) and
// the unit's own work; a greeting needs no work of the main thread. A UDP console login is a
// newcomer's line: in the consoles' own lanes, which share the newcomers' time evenly with the
// control network's, it waits for about the work running when it came. On two busy
// processors loaded by other work the time a piece of work takes swings several times over a
// few seconds, so the bounds are a few such works: without the classes a standing get waited
// for dozens.
inline void expectPrompt(const Probes& during, const Probes& after, double running)
{
    const double bound = std::max(2.0, 4 * running + 1.0);
    EXPECT_LE(median(during.gets), std::max(0.5, 2 * running + 0.5));
    EXPECT_LE(worst(during.gets), bound);
    EXPECT_LE(worst(during.greetings), 2.0);
    EXPECT_LE(worst(during.logins), std::max(3.0, bound));
    EXPECT_LE(worst(after.gets), bound);
    EXPECT_LE(worst(after.greetings), 2.0);
    EXPECT_LE(worst(after.logins), bound);
}

// The pair flood of `seconds` at `perSecond`, probed beside it and right after it; then, once
// the unit has taken the backlog, what the switches wrote: at most 1 MB for each 300 sets
// (a flood of 30 s), the stores the switches make after the flood included. Each set left
// waiting may make a switch of its own: the backlog is given twice a lone switch's time for
// each pair, and 8 minutes at least.
inline void pairFlood(Rig& rig, double seconds, int perSecond)
{
    const double running = rig.switchTime();
    const long long writtenBefore = writtenBytes(rig.unit.processId());
    ASSERT_GE(writtenBefore, 0);
    PairFlood flood(rig.peer->at(0, 0), perSecond);
    const auto start = Clock::now();
    const Probes during = rig.probe([&] { return secondsSince(start) < seconds; });
    flood.stop();
    const auto ended = Clock::now();
    during.print("beside " + std::to_string(flood.sent()) + " pairs");
    const Probes after = rig.afterwards();

    // What the switches wrote, the flood's backlog included: once the unit has taken it all.
    Clock::time_point settled;
    const auto drainLimit = std::chrono::seconds(std::max(8L * 60, static_cast<long>(2 * running * flood.sent())));
    ASSERT_TRUE(rig.drained(running, settled, drainLimit))
        << "the flood's backlog was not taken within " << drainLimit.count() << " s";
    const long long written = writtenBytes(rig.unit.processId()) - writtenBefore;
    std::cout << "the configuration stayed put from "
              << std::chrono::duration<double>(settled - ended).count() << " s after the flood on; the unit wrote "
              << written << " bytes" << std::endl;
    EXPECT_LE(static_cast<double>(written), 1024 * 1024 * std::max(1.0, static_cast<double>(flood.sent()) / 300));
    expectPrompt(during, after, std::max(running, rig.switchTime()));
}

// The session flood of `seconds` at `perSecond`, probed beside it and right after it. The
// lone big request the bounds are made of is measured before the flood and once what the
// flood left waiting is taken (the requests of the flood's sessions, closed by then, are still
// taken: the debug build on two busy processors took two to three minutes), never beside the
// backlog: where standing senders wait behind newcomers, a lone request measured then waits
// as long, and the bound would grow with the fault it is to catch. The sessions' big requests fill
// the control network's newcomers' lanes; the UDP login waits in the consoles' lanes, which
// share the newcomers' time evenly with them: it waits for about the big request running when
// it came, within the pairs' bound.
inline void sessionFlood(Rig& rig, double seconds, int perSecond)
{
    const double big = rig.bigRequestTime();
    SessionFlood flood(perSecond);
    // Under way first; the standing session, silent meanwhile, keeps alive (the unit closes a
    // session silent for 25 s).
    for (const auto begun = Clock::now(); flood.opened() < 20 && secondsSince(begun) < 60;) {
        rig.peer->keepAlive();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const auto start = Clock::now();
    const long openedBefore = flood.opened();
    const Probes during = rig.probe([&] { return secondsSince(start) < seconds; });
    const double flooded = secondsSince(start);
    const long opened = flood.opened() - openedBefore;
    flood.stop();
    during.print("beside " + std::to_string(opened) + " new sessions in " + std::to_string(flooded) + " s");
    const Probes after = rig.afterwards();
    expectPrompt(during, after, rig.settle(std::chrono::minutes(5)) ? std::max(big, rig.bigRequestTime()) : big);
}

} // namespace newcomerfloods
