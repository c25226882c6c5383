// What password guessing takes from the users and peers of a running `model`: a logged-in
// console user's get and a control peer's set of an SV up to the update a second peer
// hears (a percentage, sent at once), each with nobody guessing (/0) and while 15
// connections, each from an address of its own (the most checks the unit allows: one a
// second per address), send wrong logins one after another as fast as they are answered
// (/15). One
// `model` serves every benchmark; it opens the unit's fixed ports, so run the bench in a
// network namespace of its own (tests/support/netns-run build/bench/bin/console_login_bench).
#include "bench/support/ModelPriority.h"
#include "framework/config/Security.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"
#include "tests/framework/console/Peer.h"
#include "tests/programs/model/AgentLoad.h"

#include <benchmark/benchmark.h>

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

// Connections that send a wrong login as soon as the last one is answered, while they live,
// each from an address of its own.
class Guessers {
public:
    explicit Guessers(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string from = "127.0.1." + std::to_string(i + 1);
            threads.emplace_back([this, from] {
                try {
                    TcpPeer peer(19272, "127.0.0.1", from);
                    peer.read(16);
                    while (!done) {
                        peer.send("connect admin wrong\n");
                        if (peer.readUntil("\n").empty())
                            return;
                        ++answers;
                    }
                } catch (const std::exception&) {
                    // Closed by the unit (to make way, say): this guesser is done.
                }
            });
        }
    }
    ~Guessers()
    {
        done = true;
        for (std::thread& t : threads)
            t.join();
    }
    // The wrong logins answered per second of the run.
    void count(benchmark::State& state) const
    {
        state.counters["wrong_logins_per_s"] = benchmark::Counter(static_cast<double>(answers.load()),
                                                                  benchmark::Counter::kIsRate);
    }

private:
    std::atomic<long> answers { 0 };
    std::atomic<bool> done { false };
    std::vector<std::thread> threads;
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
    Guessers guessers(static_cast<int>(state.range(0)));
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
        u.setter->send(setOf(*u.setter, u.target, u.target.svs[0], value));
        if (u.listener->next(MSG_MULTI_SV_SET_PERCENT, std::chrono::seconds(5)).empty()) {
            state.SkipWithError("an update was not heard");
            break;
        }
    }
    guessers.count(state);
}
// First: the peers' sessions end when they stay silent for 25 s, as during the gets.
BENCHMARK(BM_PeersSetToUpdate)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_LoggedInUsersGet(benchmark::State& state)
{
    Unit* ready = readyUnit(state);
    if (!ready)
        return;
    Unit& u = *ready;
    Guessers guessers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        u.user->send(get);
        if (u.user->readUntil("\n").rfind("get ", 0) != 0) {
            state.SkipWithError("the get was not answered");
            break;
        }
    }
    guessers.count(state);
}
BENCHMARK(BM_LoggedInUsersGet)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}
