#include "framework/console/LoginPlaces.h"

#include "framework/console/LoginGuard.h"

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
    // Its address holds more than its share.
    bool over;
};

}

Newcomer newcomerFrom(LoginGuard& logins, const Address& source, Clock::time_point now)
{
    return Newcomer { source, logins.guessing(source, now) };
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
    plan.forLogins = !plan.roomLeft && std::any_of(holders.begin(), holders.end(), [](const Holder& holder) {
        return holder.standing == Standing::queued || holder.standing == Standing::arrived;
    });
    plan.waitForPlace = plan.forLogins;
    const bool underWay = std::any_of(holders.begin(), holders.end(), [](const Holder& holder) {
        return holder.standing == Standing::queued || holder.standing == Standing::arrived;
    });
    const auto own = pendingOf.find(newcomer.address);
    const std::size_t ownCount = own == pendingOf.end() ? 0 : own->second;
    // An address's share: the places of connections not logged in, shared among the addresses
    // holding them and the newcomer's.
    const std::size_t addresses = pendingOf.size() + (ownCount == 0 ? 1 : 0);
    const std::size_t share = std::max<std::size_t>(1, limits.maxPending / addresses);
    // Only an address holding more than the newcomer's own once it is in gives way to it.
    const std::size_t least = ownCount + (newcomer.failing ? 1 : 0);
    std::vector<Candidate> idle;
    std::vector<Candidate> queued;
    std::vector<Candidate> ownIdle;
    // An idle connection within its grace was passed over: the waiting logins that would give
    // way after it wait too, and, when it is another address's, the newcomer's own
    // connections.
    bool young = false;
    bool youngOther = false;
    // Such a connection of another address had sent nothing.
    bool youngSilent = false;
    // Connections of other addresses that have sent part of a line, not more than their
    // share, of addresses that have not failed.
    std::vector<Candidate> typing;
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
        const bool over = held > share;
        // A connection that has sent part of a line gives way to no newcomer of its own
        // address (which has sent nothing yet), unless that address is a guesser's or holds
        // more than its share.
        if (own && holder.heard && !over && !holder.failing)
            continue;
        // A connection of an address that has not failed, come within the grace, may have
        // its login line on the way: the newcomer waits for it to come (or for the grace to
        // pass), unless that address holds more than its share.
        if (holder.standing == Standing::idle && !holder.failing && !over && now - holder.openedAt < limits.grace) {
            plan.waitForPlace = true;
            young = true;
            youngOther = youngOther || !own;
            youngSilent = youngSilent || (!own && !holder.heard);
            continue;
        }
        if (!own && holder.standing == Standing::idle && holder.heard && !over && !holder.failing) {
            typing.push_back(Candidate { &holder, held, over });
            continue;
        }
        (own ? ownIdle : holder.standing == Standing::idle ? idle : queued).push_back(Candidate { &holder, held, over });
    }
    // The connections of addresses holding more than their share first; then those that have
    // sent nothing before those that have sent part of a line; then the address holding the
    // most; among as many, the one that came first.
    auto idleOrder = [](const Candidate& a, const Candidate& b) {
        return std::make_tuple(b.over, a.holder->heard, b.held, a.holder->openedAt, a.holder->id)
            < std::make_tuple(a.over, b.holder->heard, a.held, b.holder->openedAt, b.holder->id);
    };
    std::sort(idle.begin(), idle.end(), idleOrder);
    // Waiting logins: the address holding the most first, its newest connection first.
    std::sort(queued.begin(), queued.end(), [](const Candidate& a, const Candidate& b) {
        return std::make_tuple(b.held, b.holder->openedAt, b.holder->id)
            < std::make_tuple(a.held, a.holder->openedAt, a.holder->id);
    });
    std::sort(ownIdle.begin(), ownIdle.end(), idleOrder);
    for (const Candidate& candidate : idle)
        plan.order.push_back(Yield { candidate.holder->id, false });
    // A typist gives way only while no silent connection waits out its grace and no login
    // is under way: the newcomer waits for that grace or for those logins' places instead.
    if (youngSilent || underWay) {
        plan.waitForPlace = plan.waitForPlace || !typing.empty();
        typing.clear();
    }
    std::sort(typing.begin(), typing.end(), idleOrder);
    for (const Candidate& candidate : typing)
        plan.order.push_back(Yield { candidate.holder->id, false });
    if (!young)
        for (const Candidate& candidate : queued)
            plan.order.push_back(Yield { candidate.holder->id, true });
    if (!youngOther)
        for (const Candidate& candidate : ownIdle)
            plan.order.push_back(Yield { candidate.holder->id, false });
    return plan;
}

std::optional<std::size_t> crowdedOut(const std::vector<Address>& waiting, const Address& newcomer,
                                      std::size_t perAddress)
{
    const std::size_t ofNewcomer = static_cast<std::size_t>(std::count(waiting.begin(), waiting.end(), newcomer));
    if (ofNewcomer < perAddress)
        return std::nullopt;
    return static_cast<std::size_t>(std::find(waiting.begin(), waiting.end(), newcomer) - waiting.begin());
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
