// What this unit does with a DiscoInfo by UDP: whether it answers it with a DiscoInfo of its
// own, and whether it begins a connection to its sender. A policy only: it is fed each
// announcement with the facts the node table has about it (a connection at its address, the
// connections still opening), the outcome of each connection begun and the time; it owns no
// socket and reads no clock.
//
// The answer lets a peer connect in: a peer that is not connected and gets this unit's
// DiscoInfo addressed to it connects to the unit, which no forged sender can do for it. An
// announcement addressed to this unit from an address with no connection is answered, at most
// once a second for each address and never with more bytes than it carried, when the address
// lies in the unit's own subnet (an answer elsewhere would go as a broadcast).
//
// At an address where a peer identified itself, the answer goes to that peer's node, and only
// that node is connected to: announcements from there naming other nodes take neither. At an
// address where none did, the nodes named there take the answers in turn: each answer goes to
// the next node number after the last one answered there (cyclically) among those named since,
// so a peer that announces itself at least once a second beside K other node numbers named from
// its address is answered within K + 1 answers, K + 1 seconds, however often the others come.
//
// The unit also connects to the sender itself, when it can without making way for it: a free
// place among the connections still opening, within the bounds of each address and across the
// unit (addresses where a peer identified itself are not counted against the latter). A
// connection that fails (refused, or not connected in its time) ends that address's standing
// as a known one, and the unit connects there again only after a wait that grows with its
// failures in a row.
#pragma once

#include "network/transport/LibraryClock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

namespace zynbuslibrary {

class Announcements {
public:
    // A DiscoInfo by UDP, with what the node table knows about it.
    struct Heard {
        // The address it came from and the node it names.
        unsigned int address = 0;
        unsigned short node = 0;
        // An information message addressed to this unit: it may be answered.
        bool toUnit = false;
        // The address is one host of the unit's own subnet: an answer goes to it alone
        // (elsewhere it would go as a broadcast, to a subnet's network or broadcast address to
        // every host, and none goes).
        bool inSubnet = false;
        // The bytes it carried, and those of the answer.
        std::size_t received = 0;
        std::size_t answerBytes = 0;
        // The nodes connected at that address whose peers named them on their connections.
        std::vector<unsigned short> connectedThere;
        // The announcer's node would connect now if let (reachable, no connection of its own).
        bool startable = false;
        // The addresses of the connections this unit began that are still opening.
        std::vector<unsigned int> openingTo;
    };
    struct Decision {
        // Answer with a DiscoInfo addressed to this node (at the announcement's address).
        bool answer = false;
        unsigned short answerTo = 0;
        // Begin a connection to the announcer.
        bool begin = false;
    };

    Decision decide(const Heard& heard, LibraryClock::time_point now);
    // A connection begun to `address` connected, or failed (refused, given up).
    void connected(unsigned int address);
    void failed(unsigned int address, LibraryClock::time_point now);
    // A peer completed a handshake from `address` and identified itself as `node` there.
    void identified(unsigned int address, unsigned short node);
    bool isKnown(unsigned int address) const { return _known.count(address) != 0; }
    // Whether a connection to `address` waits for its failures' time to pass at `now`.
    bool isWaiting(unsigned int address, LibraryClock::time_point now) const;

private:
    bool mayBegin(const Heard& heard, LibraryClock::time_point now) const;
    bool mayAnswer(unsigned int address, LibraryClock::time_point now) const;
    // Notes the node named at an address where no peer identified itself, and returns the node
    // whose turn it is to be answered there (0: none).
    unsigned short turnAt(const Heard& heard);
    void forgetBefore(LibraryClock::time_point now);

    // Addresses where a peer identified itself, with its node, the least lately first.
    std::list<std::pair<unsigned int, unsigned short>> _knownOrder;
    std::unordered_map<unsigned int, std::list<std::pair<unsigned int, unsigned short>>::iterator> _known;
    // Addresses whose connections failed: failures in a row and when the next may begin, the
    // least lately failed first.
    struct Failures {
        unsigned int count;
        LibraryClock::time_point until;
        std::list<unsigned int>::iterator order;
    };
    std::list<unsigned int> _failedOrder;
    std::unordered_map<unsigned int, Failures> _failed;
    // The turns of the nodes named at addresses where no peer identified itself: the node last
    // answered there and the one named since that comes next after it; the least lately heard
    // address is forgotten first.
    struct Turn {
        unsigned short last = 0;
        unsigned short next = 0;
        std::list<unsigned int>::iterator order;
    };
    std::list<unsigned int> _turnOrder;
    std::unordered_map<unsigned int, Turn> _turns;
    // Answers sent within the last second, the oldest first, and the last one to each address.
    std::deque<std::pair<LibraryClock::time_point, unsigned int>> _answered;
    std::unordered_map<unsigned int, LibraryClock::time_point> _answeredAt;
    // Connections begun within the last second, the oldest first, and their count by address.
    std::deque<std::pair<LibraryClock::time_point, unsigned int>> _begun;
    std::unordered_map<unsigned int, std::size_t> _begunAt;
    // The bound across the unit, as the time its bucket is full again (each connection begun
    // moves it on by one connection's share of a second).
    LibraryClock::time_point _bucketFullAt{};
};

} // namespace zynbuslibrary
