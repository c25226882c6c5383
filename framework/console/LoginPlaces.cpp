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

Plan placeFor(const std::vector<Holder>& holders, const Newcomer& newcomer, const Limits& limits)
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
    const auto own = pendingOf.find(newcomer.address);
    const std::size_t ownCount = own == pendingOf.end() ? 0 : own->second;
    // Only an address holding more than the newcomer's own once it is in gives way to it.
    const std::size_t least = ownCount + (newcomer.failing ? 1 : 0);
    std::vector<Candidate> idle;
    std::vector<Candidate> queued;
    std::vector<const Holder*> ownIdle;
    for (const Holder& holder : holders) {
        if (holder.standing != Standing::idle && holder.standing != Standing::queued)
            continue;
        if (holder.address == newcomer.address) {
            if (holder.standing == Standing::idle)
                ownIdle.push_back(&holder);
            continue;
        }
        const std::size_t held = pendingOf[holder.address];
        if (held <= least)
            continue;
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
