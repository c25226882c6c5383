// Which slot of the event log's ring a new entry takes, by whose entry it is.
//
// The ring keeps what the unit did itself and what its users asked for: such an entry takes
// the slot after the newest one (its number the next sequence number), and the oldest of
// them gives way first. The entries that messages from outside can make without end
// (outsiders') live in a share of the ring of their own: while they hold fewer slots than the
// share, a new one takes the next slot as the others do; past it, a new one takes the slot of
// the oldest outsider entry and leaves the ring's order as it was. The next slot is never one
// an outsider entry holds (the ring passes over it, leaving its number unused), so outsider
// entries give way only to newer outsider entries and the others only to newer others: a
// reader finds the newest outsider entries, up to the share, and the newest of the others in
// every slot left.
//
// Fed the kinds of the stored entries and the ring's last number; owns no store.
#pragma once

#include <deque>
#include <vector>

class EventRetention {
public:
    enum Kind : unsigned char { Empty, Own, Outsider };

    struct Place {
        unsigned int slot;
        unsigned int sequence;
        // Whether the entry is the ring's newest (its slot becomes the last number); false for
        // an outsider entry that takes the oldest one's slot.
        bool next;
    };

    EventRetention(unsigned int capacity, unsigned int share);

    // What a slot holds when the log starts: tell the outsider entries oldest first. Past the
    // share, the oldest of them are kept as the others are.
    void holds(unsigned int slot, Kind kind);

    // Where the next entry of `kind` goes, the newest number of the ring being `last` (the
    // last-number block's, or the count kept in memory).
    Place place(Kind kind, unsigned int last) const;
    // The number the ring's newest entry carries: what an entry that takes no next slot carries
    // too, so that sorted by number it comes right after the entries made before it.
    unsigned int newest(unsigned int last) const;
    // The entry was written at `where`.
    void stored(const Place& where, Kind kind);

    unsigned int capacity() const { return static_cast<unsigned int>(kinds.size()); }
    unsigned int share() const { return outsiderShare; }
    unsigned int outsiders() const { return static_cast<unsigned int>(outsiderSlots.size()); }

private:
    void forgetOutsider(unsigned int slot);

    std::vector<Kind> kinds;
    unsigned int outsiderShare;
    // The outsider entries' slots, oldest first.
    std::deque<unsigned int> outsiderSlots;
    bool anyStored = false;
};
