#include "network/messages/EventLogMessages.h"

namespace zynbuslibrary {

RequestEventLog::RequestEventLog(const ZynbusAddress& source, const ZynbusAddress& destination)
    : RequestEventLogBase(source, destination)
{
    setFlags(static_cast<Flags>(getFlags() | 0x0001));
}

RequestEventLogInformation::RequestEventLogInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                                                       const EventLogInfoList& entries)
    : RequestEventLogBase(source, destination), _entries(entries)
{
    setInformationFlag(true);
    updateMessageLength();
}

RequestEventLogInformation::RequestEventLogInformation(const bytes& message) : RequestEventLogBase(message)
{
    RequestEventLogInformation::decodePayload(message);
}

void RequestEventLogInformation::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _entries.decode(message, position);
}

SubscribeEventLog::SubscribeEventLog(const ZynbusAddress& source, const ZynbusAddress& destination,
                                     unsigned short value, Category mask)
    : ZynbusMessage(MessageHeader(MSG_SUBSCRIBE_EVENT_LOG, source, destination)), _value(value), _mask(mask)
{
    updateMessageLength();
}

SubscribeEventLog::SubscribeEventLog(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    SubscribeEventLog::decodePayload(message);
}

void SubscribeEventLog::encodePayload(bytes& out) const
{
    putU16(out, _value);
    putU32(out, _mask);
}

void SubscribeEventLog::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _value = ValueDecoder::readU16(message, position);
    _mask = ValueDecoder::readU32(message, position);
}

UnSubscribeEventLog::UnSubscribeEventLog(const ZynbusAddress& source, const ZynbusAddress& destination,
                                         Category mask)
    : ZynbusMessage(MessageHeader(MSG_UNSUBSCRIBE_EVENT_LOG, source, destination)), _mask(mask)
{
    updateMessageLength();
}

UnSubscribeEventLog::UnSubscribeEventLog(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    UnSubscribeEventLog::decodePayload(message);
}

void UnSubscribeEventLog::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _mask = ValueDecoder::readU32(message, position);
}

} // namespace zynbuslibrary
