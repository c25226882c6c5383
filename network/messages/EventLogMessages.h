// Event-log messages: request, reply with entries, subscribe and unsubscribe.
#pragma once

#include "network/messages/EventLogInfo.h"
#include "network/messages/MessageIds.h"
#include "network/messages/ZynbusMessage.h"

namespace zynbuslibrary {

class RequestEventLogBase : public ZynbusMessage {
protected:
    RequestEventLogBase(const ZynbusAddress& source, const ZynbusAddress& destination)
        : ZynbusMessage(MessageHeader(MSG_REQUEST_EVENT_LOG, source, destination))
    {
    }
    explicit RequestEventLogBase(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}
};

// No payload; its builder adds header flag 0x0001.
class RequestEventLog : public RequestEventLogBase {
public:
    RequestEventLog(const ZynbusAddress& source, const ZynbusAddress& destination);
    explicit RequestEventLog(const bytes& message) : RequestEventLogBase(message) {}
    void encodePayload(bytes&) const override {}
    void decodePayload(const bytes&) override {}
    unsigned int calculatePayloadLength() const override { return 0; }
};

class RequestEventLogInformation : public RequestEventLogBase {
public:
    RequestEventLogInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                               const EventLogInfoList& entries);
    explicit RequestEventLogInformation(const bytes& message);
    void encodePayload(bytes& out) const override { _entries.encode(out); }
    // Appends the decoded entries to those already held.
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return _entries.getObjectSize(); }

    unsigned short getEntryCount() const { return static_cast<unsigned short>(_entries.size()); }
    EventLogInfo* getEntryAt(unsigned short index) const { return _entries.getObjectAt(index); }

private:
    EventLogInfoList _entries;
};

// Subscribe to event categories (0x0115): a 16-bit value and the category mask.
class SubscribeEventLog : public ZynbusMessage {
public:
    SubscribeEventLog(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short value,
                      Category mask);
    explicit SubscribeEventLog(const bytes& message);
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return 6; }

    unsigned short getValue() const { return _value; }
    Category getCategory() const { return _mask; }

private:
    unsigned short _value = 0;
    Category _mask = 0;
};

// Unsubscribe from event categories (0x012B).
class UnSubscribeEventLog : public ZynbusMessage {
public:
    UnSubscribeEventLog(const ZynbusAddress& source, const ZynbusAddress& destination, Category mask);
    explicit UnSubscribeEventLog(const bytes& message);
    void encodePayload(bytes& out) const override { putU32(out, _mask); }
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override { return 4; }

    Category getCategory() const { return _mask; }

private:
    Category _mask = 0;
};

} // namespace zynbuslibrary
