// One event-log entry as the protocol carries it.
#pragma once

#include "network/messages/ValueGroups.h"

#include <ostream>

namespace zynbuslibrary {

class EventLogInfo : public ValueGroup {
public:
    // An entry made for decoding: empty texts, no bytes.
    EventLogInfo() = default;
    // The category is kept as its low 16 bits.
    EventLogInfo(unsigned int category, unsigned short eventId, unsigned char priority, unsigned int sequence,
                 const STRING& time, const STRING& date, const STRING& info, const BLOCK& additional);

    void encode(bytes& out) const override;
    // Reads one entry; on short input throws and leaves this entry and the position unchanged.
    void decode(const bytes& buffer, unsigned int& position) override;
    unsigned int getObjectSize() const override;
    EventLogInfo* copy() const { return new EventLogInfo(*this); }

    // Writes <Event Node=".." ID=".." Category=".." Priority=".." Sequence=".." Date=".."
    // Time=".." Info=".." Additional=".."/> on one line.
    void getEventAsXml(unsigned short nodeAddress, std::ostream& out) const;

    unsigned short getCategory() const { return _category; }
    unsigned short getEventId() const { return _eventId; }
    unsigned char getPriority() const { return _priority; }
    unsigned int getSequence() const { return _sequence; }
    const STRING& getTime() const { return _time; }
    const STRING& getDate() const { return _date; }
    const STRING& getInfo() const { return _info; }
    const BLOCK& getAdditional() const { return _additional; }

    bool operator==(const EventLogInfo& o) const
    {
        return _category == o._category && _eventId == o._eventId && _priority == o._priority &&
               _sequence == o._sequence && _time == o._time && _date == o._date && _info == o._info &&
               _additional == o._additional;
    }

private:
    unsigned short _category = 0;
    unsigned short _eventId = 0;
    unsigned char _priority = 0;
    unsigned int _sequence = 0;
    STRING _time;
    STRING _date;
    STRING _info;
    BLOCK _additional;
};

using EventLogInfoList = ValueGroupsImpl<EventLogInfo, unsigned short>;

} // namespace zynbuslibrary
