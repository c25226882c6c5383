// Which connections this unit opens to peers that announce themselves, and which connection
// still opening gives way to a new announcer. A policy only: it is fed the connections now
// opening (where each goes, since when, whether its announcer had been heard before) and the
// time, keeps what it began lately, and owns no socket and reads no clock.
#pragma once

#include "network/transport/LibraryClock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

namespace zynbuslibrary {

// A connection this unit began to an announcer and that is still connecting.
struct OpeningPlace {
    // The IPv4 address it goes to.
    unsigned int address = 0;
    LibraryClock::time_point since;
    // Its announcer had been heard before the announcement that began it.
    bool repeated = false;
    // Counts the connections begun: of two begun at the same time, the lower was begun first.
    std::uint64_t order = 0;
};

class OpeningPlaces {
public:
    enum class Verdict {
        Open,    // a place is free
        MakeWay, // the place `place` gives way first
        Refuse,  // not now: the announcer is tried again at its next announcement
    };
    struct Decision {
        Verdict verdict;
        std::size_t place;
    };

    // Whether a connection may begin to the announcer at `address` (`repeated`: heard before
    // this announcement), with `places` opening now: within the bound of places, of each
    // address and of those begun for announcers heard once, and of connections begun to that
    // address in the last second. When no place is free for it, a place kept its grace gives
    // way, never one begun for an announcer heard before to an announcer heard once: of
    // those, one of an announcer heard once first, then the one opening longest, then the one
    // begun first. The order of `places` decides nothing.
    Decision decide(const std::vector<OpeningPlace>& places, unsigned int address, bool repeated,
                    LibraryClock::time_point now) const;
    // A connection was begun to `address` for an announcer heard before (`repeated`) or not:
    // it counts against that address for a second.
    void begun(unsigned int address, bool repeated, LibraryClock::time_point now);
    // Connections begun to `address` within the last second.
    std::size_t begunLately(unsigned int address, LibraryClock::time_point now) const;

private:
    // What began within the last second for announcers heard once ([0]) and heard before
    // ([1]), the oldest first; each at most bounds::OPENING_BEGUN_RECORD.
    std::deque<std::pair<LibraryClock::time_point, unsigned int>> _begun[2];
};

// Announcers heard lately, to tell a peer that announces itself again and again from one heard
// once. Bounded: the ones heard once are forgotten first in the order they came, and never push
// out ones heard again, which are forgotten the least lately heard first.
class HeardAnnouncers {
public:
    // Records an announcement of `node` from `address`; true when it was heard before.
    bool heard(unsigned int address, unsigned short node);

private:
    // Each one heard once, and the order they came in.
    std::list<std::uint64_t> _onceOrder;
    std::unordered_map<std::uint64_t, std::list<std::uint64_t>::iterator> _once;
    // Each one heard again, with the count of announcements when it was last heard.
    std::unordered_map<std::uint64_t, std::uint64_t> _again;
    std::uint64_t _count = 0;
};

} // namespace zynbuslibrary
