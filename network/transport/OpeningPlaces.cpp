#include "network/transport/OpeningPlaces.h"

#include "network/transport/Bounds.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace zynbuslibrary {

namespace {

constexpr std::chrono::seconds RATE_PERIOD(1);
constexpr std::chrono::milliseconds KEEP(bounds::OPENING_KEEP_MS);

bool same(const Announcer& a, const Announcer& b)
{
    return a.address == b.address && a.node == b.node;
}

} // namespace

OpeningPlaces::OpeningPlaces(std::uint64_t seed) : _places(bounds::OPENING_CONNECTIONS), _random(seed) {}

OpeningPlaces::Lane OpeningPlaces::laneOf(std::size_t place)
{
    if (place < bounds::OPENING_QUICK)
        return Lane::Quick;
    return place < bounds::OPENING_CONNECTIONS - bounds::OPENING_AGAIN ? Lane::Kept : Lane::Again;
}

bool OpeningPlaces::holds(const Announcer& announcer) const
{
    for (const Place& place : _places)
        if (taken(place) && same(place.held, announcer))
            return true;
    return false;
}

bool OpeningPlaces::isCandidate(unsigned int address, unsigned short node) const
{
    for (const Place& place : _places)
        if (place.heard != 0 && place.candidate.address == address && place.candidate.node == node)
            return true;
    return false;
}

bool OpeningPlaces::mayBegin(const Announcer& announcer, LibraryClock::time_point now) const
{
    std::size_t there = 0;
    for (const Place& place : _places)
        there += taken(place) && place.held.address == announcer.address;
    if (there >= bounds::OPENING_CONNECTIONS_PER_ADDRESS)
        return false;
    const std::size_t lately = begunLately(announcer.address, now);
    if (lately >= bounds::OPENING_BEGUN_PER_ADDRESS)
        return false;
    // Where a peer identified itself, other node numbers leave it one connection a second.
    const auto identified = _identified.find(announcer.address);
    return identified == _identified.end() || identified->second->second == announcer.node ||
           lately + 1 < bounds::OPENING_BEGUN_PER_ADDRESS;
}

void OpeningPlaces::giveUp(std::size_t at, Decision& decision)
{
    Place& place = _places[at];
    if (place.order != 0)
        decision.giveWay.push_back(place.order);
    place.order = 0;
    place.pending = false;
    place.identified = false;
}

void OpeningPlaces::take(std::size_t at, const Announcer& announcer, bool identified, LibraryClock::time_point now,
                         Decision& decision)
{
    Place& place = _places[at];
    place.order = 0;
    place.pending = true;
    place.held = announcer;
    place.since = now;
    place.identified = identified;
    place.heard = 0;
    decision.begin.push_back(Begin{announcer, at});
    _begun.emplace_back(now, announcer.address);
    _begunAt[announcer.address].push_back(now);
}

OpeningPlaces::Decision OpeningPlaces::decide(const std::vector<std::uint64_t>& opening, const Announcer& announcer,
                                              LibraryClock::time_point now,
                                              const std::function<bool(const Announcer&)>& startable)
{
    Decision decision;
    // The connections that ended leave their places (what was drawn for them stays drawn).
    for (Place& place : _places) {
        place.pending = false;
        if (place.order != 0 && std::find(opening.begin(), opening.end(), place.order) == opening.end()) {
            place.order = 0;
            place.identified = false;
        }
    }
    while (!_begun.empty() && now - _begun.front().first >= RATE_PERIOD) {
        auto at = _begunAt.find(_begun.front().second);
        at->second.pop_front();
        if (at->second.empty())
            _begunAt.erase(at);
        _begun.pop_front();
    }

    const bool identifiedHere = isIdentified(announcer.address);
    const bool placed = holds(announcer);
    // The announcer is one of those heard while each kept place is taken (or free): each place
    // keeps one of them, every one with the same chance.
    if (!placed && !identifiedHere) {
        for (std::size_t at = bounds::OPENING_QUICK; at < _places.size(); ++at) {
            Place& place = _places[at];
            if (place.identified || (laneOf(at) == Lane::Again && !announcer.repeated))
                continue;
            ++place.heard;
            if (std::uniform_int_distribution<std::uint64_t>(0, place.heard - 1)(_random) == 0)
                place.candidate = announcer;
        }
    }
    // A kept place that is free, or was kept its time, goes to the one drawn for it.
    bool got = false;
    for (std::size_t at = bounds::OPENING_QUICK; at < _places.size(); ++at) {
        Place& place = _places[at];
        if (place.heard == 0 || (taken(place) && (place.identified || now - place.since < KEEP)))
            continue;
        const Announcer drawn = place.candidate;
        const bool current = same(drawn, announcer);
        place.heard = 0;
        if (holds(drawn) || !mayBegin(drawn, now) || (!current && !startable(drawn)))
            continue;
        giveUp(at, decision);
        take(at, drawn, false, now, decision);
        got |= current;
    }
    if (got || placed || !mayBegin(announcer, now))
        return decision;

    // Where a peer identified itself: any free place, else the place of another announcer
    // opening longest.
    const std::size_t last = identifiedHere ? _places.size() : bounds::OPENING_QUICK;
    std::size_t chosen = _places.size();
    for (std::size_t at = 0; at < last; ++at) {
        const Place& place = _places[at];
        if (!taken(place)) {
            chosen = at;
            break;
        }
        if (place.identified)
            continue;
        if (chosen == _places.size() ||
            std::make_pair(place.since, place.order) < std::make_pair(_places[chosen].since, _places[chosen].order))
            chosen = at;
    }
    if (chosen == _places.size())
        return decision;
    giveUp(chosen, decision);
    take(chosen, announcer, identifiedHere, now, decision);
    return decision;
}

void OpeningPlaces::started(std::size_t at, std::uint64_t order)
{
    Place& place = _places.at(at);
    place.pending = false;
    place.order = order;
    if (order == 0)
        place.identified = false;
}

void OpeningPlaces::identified(unsigned int address, unsigned short node)
{
    auto known = _identified.find(address);
    if (known != _identified.end()) {
        _identifiedOrder.erase(known->second);
        _identified.erase(known);
    } else if (_identified.size() >= bounds::IDENTIFIED_ADDRESSES) {
        _identified.erase(_identifiedOrder.front().first);
        _identifiedOrder.pop_front();
    }
    _identifiedOrder.emplace_back(address, node);
    _identified.emplace(address, std::prev(_identifiedOrder.end()));
}

bool OpeningPlaces::isIdentified(unsigned int address) const
{
    return _identified.count(address) != 0;
}

std::size_t OpeningPlaces::begunLately(unsigned int address, LibraryClock::time_point now) const
{
    const auto at = _begunAt.find(address);
    if (at == _begunAt.end())
        return 0;
    return static_cast<std::size_t>(
        std::count_if(at->second.begin(), at->second.end(), [&](LibraryClock::time_point t) { return now - t < RATE_PERIOD; }));
}

bool HeardAnnouncers::heard(unsigned int address, unsigned short node)
{
    const std::uint64_t key = (static_cast<std::uint64_t>(address) << 16) | node;
    ++_count;
    auto again = _again.find(key);
    if (again != _again.end()) {
        again->second = _count;
        return true;
    }
    auto once = _once.find(key);
    if (once == _once.end()) {
        if (_once.size() >= bounds::ANNOUNCERS_HEARD_ONCE) {
            _once.erase(_onceOrder.front());
            _onceOrder.pop_front();
        }
        _onceOrder.push_back(key);
        _once.emplace(key, std::prev(_onceOrder.end()));
        return false;
    }
    _onceOrder.erase(once->second);
    _once.erase(once);
    if (_again.size() >= bounds::ANNOUNCERS_HEARD_AGAIN) {
        auto least = std::min_element(_again.begin(), _again.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
        _again.erase(least);
    }
    _again.emplace(key, _count);
    return true;
}

} // namespace zynbuslibrary
