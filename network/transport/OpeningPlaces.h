// Which connections this unit opens to peers that announce themselves, and which connection
// still opening gives way. A policy only: it is fed the connections still opening, each
// announcement and the time, keeps its places and what it began lately, and owns no socket
// and reads no clock.
//
// The 16 places are in three lanes:
// - quick places (4), open to every announcer: when all are taken the one opening longest
//   gives way at once, so a peer whose handshake is quick is connected at its announcement;
// - kept places (8), open to every announcer, and places for announcers heard again (4):
//   each is kept a while (bounds::OPENING_KEEP_MS, longer than a slow link's handshake), and
//   when that time is over it goes to one of the announcers heard meanwhile drawn at random,
//   so that no rhythm or rate of announcements takes every place. Each announcer is drawn
//   with a weight of the periods it was heard in (up to bounds::ANNOUNCER_PERIODS): a peer
//   that has announced itself for a while outweighs a flood of announcers each heard once or
//   twice;
// - an announcer at an address where a peer completed a handshake and identified itself takes
//   any free place, or the one of another announcer opening longest, at once: such an address
//   is a real host, which answers or refuses at once.
// Across the lanes, connections begun to addresses where no peer identified itself are bounded
// (bounds::OPENING_BEGUN a second, from a bucket of bounds::OPENING_BEGUN_AT_ONCE): while a
// flood asks for more, a quick place too waits for the bucket, and then goes to one of the
// announcers heard since it last gave one, drawn at random.
#pragma once

#include "network/transport/LibraryClock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <random>
#include <unordered_map>
#include <vector>

namespace zynbuslibrary {

// An announcement: the node it names and the address it came from, and whether that announcer
// was heard before.
struct Announcer {
    unsigned int address = 0;
    unsigned short node = 0;
    bool repeated = false;
    // The periods of its own it was heard in, this one included (HeardAnnouncers::periods).
    unsigned int periods = 1;
};

class OpeningPlaces {
public:
    enum class Lane : unsigned char { Quick, Kept, Again };

    // A connection to begin now, in the place `place`.
    struct Begin {
        Announcer announcer;
        std::size_t place;
    };
    struct Decision {
        // The connections still opening (their numbers, as given to `started`) that give way.
        std::vector<std::uint64_t> giveWay;
        // The connections to begin, each to an announcer heard lately: the one of this
        // announcement, or one drawn for a place whose time was over.
        std::vector<Begin> begin;
    };

    // `seed` draws which announcer a place goes to.
    explicit OpeningPlaces(std::uint64_t seed);

    // An announcement of `announcer` that the unit would connect to, at `now`; `opening` holds
    // the numbers of the connections still opening (the others ended). `startable` tells
    // whether a connection may still begin to an announcer heard earlier. Within the bounds:
    // at most 2 opening to one address and 2 begun to one address in any second.
    Decision decide(const std::vector<std::uint64_t>& opening, const Announcer& announcer, LibraryClock::time_point now,
                    const std::function<bool(const Announcer&)>& startable);
    // What became of a connection `decide` gave `place`: begun under the number `order`
    // (0: it could not begin, and the place is free).
    void started(std::size_t place, std::uint64_t order);
    // A peer completed a handshake from `address` and identified itself as `node` there.
    void identified(unsigned int address, unsigned short node);
    bool isIdentified(unsigned int address) const;
    // Whether the announcer is one a place may still be drawn for.
    bool isCandidate(unsigned int address, unsigned short node) const;
    // Connections begun to `address` within the last second.
    std::size_t begunLately(unsigned int address, LibraryClock::time_point now) const;
    // Whether the bound across the unit lets a connection begin now to an address where no
    // peer identified itself.
    bool mayCharge(LibraryClock::time_point now) const;
    static Lane laneOf(std::size_t place);

private:
    struct Place {
        // 0: free.
        std::uint64_t order = 0;
        bool pending = false;
        Announcer held;
        LibraryClock::time_point since;
        // Its announcer's address had identified itself: no other announcer takes the place.
        bool identified = false;
        // The announcer drawn among those heard since the place was taken, and their weights'
        // sum (0: none).
        Announcer candidate;
        std::uint64_t heard = 0;
    };

    bool taken(const Place& place) const { return place.order != 0 || place.pending; }
    // Whether a connection may begin to `announcer` now, within the bounds of its address.
    bool mayBegin(const Announcer& announcer, LibraryClock::time_point now) const;
    void take(std::size_t place, const Announcer& announcer, bool identified, LibraryClock::time_point now,
              Decision& decision);
    void giveUp(std::size_t place, Decision& decision);
    bool holds(const Announcer& announcer) const;
    // Draws `announcer` into `candidate` as one more of the announcers whose weights sum to
    // `heard`: each with a chance in proportion to its periods (`weighed`), or the same chance.
    void draw(std::uint64_t& heard, Announcer& candidate, const Announcer& announcer, bool weighed);
    // The place a new announcer takes among the first `last`: a free one, else the one of
    // another announcer opening longest (none: the size of _places).
    std::size_t placeAmong(std::size_t last) const;
    void charge(LibraryClock::time_point now);
    // Gives the places waiting for a connection to begin, as far as the bound across the unit
    // lets: the kept places free or kept their time, then the next quick place. `current`: the
    // announcer of this announcement, once it was drawn among the others (none before).
    void serveWaiting(const Announcer* current, LibraryClock::time_point now,
                      const std::function<bool(const Announcer&)>& startable, Decision& decision);

    std::vector<Place> _places;
    // The announcer drawn for the next quick place among those heard since one was last given,
    // and their count (0: none waits).
    Announcer _quickCandidate;
    std::uint64_t _quickHeard = 0;
    // The bound across the unit, as the time its bucket is full again (each connection begun
    // moves it on by one connection's share of a second).
    LibraryClock::time_point _bucketFullAt{};
    // Connections begun within the last second, the oldest first.
    std::deque<std::pair<LibraryClock::time_point, unsigned int>> _begun;
    // The same, by address.
    std::unordered_map<unsigned int, std::deque<LibraryClock::time_point>> _begunAt;
    // The addresses where peers identified themselves, with their node, the oldest first.
    std::list<std::pair<unsigned int, unsigned short>> _identifiedOrder;
    std::unordered_map<unsigned int, std::list<std::pair<unsigned int, unsigned short>>::iterator> _identified;
    std::mt19937_64 _random;
};

// Announcers heard lately, to tell a peer that announces itself again and again from one heard
// once. An announcer is heard in a new period of its own when it announces itself
// bounds::ANNOUNCER_AGAIN_MS or more after the last period began, as a peer does in its next
// period; what it sends within that time (a peer's announcement to another broadcast address,
// a sender repeating itself at once) is still in the same period. Bounded: the ones heard once
// are forgotten first in the order they came, and never push out ones heard again, which are
// forgotten the least lately heard first.
class HeardAnnouncers {
public:
    // Records an announcement of `node` from `address` at `now`; the count of periods it was
    // heard in, this one included (1: heard first now, or forgotten since), at most
    // bounds::ANNOUNCER_PERIODS.
    unsigned int periods(unsigned int address, unsigned short node, LibraryClock::time_point now);
    // The same; true when it is heard again (in a later period than its first).
    bool heard(unsigned int address, unsigned short node, LibraryClock::time_point now)
    {
        return periods(address, node, now) > 1;
    }

private:
    struct Again {
        std::list<std::uint64_t>::iterator order;
        LibraryClock::time_point period;
        unsigned int periods;
    };
    // Each one heard once, when it was first heard, and the order they came in.
    std::list<std::uint64_t> _onceOrder;
    std::unordered_map<std::uint64_t, std::pair<std::list<std::uint64_t>::iterator, LibraryClock::time_point>> _once;
    // Each one heard again, the least lately heard first.
    std::list<std::uint64_t> _againOrder;
    std::unordered_map<std::uint64_t, Again> _again;
};

} // namespace zynbuslibrary
