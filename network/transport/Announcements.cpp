#include "network/transport/Announcements.h"

#include "network/transport/Bounds.h"

#include <algorithm>

namespace zynbuslibrary {

namespace {

constexpr std::chrono::seconds RATE_PERIOD(1);
// The bucket of the bound across the unit is filled again evenly with what is left of a second
// once it is empty: one connection's share of that time, rounded up, so that no second holds
// more than bounds::OPENING_BEGUN.
static_assert(bounds::OPENING_BEGUN > bounds::OPENING_BEGUN_AT_ONCE && bounds::OPENING_BEGUN_AT_ONCE > 0);
constexpr LibraryClock::rep REFILLED = bounds::OPENING_BEGUN - bounds::OPENING_BEGUN_AT_ONCE;
constexpr LibraryClock::duration SHARE(
    (std::chrono::duration_cast<LibraryClock::duration>(std::chrono::seconds(1)).count() + REFILLED - 1) / REFILLED);

} // namespace

void Announcements::forgetBefore(LibraryClock::time_point now)
{
    while (!_answered.empty() && now - _answered.front().first >= RATE_PERIOD) {
        const auto at = _answeredAt.find(_answered.front().second);
        if (at != _answeredAt.end() && at->second == _answered.front().first)
            _answeredAt.erase(at);
        _answered.pop_front();
    }
    while (!_begun.empty() && now - _begun.front().first >= RATE_PERIOD) {
        const auto at = _begunAt.find(_begun.front().second);
        if (--at->second == 0)
            _begunAt.erase(at);
        _begun.pop_front();
    }
}

bool Announcements::mayAnswer(unsigned int address, LibraryClock::time_point now) const
{
    const auto at = _answeredAt.find(address);
    return (at == _answeredAt.end() || now - at->second >= RATE_PERIOD) && _answered.size() < bounds::ANSWERED_ADDRESSES;
}

bool Announcements::isWaiting(unsigned int address, LibraryClock::time_point now) const
{
    const auto at = _failed.find(address);
    return at != _failed.end() && now < at->second.until;
}

bool Announcements::mayBegin(const Heard& heard, LibraryClock::time_point now) const
{
    if (!heard.startable || heard.openingTo.size() >= bounds::OPENING_CONNECTIONS || isWaiting(heard.address, now))
        return false;
    if (static_cast<std::size_t>(std::count(heard.openingTo.begin(), heard.openingTo.end(), heard.address)) >=
        bounds::OPENING_CONNECTIONS_PER_ADDRESS)
        return false;
    const auto begun = _begunAt.find(heard.address);
    if (begun != _begunAt.end() && begun->second >= bounds::OPENING_BEGUN_PER_ADDRESS)
        return false;
    // The bound across the unit, for addresses where no peer identified itself.
    return isKnown(heard.address) ||
           _bucketFullAt <= now + SHARE * static_cast<LibraryClock::rep>(bounds::OPENING_BEGUN_AT_ONCE - 1);
}

unsigned short Announcements::turnAt(const Heard& heard)
{
    auto at = _turns.find(heard.address);
    if (at == _turns.end()) {
        if (_turns.size() >= bounds::TURN_ADDRESSES) {
            _turns.erase(_turnOrder.front());
            _turnOrder.pop_front();
        }
        _turnOrder.push_back(heard.address);
        at = _turns.emplace(heard.address, Turn{}).first;
        at->second.order = std::prev(_turnOrder.end());
    } else {
        _turnOrder.splice(_turnOrder.end(), _turnOrder, at->second.order);
    }
    Turn& turn = at->second;
    // How far a node number comes after the last one answered, cyclically: the one right after
    // it first, itself last.
    const auto distance = [&](unsigned short node) { return static_cast<unsigned short>(node - turn.last - 1); };
    const auto connected = [&](unsigned short node) {
        return std::find(heard.connectedThere.begin(), heard.connectedThere.end(), node) != heard.connectedThere.end();
    };
    // A node connected there meanwhile needs no answer.
    if (turn.next != 0 && connected(turn.next))
        turn.next = 0;
    if (heard.node != 0 && !connected(heard.node) && (turn.next == 0 || distance(heard.node) < distance(turn.next)))
        turn.next = heard.node;
    return turn.next;
}

Announcements::Decision Announcements::decide(const Heard& heard, LibraryClock::time_point now)
{
    forgetBefore(now);
    Decision decision;
    const bool answerable = heard.toUnit && heard.inSubnet && heard.answerBytes <= heard.received;
    // Where a peer identified itself, its node: announcements from its address naming other
    // nodes take neither its answer nor a connection. Elsewhere the nodes named there take the
    // answers in turn, and a connection goes to whichever is named when one may begin.
    const auto known = _known.find(heard.address);
    const bool isKnownThere = known != _known.end();
    const unsigned short node = isKnownThere ? known->second->second : answerable ? turnAt(heard) : 0;
    if (answerable && node != 0 &&
        std::find(heard.connectedThere.begin(), heard.connectedThere.end(), node) == heard.connectedThere.end() &&
        mayAnswer(heard.address, now)) {
        decision.answer = true;
        decision.answerTo = node;
        _answered.emplace_back(now, heard.address);
        _answeredAt[heard.address] = now;
        if (!isKnownThere) {
            Turn& turn = _turns[heard.address];
            turn.last = node;
            turn.next = 0;
        }
    }
    if ((!isKnownThere || node == heard.node) && mayBegin(heard, now)) {
        decision.begin = true;
        if (!isKnown(heard.address))
            _bucketFullAt = std::max(_bucketFullAt, now) + SHARE;
        _begun.emplace_back(now, heard.address);
        ++_begunAt[heard.address];
    }
    return decision;
}

void Announcements::connected(unsigned int address)
{
    const auto at = _failed.find(address);
    if (at == _failed.end())
        return;
    _failedOrder.erase(at->second.order);
    _failed.erase(at);
}

void Announcements::failed(unsigned int address, LibraryClock::time_point now)
{
    const auto known = _known.find(address);
    if (known != _known.end()) {
        _knownOrder.erase(known->second);
        _known.erase(known);
    }
    auto at = _failed.find(address);
    if (at == _failed.end()) {
        if (_failed.size() >= bounds::FAILED_ADDRESSES) {
            _failed.erase(_failedOrder.front());
            _failedOrder.pop_front();
        }
        _failedOrder.push_back(address);
        at = _failed.emplace(address, Failures{0, now, std::prev(_failedOrder.end())}).first;
    } else {
        _failedOrder.splice(_failedOrder.end(), _failedOrder, at->second.order);
    }
    Failures& failures = at->second;
    failures.count = std::min(failures.count + 1, bounds::FAILURE_WAIT_DOUBLINGS + 1);
    failures.until = now + std::chrono::milliseconds(bounds::FAILURE_WAIT_MS) * (1u << (failures.count - 1));
}

void Announcements::identified(unsigned int address, unsigned short node)
{
    connected(address);
    const auto known = _known.find(address);
    if (known != _known.end()) {
        _knownOrder.erase(known->second);
        _known.erase(known);
    } else if (_known.size() >= bounds::IDENTIFIED_ADDRESSES) {
        _known.erase(_knownOrder.front().first);
        _knownOrder.pop_front();
    }
    _knownOrder.emplace_back(address, node);
    _known.emplace(address, std::prev(_knownOrder.end()));
}

} // namespace zynbuslibrary
