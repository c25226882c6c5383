#pragma once
// Whose work a thread takes next when many senders bring it work. Work waits in lanes: lane 0
// for the thread's own work, one lane for each sender (a connection, the datagrams of one
// address). Each lane's work is taken in the order it came; between lanes, the next work is
// the first of the lane that has had the least of the thread's time, as the taker reports it
// (`charge`), so that a sender whose work is long or who brings it faster than the thread takes
// it waits for itself while the others keep their turns. A lane that begins to wait starts even
// with those waiting, never ahead of them: time it did not use is not saved up, and the time
// it used more than the others is owed until they have caught up, even while it waits for
// nothing.
//
// What waits in bounded lanes (senders that can send without end) is bounded by its bytes:
// per lane, and across all of them, where the fullest lane gives way. A lane's first work is
// always taken in.
//
// Owns no thread, clock nor socket: the owner locks around it, reads the time and keeps the
// work alive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Vorn {

template <class Work>
class Turns {
public:
    using Lane = std::uint64_t;
    static constexpr Lane OWN = 0;

    struct Limits {
        std::size_t laneBytes;  // waiting in one bounded lane
        std::size_t totalBytes; // waiting in all bounded lanes together
        std::size_t owedLanes;  // lanes remembered for what they owe while they wait for nothing
    };

    explicit Turns(Limits limits) : limits(limits) {}

    // Takes the work into its lane. A bounded lane's work beyond the bounds is given up: the
    // newcomer when its lane is over its own bound or is the fullest, otherwise the latest of
    // the fullest lanes until all fit. Returns what was given up (the newcomer included).
    std::vector<Work> push(Lane lane, Work work, std::size_t bytes, bool bounded)
    {
        std::vector<Work> dropped;
        State& state = lanes[lane];
        if (bounded && !state.items.empty() && state.bytes + bytes > limits.laneBytes) {
            dropped.push_back(work);
            forgetIfIdle(lane);
            return dropped;
        }
        if (bounded) {
            while (boundedBytes + bytes > limits.totalBytes && !byBytes.empty()) {
                const auto fullest = std::prev(byBytes.end());
                if (std::get<0>(*fullest) <= state.bytes + bytes) {
                    // The newcomer's lane would be the fullest: it gives way itself.
                    dropped.push_back(work);
                    forgetIfIdle(lane);
                    return dropped;
                }
                dropped.push_back(dropLatest(std::get<1>(*fullest)));
            }
        }
        if (state.items.empty() && !state.queued) {
            // Even with those waiting, or behind them by what it owes.
            if (state.used < clock)
                state.used = clock;
            state.order = ++arrivals;
            ready.insert({ state.used, state.order, lane });
            state.queued = true;
        }
        if (bounded) {
            if (state.bytes != 0)
                byBytes.erase({ state.bytes, lane });
            state.bytes += bytes;
            byBytes.insert({ state.bytes, lane });
            boundedBytes += bytes;
        }
        state.bounded = bounded;
        state.items.push_back({ work, bytes });
        return dropped;
    }

    bool empty() const { return ready.empty(); }

    // The work `take` would give, or null.
    const Work* peek() const
    {
        if (ready.empty())
            return nullptr;
        return &lanes.at(std::get<2>(*ready.begin())).items.front().work;
    }

    // The next work in turn (there must be one); its lane is charged by the next `charge`.
    Work take()
    {
        const auto first = ready.begin();
        const Lane lane = std::get<2>(*first);
        ready.erase(first);
        State& state = lanes.at(lane);
        state.queued = false;
        if (state.used > clock)
            clock = state.used;
        const Item item = state.items.front();
        state.items.pop_front();
        unaccount(lane, state, item.bytes);
        if (!state.items.empty()) {
            state.order = ++arrivals;
            ready.insert({ state.used, state.order, lane });
            state.queued = true;
        }
        running = lane;
        hasRunning = true;
        return item.work;
    }

    // What the work taken last cost its lane (any unit, the same for all; at least 1).
    void charge(std::int64_t spent)
    {
        if (!hasRunning)
            return;
        hasRunning = false;
        const auto found = lanes.find(running);
        if (found == lanes.end())
            return;
        State& state = found->second;
        if (state.queued)
            ready.erase({ state.used, state.order, running });
        state.used += spent > 0 ? spent : 1;
        if (state.queued)
            ready.insert({ state.used, state.order, running });
        else
            forgetIfIdle(running);
        prune();
    }

    // Takes out every waiting work for which `test` holds, in no particular order.
    std::vector<Work> removeIf(const std::function<bool(const Work&)>& test)
    {
        std::vector<Work> removed;
        std::vector<Lane> touched;
        for (auto& entry : lanes) {
            State& state = entry.second;
            std::deque<Item> kept;
            for (const Item& item : state.items)
                if (test(item.work)) {
                    removed.push_back(item.work);
                    unaccount(entry.first, state, item.bytes);
                } else {
                    kept.push_back(item);
                }
            if (kept.size() != state.items.size()) {
                state.items.swap(kept);
                touched.push_back(entry.first);
            }
        }
        for (Lane lane : touched) {
            State& state = lanes.at(lane);
            if (state.items.empty() && state.queued) {
                ready.erase({ state.used, state.order, lane });
                state.queued = false;
                forgetIfIdle(lane);
            }
        }
        return removed;
    }

    // Every waiting work, the lanes' turns kept as they are.
    std::vector<Work> takeAll()
    {
        return removeIf([](const Work&) { return true; });
    }

    std::size_t waiting() const
    {
        std::size_t count = 0;
        for (const auto& entry : lanes)
            count += entry.second.items.size();
        return count;
    }
    std::size_t waitingBoundedBytes() const { return boundedBytes; }
    std::size_t lanesKnown() const { return lanes.size(); }

private:
    struct Item {
        Work work;
        std::size_t bytes;
    };
    struct State {
        std::deque<Item> items;
        std::int64_t used = 0;
        std::uint64_t order = 0;
        std::size_t bytes = 0;
        bool queued = false;
        bool bounded = false;
    };

    void unaccount(Lane lane, State& state, std::size_t bytes)
    {
        if (!state.bounded || bytes == 0)
            return;
        byBytes.erase({ state.bytes, lane });
        state.bytes -= bytes;
        boundedBytes -= bytes;
        if (state.bytes != 0)
            byBytes.insert({ state.bytes, lane });
    }

    Work dropLatest(Lane lane)
    {
        State& state = lanes.at(lane);
        const Item item = state.items.back();
        state.items.pop_back();
        unaccount(lane, state, item.bytes);
        if (state.items.empty() && state.queued) {
            ready.erase({ state.used, state.order, lane });
            state.queued = false;
            forgetIfIdle(lane);
        }
        return item.work;
    }

    // A lane with nothing waiting is kept only while it owes time and is not the one running.
    void forgetIfIdle(Lane lane)
    {
        const auto found = lanes.find(lane);
        if (found == lanes.end() || !found->second.items.empty() || found->second.queued || lane == OWN)
            return;
        if (hasRunning && running == lane)
            return;
        if (found->second.used <= clock)
            lanes.erase(found);
    }

    // Past the bound of lanes that owe while they wait for nothing, half of them are forgotten,
    // those that owe least first.
    void prune()
    {
        if (lanes.size() - ready.size() <= limits.owedLanes)
            return;
        std::vector<std::pair<std::int64_t, Lane>> idle;
        for (const auto& entry : lanes)
            if (!entry.second.queued && entry.first != OWN)
                idle.push_back({ entry.second.used, entry.first });
        std::sort(idle.begin(), idle.end());
        for (std::size_t i = 0; i < idle.size() / 2; ++i)
            lanes.erase(idle[i].second);
    }

    Limits limits;
    std::unordered_map<Lane, State> lanes;
    // Lanes with work, by the time they have had, then by when they began to wait.
    std::set<std::tuple<std::int64_t, std::uint64_t, Lane>> ready;
    // Bounded lanes with work, by their bytes.
    std::set<std::pair<std::size_t, Lane>> byBytes;
    std::size_t boundedBytes = 0;
    std::int64_t clock = 0; // the time had by the lane taken last: where a lane starts
    std::uint64_t arrivals = 0;
    Lane running = 0;
    bool hasRunning = false;
};

}
