// A peer's set of one SV of a running `model` and the update that a second peer, subscribed
// to that SV, receives for it: by value (packed, sent at the agent's 200 ms subscription
// tick) and as a percentage (sent at once); beside a bare loopback echo of the same set
// bytes. And the load: 64 peers with 16 value subscriptions each, written round after round
// for a minute, every update heard. One `model` serves every benchmark; it opens the
// unit's fixed ports, so run the bench in a network namespace of its own
// (tests/support/netns-run build/bench/bin/network_agent_bench). Run as root, `model` has
// the unit's priorities, and the echo is measured with its far end at model's priority as
// well; the labels say which.
#include "bench/support/LoopbackEcho.h"
#include "bench/support/ModelPriority.h"
#include "network/messages/MessageIds.h"
#include "network/messages/SubscriptionMessages.h"
#include "network/messages/ValueMessages.h"
#include "tests/programs/model/AgentLoad.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <map>

using namespace zynbuslibrary;
using namespace agentpeer;

namespace {

// `model` in configuration 3, a peer that writes and a peer that listens.
struct Unit {
    Unit()
    {
        if (!startWithAgent(model))
            return;
        setter = std::make_unique<Peer>("127.0.0.5", 3);
        listener = std::make_unique<Peer>("127.0.0.6", 4);
        if (setter->ok && listener->ok)
            target = prepareLoad(*setter, model);
        ready = target.svs.size() >= 16;
    }
    ~Unit()
    {
        model.signal(SIGTERM);
        model.waitForExit();
    }

    void subscribe(unsigned short sv, bool percent)
    {
        SubscriptionInfoList entries;
        entries.add(SubscriptionInfo(sv, ZynbusAddressImpl(listener->node, 1, 0), sv, 0));
        const ZynbusAddressImpl me(listener->node);
        if (percent)
            listener->send(MultiSVSubscribePercent(me, listener->at(target.vd, target.object), entries));
        else
            listener->send(MultiSVSubscribe(me, listener->at(target.vd, target.object), entries));
    }

    testsupport::ModelProcess model;
    std::unique_ptr<Peer> setter, listener;
    LoadTarget target;
    bool ready = false;
};

Unit& unit()
{
    static Unit shared;
    return shared;
}

// The value of `sv` in a multi-object update, or -1.
int valueIn(const bytes& message, unsigned short sv)
{
    const MultiObjectSVSetInformation update(message);
    for (unsigned short o = 0; o < update.getObjectCount(); ++o)
        for (unsigned short e = 0; e < update.getObjectEntryCount(o); ++e)
            if (const auto* entry = dynamic_cast<const SVInfo<unsigned char>*>(update.getEntryAt(o, e)))
                if (entry->getID() == sv)
                    return entry->getValue();
    return -1;
}

// Whether the listener hears `value` of `sv` within 5 s: packed in a multi-object update,
// or as a percent set.
bool heard(Peer& listener, unsigned short sv, unsigned char value, bool percent)
{
    if (percent)
        return !listener.next(MSG_MULTI_SV_SET_PERCENT, std::chrono::seconds(5)).empty();
    for (;;) {
        const bytes update = listener.next(MSG_MULTI_OBJECT_SV_SET, std::chrono::seconds(5));
        if (update.empty() || valueIn(update, sv) == value)
            return !update.empty();
    }
}

// One set of an SV of the load's target by one peer to the update of another peer
// subscribed to it (the first SV by value, the second as a percentage).
void timeSetToUpdate(benchmark::State& state, bool percent)
{
    Unit& u = unit();
    if (!u.ready) {
        state.SkipWithError("model did not come up in configuration 3");
        return;
    }
    state.SetLabel(benchsupport::priorityMode(u.model.processId()));
    const unsigned short sv = u.target.svs[percent ? 1 : 0];
    u.subscribe(sv, percent);
    u.listener->next(percent ? MSG_MULTI_SV_SET_PERCENT : MSG_MULTI_SV_SET);
    // Google Benchmark runs a benchmark more than once: each set must still change the SV.
    static std::map<unsigned short, unsigned char> values;
    unsigned char& value = values[sv];
    for (auto _ : state) {
        value = value ? 0 : 1;
        u.setter->send(setOf(*u.setter, u.target, sv, value));
        if (!heard(*u.listener, sv, value, percent)) {
            state.SkipWithError("an update was not heard");
            break;
        }
    }
}

void BM_SetToValueSubscriptionUpdate(benchmark::State& state)
{
    timeSetToUpdate(state, false);
}
BENCHMARK(BM_SetToValueSubscriptionUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetToPercentSubscriptionUpdate(benchmark::State& state)
{
    timeSetToUpdate(state, true);
}
BENCHMARK(BM_SetToPercentSubscriptionUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareLoopbackEchoOfTheSet(benchmark::State& state)
{
    ValueList entries;
    entries.add(SVInfo<unsigned char>(4, DT_UBYTE, 1));
    const bytes message = encodedOf(MultiSVSet(ZynbusAddressImpl(3), ZynbusAddressImpl(1, 3, 32), entries));
    benchsupport::LoopbackEcho echo(message.size());
    for (auto _ : state)
        echo.roundTrip(message);
}
BENCHMARK(BM_BareLoopbackEchoOfTheSet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareLoopbackEchoOfTheSetWithTheUnitsPriority(benchmark::State& state)
{
    ValueList entries;
    entries.add(SVInfo<unsigned char>(4, DT_UBYTE, 1));
    const bytes message = encodedOf(MultiSVSet(ZynbusAddressImpl(3), ZynbusAddressImpl(1, 3, 32), entries));
    benchsupport::LoopbackEcho echo(message.size(), true);
    state.SetLabel(echo.granted ? "far end RR 11 on one processor" : "priorities refused: normal priority");
    for (auto _ : state)
        echo.roundTrip(message);
}
BENCHMARK(BM_BareLoopbackEchoOfTheSetWithTheUnitsPriority)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 64 peers x 16 subscriptions for a minute; a round is one set of the 16 SVs and every
// peer hearing all 16 new values.
void BM_SixtyFourPeersSixteenSubscriptionsForAMinute(benchmark::State& state)
{
    Unit& u = unit();
    if (!u.ready) {
        state.SkipWithError("model did not come up in configuration 3");
        return;
    }
    LoadResult result;
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        result = runSubscriptionLoad(*u.setter, u.target, 64, 16, [&](long) { return std::chrono::steady_clock::now() < end; });
    }
    state.counters["rounds"] = static_cast<double>(result.rounds);
    state.counters["updates"] = static_cast<double>(result.updates);
    state.counters["lost"] = static_cast<double>(result.missing);
    if (!result.failure.empty())
        state.SkipWithError(result.failure.c_str());
}
BENCHMARK(BM_SixtyFourPeersSixteenSubscriptionsForAMinute)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
