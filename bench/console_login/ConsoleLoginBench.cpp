// What password guessing takes from the users and peers of a running `model`: a logged-in
// console user's get and a control peer's set of an SV up to the update a second peer hears
// (a percentage, sent at once), on an idle unit (/0) and under four floods of logins:
//   /1  300 addresses guessing: connections from 300 addresses of the loopback, one after
//       another, each sending one wrong login and leaving once it is answered;
//   /2  32 addresses, one connection each, that keep 8 wrong logins waiting for their turn;
//   /3  700 connections a second that send a wrong login and reset at once (from one
//       address);
//   /4  2,000 datagrams a second, each a wrong login, from 250 addresses;
//   /5, /6, /7  300, 1,000 and 5,000 addresses in turn, each connecting, sending one wrong
//       login and leaving once it is answered, 32 at a time: every address guesses seldom,
//       so that none is held back as a guesser, but logins fail across the unit;
//   /8, /9  the same from 300 and 5,000 addresses, 128 at a time.
// BM_FreshUserLogsIn times a user's login from an address of its own, under the floods
// /0 and /5 to /7. BM_UserLogsInOnProcessors times it, and that of a user who mistypes
// once and at once sends the right login, under /0, /5, /7, /8 and /9, with the unit on 4
// processors and on 1, the bench's threads on the others.
// Each reports its mean and, as "p95_ms" and "max_ms", its 95th percentile and its longest;
// the goal is at most twice the idle unit's. The floods run at normal priority, the measuring client at the unit's
// round-robin priority while it measures (a client on a host of its own does not wait for
// the processors the unit leaves to its password checks). One `model` serves every benchmark; it opens the unit's fixed ports, so run
// the bench in a network namespace of its own
// (tests/support/netns-run build/bench/bin/console_login_bench).
#include "bench/support/ModelPriority.h"
#include "framework/config/Security.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/AgentLoad.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zynbuslibrary;
using namespace agentpeer;
using consoletest::TcpPeer;
using consoletest::UdpPeer;

namespace {

const char* const get = "get this\\Node\\SV\\Locate\n";

// `model` in configuration 3, a logged-in console user, a peer that writes and a peer that
// listens.
struct Unit {
    Unit()
    {
        model.write(Vorn::SecurityManager::DEFAULT_LOGIN_FILE,
                    Vorn::SecurityManager::makeLoginSetting("admin", "pw"));
        if (!startWithAgent(model))
            return;
        setter = std::make_unique<Peer>("127.0.0.5", 3);
        listener = std::make_unique<Peer>("127.0.0.6", 4);
        if (!setter->ok || !listener->ok)
            return;
        target = prepareLoad(*setter, model);
        if (target.svs.empty())
            return;
        user = std::make_unique<TcpPeer>(19272);
        user->read(16);
        user->send("connect admin pw\n");
        ready = user->readUntil("\n") == "connect logged in as admin\n";
    }
    ~Unit()
    {
        model.signal(SIGTERM);
        model.waitForExit();
    }

    // The listener subscribes to the first SV of the target as a percentage (anew for each
    // run: a subscription lasts a while only), and takes the first update.
    void subscribe()
    {
        SubscriptionInfoList entries;
        entries.add(SubscriptionInfo(target.svs[0], ZynbusAddressImpl(listener->node, 1, 0), target.svs[0], 0));
        listener->send(MultiSVSubscribePercent(ZynbusAddressImpl(listener->node),
                                               listener->at(target.vd, target.object), entries));
        listener->next(MSG_MULTI_SV_SET_PERCENT);
    }

    testsupport::ModelProcess model;
    std::unique_ptr<Peer> setter, listener;
    std::unique_ptr<TcpPeer> user;
    LoadTarget target;
    bool ready = false;
};

Unit& unit()
{
    static Unit shared;
    return shared;
}

// One of the floods of logins above, while it lives.
class Flood {
public:
    explicit Flood(int kind)
    {
        switch (kind) {
        case 1:
            guessInTurn(300, 16);
            break;
        case 2:
            for (int a = 0; a < 32; ++a)
                threads.emplace_back([this, a] {
                    while (!done)
                        guarded([&] {
                            TcpPeer peer(19272, "127.0.0.1", address(a));
                            peer.read(16);
                            for (int i = 0; i < 8; ++i)
                                peer.send(wrong);
                            while (!done && !peer.readUntil("\n").empty()) {
                                ++answers;
                                peer.send(wrong);
                            }
                        });
                });
            break;
        case 3:
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([this] {
                    // 700 a second, 175 of each thread.
                    auto next = std::chrono::steady_clock::now();
                    while (!done) {
                        guarded([&] {
                            TcpPeer peer(19272, "127.0.0.1", "127.0.0.9");
                            peer.send(wrong);
                            peer.reset();
                            ++answers;
                        });
                        next += std::chrono::microseconds(1000000 / 175);
                        std::this_thread::sleep_until(next);
                    }
                });
            break;
        case 4:
            threads.emplace_back([this] {
                std::vector<std::unique_ptr<UdpPeer>> senders;
                for (int i = 0; i < 250; ++i)
                    senders.push_back(std::make_unique<UdpPeer>(address(i)));
                auto next = std::chrono::steady_clock::now();
                for (long n = 0; !done; ++n) {
                    guarded([&] { senders[static_cast<size_t>(n % 250)]->send(19272, wrong); });
                    ++answers;
                    // 2,000 a second, two at a time.
                    if (n % 2 == 1) {
                        next += std::chrono::milliseconds(1);
                        std::this_thread::sleep_until(next);
                    }
                }
            });
            break;
        case 5:
        case 6:
        case 7:
            guessInTurn(kind == 5 ? 300 : kind == 6 ? 1000 : 5000, 32);
            break;
        case 8:
        case 9:
            guessInTurn(kind == 8 ? 300 : 5000, 128);
            break;
        default:
            break;
        }
    }
    ~Flood()
    {
        done = true;
        for (std::thread& t : threads)
            t.join();
    }
    // The flood's logins (answered, or sent for resets and datagrams) per second of the run.
    void count(benchmark::State& state) const
    {
        state.counters["flood_logins_per_s"] = benchmark::Counter(static_cast<double>(answers.load()),
                                                                  benchmark::Counter::kIsRate);
    }

private:
    // Connections from `addresses` addresses in turn, `at` at a time, each sending one wrong
    // login and leaving once it is answered.
    void guessInTurn(int addresses, int at)
    {
        for (int t = 0; t < at; ++t)
            threads.emplace_back([this, t, addresses, at] {
                for (int i = t; !done; i = (i + at) % addresses)
                    guarded([&] {
                        TcpPeer peer(19272, "127.0.0.1", address(i));
                        peer.read(16);
                        peer.send(wrong);
                        if (!peer.readUntil("\n").empty())
                            ++answers;
                    });
            });
    }
    static std::string address(int i) { return "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(i % 250 + 1); }
    template <typename Work> void guarded(Work work)
    {
        try {
            work();
        } catch (const std::exception&) {
            // Closed or refused by the unit: the flood goes on.
        }
    }

    const std::string wrong = "connect admin wrong\n";
    std::atomic<long> answers { 0 };
    std::atomic<bool> done { false };
    std::vector<std::thread> threads;
};

// The times of the iterations, for their 95th percentile.
class Percentile {
public:
    void start() { began = std::chrono::steady_clock::now(); }
    void stop() { times.push_back(std::chrono::steady_clock::now() - began); }
    void report(benchmark::State& state)
    {
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        const auto at = times[std::min(times.size() - 1, times.size() * 95 / 100)];
        state.counters["p95_ms"] = std::chrono::duration<double, std::milli>(at).count();
        state.counters["max_ms"] = std::chrono::duration<double, std::milli>(times.back()).count();
    }

private:
    std::chrono::steady_clock::time_point began;
    std::vector<std::chrono::steady_clock::duration> times;
};

// The shared unit, labelled for the run; null (the run skipped) when it did not come up.
Unit* readyUnit(benchmark::State& state)
{
    Unit& u = unit();
    if (!u.ready) {
        state.SkipWithError("model did not come up with its console and agent");
        return nullptr;
    }
    state.SetLabel(benchsupport::priorityMode(u.model.processId()));
    return &u;
}

void BM_PeersSetToUpdate(benchmark::State& state)
{
    Unit* ready = readyUnit(state);
    if (!ready)
        return;
    Unit& u = *ready;
    u.subscribe();
    Flood flood(static_cast<int>(state.range(0)));
    const benchsupport::MeasuringPriority measuring(u.model.processId());
    state.SetLabel(benchsupport::priorityMode(u.model.processId()) + measuring.note());
    Percentile percentile;
    static unsigned char value = 0;
    auto lastSign = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Both give a sign of life now and then, as a peer does: sets are none.
        if (std::chrono::steady_clock::now() - lastSign > std::chrono::seconds(5)) {
            state.PauseTiming();
            u.setter->keepAlive();
            u.listener->keepAlive();
            lastSign = std::chrono::steady_clock::now();
            state.ResumeTiming();
        }
        value = value ? 0 : 1;
        percentile.start();
        u.setter->send(setOf(*u.setter, u.target, u.target.svs[0], value));
        if (u.listener->next(MSG_MULTI_SV_SET_PERCENT, std::chrono::seconds(5)).empty()) {
            state.SkipWithError("an update was not heard");
            break;
        }
        percentile.stop();
    }
    flood.count(state);
    percentile.report(state);
}
// First: the peers' sessions end when they stay silent for 25 s, as during the gets.
BENCHMARK(BM_PeersSetToUpdate)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_LoggedInUsersGet(benchmark::State& state)
{
    Unit* ready = readyUnit(state);
    if (!ready)
        return;
    Unit& u = *ready;
    Flood flood(static_cast<int>(state.range(0)));
    const benchsupport::MeasuringPriority measuring(u.model.processId());
    state.SetLabel(benchsupport::priorityMode(u.model.processId()) + measuring.note());
    Percentile percentile;
    for (auto _ : state) {
        percentile.start();
        u.user->send(get);
        if (u.user->readUntil("\n").rfind("get ", 0) != 0) {
            state.SkipWithError("the get was not answered");
            break;
        }
        percentile.stop();
    }
    flood.count(state);
    percentile.report(state);
}
BENCHMARK(BM_LoggedInUsersGet)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// While it lives, the unit's threads run on the first `processors` of the bench's own, and
// the threads the bench makes meanwhile (the floods, the measuring client) on the rest; all
// on every processor again at its end.
class UnitProcessors {
public:
    UnitProcessors(const testsupport::ModelProcess& model, int processors)
        : model(model)
    {
        ::sched_getaffinity(0, sizeof all, &all);
        cpu_set_t unit;
        cpu_set_t rest;
        CPU_ZERO(&unit);
        CPU_ZERO(&rest);
        int given = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all))
                CPU_SET(cpu, given++ < processors ? &unit : &rest);
        split = CPU_COUNT(&rest) > 0 && model.runOn(unit) && ::sched_setaffinity(0, sizeof rest, &rest) == 0;
    }
    ~UnitProcessors()
    {
        ::sched_setaffinity(0, sizeof all, &all);
        model.runOn(all);
    }
    UnitProcessors(const UnitProcessors&) = delete;
    UnitProcessors& operator=(const UnitProcessors&) = delete;
    // False when the host has too few processors to keep the bench's threads off the unit's.
    bool ok() const { return split; }

private:
    const testsupport::ModelProcess& model;
    cpu_set_t all;
    bool split = false;
};

// Times the logins of users of addresses that have not logged in before (from 127.<first>.0.1
// on), each from connecting to the answer of its last line in `lines`; a user closed or
// refused on the way counts against "users_in_pct" and is timed all the same.
void timeFreshUsers(benchmark::State& state, const Flood& flood, int first, const std::string& lines)
{
    const auto answers = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    Percentile percentile;
    int next = 0;
    long tried = 0;
    long in = 0;
    for (auto _ : state) {
        const std::string from = "127." + std::to_string(first + next / 62500) + "." + std::to_string(next / 250 % 250)
            + "." + std::to_string(next % 250 + 1);
        next = (next + 1) % 125000;
        percentile.start();
        ++tried;
        try {
            TcpPeer user(19272, "127.0.0.1", from);
            user.read(16);
            user.send(lines);
            std::string last;
            for (std::size_t i = 0; i < answers; ++i)
                last = user.readUntil("\n");
            if (last == "connect logged in as admin\n")
                ++in;
        } catch (const std::exception&) {
            // Closed or refused: not in.
        }
        percentile.stop();
    }
    flood.count(state);
    percentile.report(state);
    state.counters["users_in_pct"] = tried ? 100.0 * static_cast<double>(in) / static_cast<double>(tried) : 0;
}

// A user of an address that has not logged in before, from connecting to its answer.
void BM_FreshUserLogsIn(benchmark::State& state)
{
    Unit* ready = readyUnit(state);
    if (!ready)
        return;
    Flood flood(static_cast<int>(state.range(0)));
    const benchsupport::MeasuringPriority measuring(ready->model.processId());
    state.SetLabel(benchsupport::priorityMode(ready->model.processId()) + measuring.note());
    timeFreshUsers(state, flood, 3, "connect admin pw\n");
}
BENCHMARK(BM_FreshUserLogsIn)->Arg(0)->DenseRange(5, 7)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// The same with the unit on {4, 1} processors, the flood {0, 5, 7, 8, 9} and the user
// {logging in, mistyping once and at once sending the right login}: the mistyping user's
// right login is checked 1 s after its wrong one at the earliest.
void BM_UserLogsInOnProcessors(benchmark::State& state)
{
    Unit* ready = readyUnit(state);
    if (!ready)
        return;
    const UnitProcessors processors(ready->model, static_cast<int>(state.range(1)));
    if (!processors.ok()) {
        state.SkipWithError("too few processors to keep the bench's threads off the unit's");
        return;
    }
    Flood flood(static_cast<int>(state.range(0)));
    const benchsupport::MeasuringPriority measuring(ready->model.processId());
    state.SetLabel(benchsupport::priorityMode(ready->model.processId()) + measuring.note());
    const bool mistyping = state.range(2) != 0;
    timeFreshUsers(state, flood, mistyping ? 5 : 7, mistyping ? "connect admin wrong\nconnect admin pw\n" : "connect admin pw\n");
}
BENCHMARK(BM_UserLogsInOnProcessors)
    ->ArgsProduct({ { 0, 5, 7, 8, 9 }, { 4, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5)
    ->UseRealTime();

}
