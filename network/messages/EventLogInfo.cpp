#include "network/messages/EventLogInfo.h"

#include <sstream>

namespace zynbuslibrary {

EventLogInfo::EventLogInfo(unsigned int category, unsigned short eventId, unsigned char priority,
                           unsigned int sequence, const STRING& time, const STRING& date, const STRING& info,
                           const BLOCK& additional)
    : _category(static_cast<unsigned short>(category)), _eventId(eventId), _priority(priority), _sequence(sequence),
      _time(time), _date(date), _info(info), _additional(additional)
{
}

void EventLogInfo::encode(bytes& out) const
{
    putU16(out, _category);
    putU16(out, _eventId);
    out.push_back(_priority);
    putU32(out, _sequence);
    ValueEncoder::encode(_time, out);
    ValueEncoder::encode(_date, out);
    ValueEncoder::encode(_info, out);
    ValueEncoder::encode(_additional, out);
}

void EventLogInfo::decode(const bytes& buffer, unsigned int& position)
{
    unsigned int pos = position;
    EventLogInfo e;
    e._category = ValueDecoder::readU16(buffer, pos);
    e._eventId = ValueDecoder::readU16(buffer, pos);
    e._priority = ValueDecoder::readU8(buffer, pos);
    e._sequence = ValueDecoder::readU32(buffer, pos);
    ValueDecoder::decode(buffer, pos, e._time);
    ValueDecoder::decode(buffer, pos, e._date);
    ValueDecoder::decode(buffer, pos, e._info);
    ValueDecoder::decode(buffer, pos, e._additional);
    *this = e;
    position = pos;
}

unsigned int EventLogInfo::getObjectSize() const
{
    return 11 + wireStringSize(_time) + wireStringSize(_date) + wireStringSize(_info) +
           static_cast<unsigned int>(_additional.byteCount());
}

namespace {

// A text as an XML attribute value: the five markup characters as entities.
std::string escaped(const STRING& text)
{
    std::ostringstream raw;
    raw << text;
    std::string out;
    for (char c : raw.str()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

void EventLogInfo::getEventAsXml(unsigned short nodeAddress, std::ostream& out) const
{
    out << "<Event Node=\"" << nodeAddress << "\" ID=\"" << _eventId << "\" Category=\"" << _category
        << "\" Priority=\"" << static_cast<unsigned int>(_priority) << "\" Sequence=\"" << _sequence
        << "\" Date=\"" << escaped(_date) << "\" Time=\"" << escaped(_time) << "\" Info=\"" << escaped(_info)
        << "\" Additional=\"" << _additional.getValueAsString() << "\"/>";
}

} // namespace zynbuslibrary
