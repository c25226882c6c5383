// State-variable subscription requests.
#pragma once

#include "network/messages/ListEntries.h"
#include "network/messages/MessageIds.h"
#include "network/messages/ZynbusMessage.h"

namespace zynbuslibrary {

// Value (0x010F) and percent (0x0111) subscriptions: a list of SubscriptionInfo entries.
class SubscriptionListMessage : public ZynbusMessage {
public:
    void encodePayload(bytes& out) const override { _entries.encode(out); }
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return _entries.getObjectSize(); }

    unsigned short getEntryCount() const { return static_cast<unsigned short>(_entries.size()); }
    SubscriptionInfo* getEntryAt(unsigned short index) const { return _entries.getObjectAt(index); }

protected:
    SubscriptionListMessage(unsigned short id, const ZynbusAddress& source, const ZynbusAddress& destination,
                            const SubscriptionInfoList& entries);
    explicit SubscriptionListMessage(const bytes& message);

    SubscriptionInfoList _entries;
};

class MultiSVSubscribe : public SubscriptionListMessage {
public:
    MultiSVSubscribe(const ZynbusAddress& source, const ZynbusAddress& destination,
                     const SubscriptionInfoList& entries)
        : SubscriptionListMessage(MSG_MULTI_SV_SUBSCRIBE, source, destination, entries)
    {
    }
    explicit MultiSVSubscribe(const bytes& message) : SubscriptionListMessage(message) {}
};

class MultiSVSubscribePercent : public SubscriptionListMessage {
public:
    MultiSVSubscribePercent(const ZynbusAddress& source, const ZynbusAddress& destination,
                            const SubscriptionInfoList& entries)
        : SubscriptionListMessage(MSG_MULTI_SV_SUBSCRIBE_PERCENT, source, destination, entries)
    {
    }
    explicit MultiSVSubscribePercent(const bytes& message) : SubscriptionListMessage(message) {}
};

// Text subscription (0x0110) and unsubscription (0x0112): the subscriber address, then a
// list of ShortSubscriptionInfo entries.
class ShortSubscriptionListMessage : public ZynbusMessage {
public:
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override;

    const ZynbusAddressImpl& getSubscriberAddress() const { return _subscriber; }
    unsigned short getEntryCount() const { return static_cast<unsigned short>(_entries.size()); }
    ShortSubscriptionInfo* getEntryAt(unsigned short index) const { return _entries.getObjectAt(index); }

protected:
    ShortSubscriptionListMessage(unsigned short id, const ZynbusAddress& source, const ZynbusAddress& destination,
                                 const ZynbusAddress& subscriber, const ShortSubscriptionInfoList& entries);
    explicit ShortSubscriptionListMessage(const bytes& message);

    ZynbusAddressImpl _subscriber;
    ShortSubscriptionInfoList _entries;
};

class MultiSVSubscribeString : public ShortSubscriptionListMessage {
public:
    MultiSVSubscribeString(const ZynbusAddress& source, const ZynbusAddress& destination,
                           const ZynbusAddress& subscriber, const ShortSubscriptionInfoList& entries)
        : ShortSubscriptionListMessage(MSG_MULTI_SV_SUBSCRIBE_STRING, source, destination, subscriber, entries)
    {
    }
    explicit MultiSVSubscribeString(const bytes& message) : ShortSubscriptionListMessage(message) {}
};

class MultiSVUnSubscribe : public ShortSubscriptionListMessage {
public:
    MultiSVUnSubscribe(const ZynbusAddress& source, const ZynbusAddress& destination, const ZynbusAddress& subscriber,
                       const ShortSubscriptionInfoList& entries)
        : ShortSubscriptionListMessage(MSG_MULTI_SV_UNSUBSCRIBE, source, destination, subscriber, entries)
    {
    }
    explicit MultiSVUnSubscribe(const bytes& message) : ShortSubscriptionListMessage(message) {}
};

// Subscribe to every state variable of an object (0x0113), 11 bytes of payload.
class SVSubscribeAll : public ZynbusMessage {
public:
    SVSubscribeAll(const ZynbusAddress& source, const ZynbusAddress& destination, const ZynbusAddress& subscriber,
                   ChangeType changeType, unsigned short sensorRate, SubscriptionFlags flags);
    explicit SVSubscribeAll(const bytes& message);

    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return ZynbusAddressImpl::getSize() + 5; }

    const ZynbusAddressImpl& getSubscriberAddress() const { return _subscriber; }
    ChangeType getChangeType() const { return _changeType; }
    unsigned short getSensorRate() const { return _sensorRate; }
    SubscriptionFlags getSubscriptionFlags() const { return _flags; }
    bool initialUpdateRequested() const { return (_flags & 0x0001) != 0; }

private:
    ZynbusAddressImpl _subscriber;
    ChangeType _changeType = 0;
    unsigned short _sensorRate = 0;
    SubscriptionFlags _flags = 0;
};

// End a subscribe-all (0x0114), 7 bytes of payload.
class SVUnSubscribeAll : public ZynbusMessage {
public:
    SVUnSubscribeAll(const ZynbusAddress& source, const ZynbusAddress& destination, const ZynbusAddress& subscriber,
                     ChangeType changeType);
    explicit SVUnSubscribeAll(const bytes& message);

    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return ZynbusAddressImpl::getSize() + 1; }

    const ZynbusAddressImpl& getSubscriberAddress() const { return _subscriber; }
    ChangeType getChangeType() const { return _changeType; }

private:
    ZynbusAddressImpl _subscriber;
    ChangeType _changeType = 0;
};

} // namespace zynbuslibrary
