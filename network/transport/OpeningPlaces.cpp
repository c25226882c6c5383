#include "network/transport/OpeningPlaces.h"

#include "network/transport/Bounds.h"

#include <algorithm>
#include <tuple>

namespace zynbuslibrary {

namespace {

constexpr std::chrono::seconds RATE_PERIOD(1);

// Ranks the places that may give way: an announcer heard once before one heard again, then
// the one opening longest, then the one begun first.
bool givesWayBefore(const OpeningPlace& a, const OpeningPlace& b)
{
    return std::make_tuple(a.repeated, a.since, a.order) < std::make_tuple(b.repeated, b.since, b.order);
}

} // namespace

OpeningPlaces::Decision OpeningPlaces::decide(const std::vector<OpeningPlace>& places, unsigned int address,
                                              bool repeated, LibraryClock::time_point now) const
{
    const Decision refuse{Verdict::Refuse, 0};
    if (begunLately(address, now) >= bounds::OPENING_BEGUN_PER_ADDRESS)
        return refuse;
    // The record of what began for announcers of this kind is full of the last second's.
    const auto& record = _begun[repeated];
    if (record.size() >= bounds::OPENING_BEGUN_RECORD && now - record.front().first < RATE_PERIOD)
        return refuse;
    std::size_t there = 0;
    std::size_t once = 0;
    for (const OpeningPlace& place : places) {
        there += place.address == address;
        once += !place.repeated;
    }
    if (there >= bounds::OPENING_CONNECTIONS_PER_ADDRESS)
        return refuse;
    if (places.size() < bounds::OPENING_CONNECTIONS && (repeated || once < bounds::OPENING_CONNECTIONS_ONCE))
        return Decision{Verdict::Open, 0};
    const OpeningPlace* chosen = nullptr;
    std::size_t chosenAt = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const OpeningPlace& place = places[i];
        if (now - place.since < std::chrono::milliseconds(bounds::OPENING_GRACE_MS) || (!repeated && place.repeated))
            continue;
        if (!chosen || givesWayBefore(place, *chosen)) {
            chosen = &place;
            chosenAt = i;
        }
    }
    return chosen ? Decision{Verdict::MakeWay, chosenAt} : refuse;
}

void OpeningPlaces::begun(unsigned int address, bool repeated, LibraryClock::time_point now)
{
    auto& record = _begun[repeated];
    while (!record.empty() && (now - record.front().first >= RATE_PERIOD || record.size() >= bounds::OPENING_BEGUN_RECORD))
        record.pop_front();
    record.emplace_back(now, address);
}

std::size_t OpeningPlaces::begunLately(unsigned int address, LibraryClock::time_point now) const
{
    std::size_t count = 0;
    for (const auto& record : _begun)
        count += static_cast<std::size_t>(std::count_if(record.begin(), record.end(), [&](const auto& entry) {
            return entry.second == address && now - entry.first < RATE_PERIOD;
        }));
    return count;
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
