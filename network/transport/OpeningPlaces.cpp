#include "network/transport/OpeningPlaces.h"

#include "network/transport/Bounds.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace zynbuslibrary {

namespace {

constexpr std::chrono::seconds RATE_PERIOD(1);
constexpr std::chrono::milliseconds KEEP(bounds::OPENING_KEEP_MS);
// The bucket of the bound across the unit is filled again evenly with what is left of a second
// once it is empty: one connection's share of that time, rounded up, so that no second holds
// more than bounds::OPENING_BEGUN.
static_assert(bounds::OPENING_BEGUN > bounds::OPENING_BEGUN_AT_ONCE && bounds::OPENING_BEGUN_AT_ONCE > 0);
constexpr LibraryClock::rep REFILLED = bounds::OPENING_BEGUN - bounds::OPENING_BEGUN_AT_ONCE;
constexpr LibraryClock::duration SHARE(
    (std::chrono::duration_cast<LibraryClock::duration>(std::chrono::seconds(1)).count() + REFILLED - 1) / REFILLED);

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
    if (_quickHeard != 0 && _quickCandidate.address == address && _quickCandidate.node == node)
        return true;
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
    if (!isIdentified(announcer.address))
        charge(now);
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

    // What was drawn among the announcers heard before this one, as far as the bound across
    // the unit lets connections begin since.
    serveWaiting(nullptr, now, startable, decision);

    const bool identifiedHere = isIdentified(announcer.address);
    const bool placed = holds(announcer);
    // The announcer is one of those heard while each kept place is taken (or free): each place
    // keeps one of them, with a chance in proportion to the periods each was heard in. The
    // next quick place keeps one of them too, every one with the same chance: a peer is
    // connected there at its first announcement.
    if (!placed && !identifiedHere) {
        for (std::size_t at = bounds::OPENING_QUICK; at < _places.size(); ++at) {
            Place& place = _places[at];
            if (place.identified || (laneOf(at) == Lane::Again && !announcer.repeated))
                continue;
            draw(place.heard, place.candidate, announcer, true);
        }
        if (mayBegin(announcer, now))
            draw(_quickHeard, _quickCandidate, announcer, false);
    }
    if (identifiedHere && !placed && mayBegin(announcer, now)) {
        // Where a peer identified itself: any free place, else the place of another announcer
        // opening longest, at once.
        const std::size_t chosen = placeAmong(_places.size());
        if (chosen != _places.size()) {
            giveUp(chosen, decision);
            take(chosen, announcer, true, now, decision);
        }
    }
    serveWaiting(&announcer, now, startable, decision);
    return decision;
}

void OpeningPlaces::serveWaiting(const Announcer* current, LibraryClock::time_point now,
                                 const std::function<bool(const Announcer&)>& startable, Decision& decision)
{
    // The kept places waiting for a connection to begin, free or kept their time: while the
    // bound across the unit lets one more connection begin, one of them drawn at random gets
    // it, for the announcer drawn for that place. The next quick place comes after them.
    std::vector<std::size_t> waiting;
    for (std::size_t at = bounds::OPENING_QUICK; at < _places.size(); ++at) {
        const Place& place = _places[at];
        if (place.heard != 0 && (!taken(place) || (!place.identified && now - place.since >= KEEP)))
            waiting.push_back(at);
    }
    for (;;) {
        if (!mayCharge(now))
            return;
        if (waiting.empty())
            break;
        const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, waiting.size() - 1)(_random);
        const std::size_t at = waiting[pick];
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(pick));
        Place& place = _places[at];
        const Announcer drawn = place.candidate;
        place.heard = 0;
        if (holds(drawn) || !mayBegin(drawn, now) || (!(current && same(drawn, *current)) && !startable(drawn)))
            continue;
        giveUp(at, decision);
        take(at, drawn, false, now, decision);
    }
    if (_quickHeard == 0)
        return;
    // The next quick place goes to the one drawn among the announcers heard since one was last
    // given: this announcer alone, unless a flood asked for more than the bound gave.
    Announcer drawn = _quickCandidate;
    _quickHeard = 0;
    if (!(current && same(drawn, *current)) && (holds(drawn) || !mayBegin(drawn, now) || !startable(drawn))) {
        if (!current)
            return;
        drawn = *current;
    }
    const std::size_t chosen = placeAmong(bounds::OPENING_QUICK);
    if (holds(drawn) || !mayBegin(drawn, now) || isIdentified(drawn.address) || chosen == _places.size())
        return;
    giveUp(chosen, decision);
    take(chosen, drawn, false, now, decision);
}

void OpeningPlaces::draw(std::uint64_t& heard, Announcer& candidate, const Announcer& announcer, bool weighed)
{
    const std::uint64_t weight =
        weighed ? std::clamp<std::uint64_t>(announcer.periods, 1, bounds::ANNOUNCER_PERIODS) : 1;
    heard += weight;
    if (std::uniform_int_distribution<std::uint64_t>(0, heard - 1)(_random) < weight)
        candidate = announcer;
}

std::size_t OpeningPlaces::placeAmong(std::size_t last) const
{
    std::size_t chosen = _places.size();
    for (std::size_t at = 0; at < last; ++at) {
        const Place& place = _places[at];
        if (!taken(place))
            return at;
        if (place.identified)
            continue;
        if (chosen == _places.size() ||
            std::make_pair(place.since, place.order) < std::make_pair(_places[chosen].since, _places[chosen].order))
            chosen = at;
    }
    return chosen;
}

bool OpeningPlaces::mayCharge(LibraryClock::time_point now) const
{
    return _bucketFullAt <= now + SHARE * static_cast<LibraryClock::rep>(bounds::OPENING_BEGUN_AT_ONCE - 1);
}

void OpeningPlaces::charge(LibraryClock::time_point now)
{
    _bucketFullAt = std::max(_bucketFullAt, now) + SHARE;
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

unsigned int HeardAnnouncers::periods(unsigned int address, unsigned short node, LibraryClock::time_point now)
{
    const std::uint64_t key = (static_cast<std::uint64_t>(address) << 16) | node;
    const auto again = _again.find(key);
    if (again != _again.end()) {
        Again& heard = again->second;
        _againOrder.splice(_againOrder.end(), _againOrder, heard.order);
        if (now - heard.period >= std::chrono::milliseconds(bounds::ANNOUNCER_AGAIN_MS)) {
            heard.period = now;
            heard.periods = std::min<unsigned int>(heard.periods + 1, bounds::ANNOUNCER_PERIODS);
        }
        return heard.periods;
    }
    auto once = _once.find(key);
    if (once == _once.end()) {
        if (_once.size() >= bounds::ANNOUNCERS_HEARD_ONCE) {
            _once.erase(_onceOrder.front());
            _onceOrder.pop_front();
        }
        _onceOrder.push_back(key);
        _once.emplace(key, std::make_pair(std::prev(_onceOrder.end()), now));
        return 1;
    }
    if (now - once->second.second < std::chrono::milliseconds(bounds::ANNOUNCER_AGAIN_MS))
        return 1;
    _onceOrder.erase(once->second.first);
    _once.erase(once);
    if (_again.size() >= bounds::ANNOUNCERS_HEARD_AGAIN) {
        _again.erase(_againOrder.front());
        _againOrder.pop_front();
    }
    _againOrder.push_back(key);
    _again.emplace(key, Again{std::prev(_againOrder.end()), now, 2});
    return 2;
}

} // namespace zynbuslibrary
