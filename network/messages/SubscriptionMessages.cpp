#include "network/messages/SubscriptionMessages.h"

namespace zynbuslibrary {

SubscriptionListMessage::SubscriptionListMessage(unsigned short id, const ZynbusAddress& source,
                                                 const ZynbusAddress& destination,
                                                 const SubscriptionInfoList& entries)
    : ZynbusMessage(MessageHeader(id, source, destination)), _entries(entries)
{
    updateMessageLength();
}

SubscriptionListMessage::SubscriptionListMessage(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    SubscriptionListMessage::decodePayload(message);
}

void SubscriptionListMessage::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _entries.decode(message, position);
}

ShortSubscriptionListMessage::ShortSubscriptionListMessage(unsigned short id, const ZynbusAddress& source,
                                                           const ZynbusAddress& destination,
                                                           const ZynbusAddress& subscriber,
                                                           const ShortSubscriptionInfoList& entries)
    : ZynbusMessage(MessageHeader(id, source, destination)), _subscriber(subscriber), _entries(entries)
{
    updateMessageLength();
}

ShortSubscriptionListMessage::ShortSubscriptionListMessage(const bytes& message)
    : ZynbusMessage(MessageHeader(message))
{
    ShortSubscriptionListMessage::decodePayload(message);
}

void ShortSubscriptionListMessage::encodePayload(bytes& out) const
{
    _subscriber.encode(out);
    _entries.encode(out);
}

void ShortSubscriptionListMessage::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _subscriber.decode(message, position);
    _entries.decode(message, position);
}

unsigned int ShortSubscriptionListMessage::calculatePayloadLength() const
{
    return ZynbusAddressImpl::getSize() + _entries.getObjectSize();
}

SVSubscribeAll::SVSubscribeAll(const ZynbusAddress& source, const ZynbusAddress& destination,
                               const ZynbusAddress& subscriber, ChangeType changeType, unsigned short sensorRate,
                               SubscriptionFlags flags)
    : ZynbusMessage(MessageHeader(MSG_SV_SUBSCRIBE_ALL, source, destination)), _subscriber(subscriber),
      _changeType(changeType), _sensorRate(sensorRate), _flags(flags)
{
    updateMessageLength();
}

SVSubscribeAll::SVSubscribeAll(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    SVSubscribeAll::decodePayload(message);
}

void SVSubscribeAll::encodePayload(bytes& out) const
{
    _subscriber.encode(out);
    out.push_back(_changeType);
    putU16(out, _sensorRate);
    putU16(out, _flags);
}

void SVSubscribeAll::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _subscriber.decode(message, position);
    _changeType = ValueDecoder::readU8(message, position);
    _sensorRate = ValueDecoder::readU16(message, position);
    _flags = ValueDecoder::readU16(message, position);
}

SVUnSubscribeAll::SVUnSubscribeAll(const ZynbusAddress& source, const ZynbusAddress& destination,
                                   const ZynbusAddress& subscriber, ChangeType changeType)
    : ZynbusMessage(MessageHeader(MSG_SV_UNSUBSCRIBE_ALL, source, destination)), _subscriber(subscriber),
      _changeType(changeType)
{
    updateMessageLength();
}

SVUnSubscribeAll::SVUnSubscribeAll(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    SVUnSubscribeAll::decodePayload(message);
}

void SVUnSubscribeAll::encodePayload(bytes& out) const
{
    _subscriber.encode(out);
    out.push_back(_changeType);
}

void SVUnSubscribeAll::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _subscriber.decode(message, position);
    _changeType = ValueDecoder::readU8(message, position);
}

} // namespace zynbuslibrary
