#include "network/agent/EventRetention.h"

#include <algorithm>

EventRetention::EventRetention(unsigned int capacity, unsigned int share)
    : kinds(capacity, Empty), outsiderShare(std::min(share, capacity - 1))
{
}

void EventRetention::holds(unsigned int slot, Kind kind)
{
    if (slot >= kinds.size())
        return;
    anyStored = anyStored || kind != Empty;
    forgetOutsider(slot);
    kinds[slot] = kind;
    if (kind != Outsider)
        return;
    outsiderSlots.push_back(slot);
    if (outsiderSlots.size() > outsiderShare) {
        kinds[outsiderSlots.front()] = Own;
        outsiderSlots.pop_front();
    }
}

EventRetention::Place EventRetention::place(Kind kind, unsigned int last) const
{
    const unsigned int size = capacity();
    if (kind == Outsider && !outsiderSlots.empty() && outsiderSlots.size() >= outsiderShare)
        return { outsiderSlots.front(), newest(last), false };
    // Numbers run 1 to the capacity and begin again, the slot being the number modulo the
    // capacity; one past the capacity comes only from a count in memory, as the ring has it.
    unsigned int sequence = last + 1;
    while (kinds[sequence % size] == Outsider)
        sequence = sequence % size + 1;
    return { sequence % size, sequence, true };
}

unsigned int EventRetention::newest(unsigned int last) const
{
    if (!anyStored)
        return last;
    return last % capacity() == 0 ? capacity() : last;
}

void EventRetention::stored(const Place& where, Kind kind)
{
    holds(where.slot, kind);
}

void EventRetention::forgetOutsider(unsigned int slot)
{
    if (kinds[slot] != Outsider)
        return;
    outsiderSlots.erase(std::find(outsiderSlots.begin(), outsiderSlots.end(), slot));
}
