#include "framework/console/LoginPlaces.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace Vorn {

namespace LoginPlaces {

namespace {

struct Candidate {
    const Holder* holder;
    // Connections not logged in that its address holds.
    std::size_t held;
};

}

Plan placeFor(const std::vector<Holder>& holders, const Newcomer& newcomer, const Limits& limits, Clock::time_point now)
{
    Plan plan;
    // Counts only: the map's order of addresses decides nothing.
    std::map<Address, std::size_t> pendingOf;
    std::size_t pending = 0;
    for (const Holder& holder : holders) {
        if (holder.standing == Standing::in)
            continue;
        ++pendingOf[holder.address];
        ++pending;
    }
    const std::size_t live = holders.size();
    if (pending < limits.maxPending && live < limits.maxClients)
        return plan;
    plan.free = false;
    plan.roomLeft = live < limits.maxClients;
    plan.waitForPlace = !plan.roomLeft && std::any_of(holders.begin(), holders.end(), [](const Holder& holder) {
        return holder.standing == Standing::queued || holder.standing == Standing::arrived;
    });
    const auto own = pendingOf.find(newcomer.address);
    const std::size_t ownCount = own == pendingOf.end() ? 0 : own->second;
    // Only an address holding more than the newcomer's own once it is in gives way to it.
    const std::size_t least = ownCount + (newcomer.failing ? 1 : 0);
    std::vector<Candidate> idle;
    std::vector<Candidate> queued;
    std::vector<const Holder*> ownIdle;
    // An idle connection within its grace was passed over: those that would give way after
    // it wait too.
    bool young = false;
    for (const Holder& holder : holders) {
        if (holder.standing != Standing::idle && holder.standing != Standing::queued)
            continue;
        // A waiting login of an address that has not failed is served in its turn.
        if (holder.standing == Standing::queued && !holder.failing)
            continue;
        const bool own = holder.address == newcomer.address;
        const std::size_t held = pendingOf[holder.address];
        if (own ? holder.standing != Standing::idle : held <= least)
            continue;
        // A connection of an address that has not failed, come within the grace, may have
        // its login line on the way: the newcomer waits for it to come (or for the grace to
        // pass).
        if (holder.standing == Standing::idle && !holder.failing && now - holder.openedAt < limits.grace) {
            plan.waitForPlace = true;
            young = true;
            continue;
        }
        if (own)
            ownIdle.push_back(&holder);
        else
            (holder.standing == Standing::idle ? idle : queued).push_back(Candidate { &holder, held });
    }
    // The address holding the most first; among as many, the one that came first.
    std::sort(idle.begin(), idle.end(), [](const Candidate& a, const Candidate& b) {
        return std::make_tuple(b.held, a.holder->openedAt, a.holder->id)
            < std::make_tuple(a.held, b.holder->openedAt, b.holder->id);
    });
    // Waiting logins: the address holding the most first, its newest connection first.
    std::sort(queued.begin(), queued.end(), [](const Candidate& a, const Candidate& b) {
        return std::make_tuple(b.held, b.holder->openedAt, b.holder->id)
            < std::make_tuple(a.held, a.holder->openedAt, a.holder->id);
    });
    std::sort(ownIdle.begin(), ownIdle.end(), [](const Holder* a, const Holder* b) {
        return std::make_tuple(a->openedAt, a->id) < std::make_tuple(b->openedAt, b->id);
    });
    for (const Candidate& candidate : idle)
        plan.order.push_back(Yield { candidate.holder->id, false });
    if (young)
        return plan;
    for (const Candidate& candidate : queued)
        plan.order.push_back(Yield { candidate.holder->id, true });
    for (const Holder* holder : ownIdle)
        plan.order.push_back(Yield { holder->id, false });
    return plan;
}

std::vector<std::uint64_t> expired(const std::vector<Holder>& holders, Clock::time_point now, Clock::duration loginTime)
{
    std::vector<std::uint64_t> ids;
    for (const Holder& holder : holders)
        if (holder.standing == Standing::idle && now - holder.openedAt >= loginTime)
            ids.push_back(holder.id);
    return ids;
}

}

}
