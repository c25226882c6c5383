#pragma once
// Whose work a thread takes next when many senders bring it work. Work waits in lanes: lane 0
// for the thread's own work, one lane for each sender (a connection, the datagrams of a few
// addresses). Each lane's work is taken in the order it came.
//
// Lanes fall in classes, by what their sender has proven: the thread's own work (timers,
// keep-alives, what it posts to itself) is taken before any sender's whenever it waits;
// standing senders (a session some seconds old, a logged-in user) come next; newcomers (what
// costs a sender nothing: a datagram, a connection before its handshake or login) together
// get a bounded share of the thread while standing senders wait, however many they are
// (NEWCOMER_SHARE_PARTS). A class that begins to wait starts even with the other, never ahead:
// time it did not use is not saved up.
//
// Within a class, the next work is the first of the lane that has had the least of the
// thread's time, as the taker reports it (`charge`), so that a sender whose work is long or who
// brings it faster than the thread takes it waits for itself while the others keep their
// turns. A lane that begins to wait starts even with those of its class waiting, never ahead
// of them: time it did not use is not saved up, and the time it used more than the others is
// owed until they have caught up, even while it waits for nothing. The owner keeps the lanes of
// a class few, so that a stream of new identities finds the lanes that owe: newcomers'
// datagrams share a fixed number of lanes (DispatcherBase::newcomerLane); a connection, of
// which the unit keeps a bounded number and each costs its sender a handshake, has a lane of
// its own. A newcomer's lane new to the turns starts behind the new lanes before it too, by the
// time they had after their first turn, so that a stream of new connections, each bringing one
// work, cannot hold the group's time still while a lane that owes waits.
//
// Newcomers' lanes fall in groups, by the service they came to (NEWCOMER_GROUP_SHIFT): while
// groups wait together they share the newcomers' time evenly, the group that had the least
// going next and then its lane that had the least. A group that begins to wait starts even with
// those waiting, never ahead, as a lane does. So a flood of one service's newcomers, however
// many lanes it fills, holds another service's newcomer back by about one of its works.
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

// A newcomer's lane names its group in these bits (DispatcherBase::newcomerLane,
// newcomerConnectionLane); the lanes of other classes are all of one group.
constexpr unsigned NEWCOMER_GROUP_SHIFT = 16;
constexpr std::uint64_t NEWCOMER_GROUPS = 0x100;

// Whose work it is, by what its sender has proven.
enum class TurnClass : unsigned char {
    UNIT = 0,     // the thread's own
    STANDING = 1, // a sender that has proven itself: taken before newcomers
    NEWCOMER = 2, // a sender that has proven nothing yet
};

template <class Work>
class Turns {
public:
    using Lane = std::uint64_t;
    static constexpr Lane OWN = 0;
    // The part of the thread's time newcomers get together while standing senders wait.
    static constexpr std::int64_t NEWCOMER_SHARE_PARTS = 4; // a quarter

    struct Limits {
        std::size_t laneBytes;  // waiting in one bounded lane
        std::size_t totalBytes; // waiting in all bounded lanes together
        std::size_t owedLanes;  // lanes remembered for what they owe while they wait for nothing
    };

    explicit Turns(Limits limits) : limits(limits) {}

    // Takes the work into its lane. A bounded lane's work beyond the bounds is given up: the
    // newcomer when its lane is over its own bound or is the fullest, otherwise the latest of
    // the fullest lanes until all fit. Returns what was given up (the newcomer included).
    // `turnClass` counts when the lane begins to wait: one waiting keeps its class, so that a
    // sender's work stays in the order it came when its class changes. Lane 0 is the
    // thread's own.
    std::vector<Work> push(Lane lane, Work work, std::size_t bytes, bool bounded,
                           TurnClass turnClass = TurnClass::STANDING)
    {
        std::vector<Work> dropped;
        const bool known = lanes.count(lane) != 0;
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
            const TurnClass joining = lane == OWN ? TurnClass::UNIT : turnClass;
            if (joining != state.turnClass) {
                // What it used in another class is not owed in this one.
                state.used = 0;
                state.turnClass = joining;
            }
            state.group = joining == TurnClass::NEWCOMER
                              ? static_cast<unsigned>((lane >> NEWCOMER_GROUP_SHIFT) % NEWCOMER_GROUPS)
                              : 0;
            Class& its = classOf(state);
            Group& group = groupOf(state);
            // Even with those of its group waiting, or behind them by what it owes. A newcomer's
            // lane new to the turns starts behind the new lanes before it as well, by the time
            // they had at their first turn: a stream of new lanes, one work each, cannot hold the
            // group's time still while a lane that owes waits.
            state.fresh = !known && joining == TurnClass::NEWCOMER;
            const std::int64_t start = state.fresh ? std::max(group.clock, group.fresh) : group.clock;
            if (state.used < start)
                state.used = start;
            if (its.waiting == 0 && joining != TurnClass::UNIT) {
                // A class that begins to wait starts even with the other one.
                Class& other = classes[joining == TurnClass::STANDING ? 2 : 1];
                if (its.used < other.used)
                    its.used = other.used;
            }
            ready(lane, state);
        }
        if (bounded) {
            if (state.bytes != 0)
                byBytes.erase({ state.bytes, lane });
            state.bytes += bytes;
            byBytes.insert({ state.bytes, lane });
            boundedBytes += bytes;
        }
        // Counted as bounded or not by the work itself: a lane may hold both kinds.
        state.items.push_back({ work, bounded ? bytes : 0 });
        return dropped;
    }

    bool empty() const { return readyLanes() == 0; }

    // The work `take` would give, or null.
    const Work* peek() const
    {
        const Class* next = nextClass();
        if (!next)
            return nullptr;
        const Group& group = next->groups.at(std::get<2>(*next->turns.begin()));
        return &lanes.at(std::get<2>(*group.ready.begin())).items.front().work;
    }

    // The next work in turn (there must be one); its lane is charged by the next `charge`.
    Work take()
    {
        Class& its = *nextClass();
        Group& group = its.groups.at(std::get<2>(*its.turns.begin()));
        const Lane lane = std::get<2>(*group.ready.begin());
        State& state = lanes.at(lane);
        if (group.used > its.clock)
            its.clock = group.used;
        if (state.used > group.clock)
            group.clock = state.used;
        // Its group and it go behind those of their time that waited meanwhile.
        unready(lane, state, true);
        const Item item = state.items.front();
        state.items.pop_front();
        unaccount(lane, state, item.bytes);
        if (!state.items.empty())
            ready(lane, state);
        running = lane;
        runningClass = state.turnClass;
        runningGroup = state.group;
        hasRunning = true;
        return item.work;
    }

    // What the work taken last cost its lane (any unit, the same for all; at least 1).
    void charge(std::int64_t spent)
    {
        if (!hasRunning)
            return;
        hasRunning = false;
        if (spent < 1)
            spent = 1;
        // Newcomers' time counts for more against standing senders', so that they have
        // their share together.
        if (runningClass == TurnClass::NEWCOMER)
            classes[2].used += spent * (NEWCOMER_SHARE_PARTS - 1);
        else if (runningClass == TurnClass::STANDING)
            classes[1].used += spent;
        Class& ran = classes[static_cast<int>(runningClass)];
        Group& group = ran.groups[runningGroup];
        const bool groupWaiting = !group.ready.empty();
        if (groupWaiting)
            ran.turns.erase({ group.used, group.order, runningGroup });
        group.used += spent;
        if (groupWaiting)
            ran.turns.insert({ group.used, group.order, runningGroup });
        const auto found = lanes.find(running);
        if (found == lanes.end() || found->second.turnClass != runningClass)
            return;
        State& state = found->second;
        if (state.queued)
            group.ready.erase({ state.used, state.order, running });
        state.used += spent;
        if (state.fresh) {
            state.fresh = false;
            if (group.fresh < state.used)
                group.fresh = state.used;
        }
        if (state.queued)
            group.ready.insert({ state.used, state.order, running });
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
                unready(lane, state);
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
    // Lanes of the class with work waiting.
    std::size_t lanesWaiting(TurnClass turnClass) const
    {
        return classes[static_cast<int>(turnClass)].waiting;
    }

private:
    struct Item {
        Work work;
        std::size_t bytes; // its bytes when bounded, else 0
    };
    struct State {
        std::deque<Item> items;
        std::int64_t used = 0;
        std::uint64_t order = 0;
        std::size_t bytes = 0;
        bool queued = false;
        TurnClass turnClass = TurnClass::UNIT;
        unsigned group = 0;
        bool fresh = false; // new to the turns, not charged yet
    };
    struct Group {
        // Lanes with work, by the time they have had, then by when they began to wait.
        std::set<std::tuple<std::int64_t, std::uint64_t, Lane>> ready;
        std::int64_t clock = 0; // the time had by the lane taken last: where a lane starts
        std::int64_t fresh = 0; // the most a lane new to the turns had after its first turn
        std::int64_t used = 0;  // the time the group had
        std::uint64_t order = 0;
    };
    struct Class {
        std::map<unsigned, Group> groups;
        // Groups with lanes waiting, by the time they have had, then by when they began to wait.
        std::set<std::tuple<std::int64_t, std::uint64_t, unsigned>> turns;
        std::int64_t clock = 0; // the time had by the group taken last: where a group starts
        std::int64_t used = 0;  // the time the class had, weighed by its share
        std::size_t waiting = 0; // lanes with work
    };

    Class& classOf(const State& state) { return classes[static_cast<int>(state.turnClass)]; }
    Group& groupOf(const State& state) { return classOf(state).groups[state.group]; }

    std::size_t readyLanes() const { return classes[0].waiting + classes[1].waiting + classes[2].waiting; }

    // The lane waits behind those of its time in its group; its group, if it begins to wait,
    // starts even with those of the class waiting.
    void ready(Lane lane, State& state)
    {
        Class& its = classOf(state);
        Group& group = groupOf(state);
        if (group.ready.empty()) {
            if (group.used < its.clock)
                group.used = its.clock;
            group.order = ++arrivals;
            its.turns.insert({ group.used, group.order, state.group });
        }
        state.order = ++arrivals;
        group.ready.insert({ state.used, state.order, lane });
        state.queued = true;
        ++its.waiting;
    }

    // The lane leaves the waiting ones; its group too when it was its last, or goes behind
    // those of its time when the lane's work is `taken`.
    void unready(Lane lane, State& state, bool taken = false)
    {
        Class& its = classOf(state);
        Group& group = groupOf(state);
        group.ready.erase({ state.used, state.order, lane });
        state.queued = false;
        --its.waiting;
        if (group.ready.empty() || taken)
            its.turns.erase({ group.used, group.order, state.group });
        if (!group.ready.empty() && taken) {
            group.order = ++arrivals;
            its.turns.insert({ group.used, group.order, state.group });
        }
    }

    // The class whose work is next: the thread's own first; between standing senders and
    // newcomers, the one that had less of its share (standing ones on a tie).
    const Class* nextClass() const
    {
        if (classes[0].waiting != 0)
            return &classes[0];
        const Class& standing = classes[1];
        const Class& newcomers = classes[2];
        if (standing.waiting == 0)
            return newcomers.waiting == 0 ? nullptr : &newcomers;
        if (newcomers.waiting == 0 || standing.used <= newcomers.used)
            return &standing;
        return &newcomers;
    }
    Class* nextClass() { return const_cast<Class*>(static_cast<const Turns*>(this)->nextClass()); }

    void unaccount(Lane lane, State& state, std::size_t bytes)
    {
        if (bytes == 0)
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
            unready(lane, state);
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
        if (found->second.used <= groupOf(found->second).clock)
            lanes.erase(found);
    }

    // Past the bound of lanes that owe while they wait for nothing, half of them are forgotten,
    // those that owe least first.
    void prune()
    {
        if (lanes.size() - readyLanes() <= limits.owedLanes)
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
    Class classes[3];
    // Bounded lanes with work, by their bytes.
    std::set<std::pair<std::size_t, Lane>> byBytes;
    std::size_t boundedBytes = 0;
    std::uint64_t arrivals = 0;
    Lane running = 0;
    TurnClass runningClass = TurnClass::UNIT;
    unsigned runningGroup = 0;
    bool hasRunning = false;
};

}
