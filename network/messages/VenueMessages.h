// Store, recall and venue-table messages.
#pragma once

#include "network/messages/MessageIds.h"
#include "network/messages/VenueTable.h"
#include "network/messages/ZynbusMessage.h"

namespace zynbuslibrary {

// Payload shared by store and recall: action type, number, name, trailing byte.
class StoreRecallPayload {
public:
    StoreRecallPayload() = default;
    StoreRecallPayload(unsigned char action, unsigned short number, const STRING& name, unsigned char trailing)
        : _action(action), _number(number), _name(name), _trailing(trailing)
    {
    }
    void encode(bytes& out) const;
    void decode(const bytes& message, unsigned int position);
    unsigned int size() const { return 4 + wireStringSize(_name); }

    unsigned char _action = 0;
    unsigned short _number = 0;
    STRING _name;
    unsigned char _trailing = 0;
};

class StoreBase : public ZynbusMessage {
public:
    void encodePayload(bytes& out) const override { _payload.encode(out); }
    void decodePayload(const bytes& message) override { _payload.decode(message, _header.getHeaderLength()); }
    unsigned int calculatePayloadLength() const override { return _payload.size(); }

    unsigned char getAction() const { return _payload._action; }
    unsigned short getNumber() const { return _payload._number; }
    const STRING& getName() const { return _payload._name; }
    unsigned char getTrailingByte() const { return _payload._trailing; }

protected:
    StoreBase(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned char action,
              unsigned short number, const STRING& name, unsigned char trailing)
        : ZynbusMessage(MessageHeader(MSG_STORE, source, destination)), _payload(action, number, name, trailing)
    {
    }
    // Decodes the header only.
    explicit StoreBase(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}

    StoreRecallPayload _payload;
};

class Store : public StoreBase {
public:
    Store(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned char action, unsigned short number,
          const STRING& name, unsigned char trailing);
    explicit Store(const bytes& message);
};

class StoreInformation : public StoreBase {
public:
    StoreInformation(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned char action,
                     unsigned short number, const STRING& name, unsigned char trailing);
    explicit StoreInformation(const bytes& message);
};

// The venue recall mappings carried by SetVenueTable and the GetVenueTable reply, with
// their accessors.
class VenueMappingsHolder {
public:
    unsigned short getNumberOfMappings() const { return static_cast<unsigned short>(_mappings.size()); }
    unsigned char getDataType() const { return _mappings.getRecallDataType(); }
    void getMappingAt(unsigned short index, unsigned short& venueRecallId, unsigned char& actionCount) const;
    // Both leave the outputs unchanged when the action index is past the mapping's actions
    // or the action is of the other form.
    void getLocalActionAt(unsigned short mapping, unsigned short action, unsigned short& localRecallId,
                          unsigned char& vdId, unsigned char& actionType) const;
    void getLocalActionAt(unsigned short mapping, unsigned short action, STRING& localRecallText,
                          unsigned char& vdId, unsigned char& actionType) const;
    const VenueRecallMappings& getMappings() const { return _mappings; }

protected:
    VenueMappingsHolder() = default;
    explicit VenueMappingsHolder(const VenueRecallMappings& mappings) : _mappings(mappings)
    {
        _mappings.setRecallDataType(mappings.getRecallDataType());
    }
    void decodeMappings(const bytes& message, unsigned int position) { _mappings.decode(message, position); }

    VenueRecallMappings _mappings;
};

class SetVenueTable : public ZynbusMessage, public VenueMappingsHolder {
public:
    SetVenueTable(const ZynbusAddress& source, const ZynbusAddress& destination, const VenueRecallMappings& mappings);
    explicit SetVenueTable(const bytes& message);
    void encodePayload(bytes& out) const override { _mappings.encode(out); }
    void decodePayload(const bytes& message) override { decodeMappings(message, _header.getHeaderLength()); }
    unsigned int calculatePayloadLength() const override { return _mappings.getObjectSize(); }
};

class GetVenueTableBase : public ZynbusMessage {
protected:
    GetVenueTableBase(const ZynbusAddress& source, const ZynbusAddress& destination)
        : ZynbusMessage(MessageHeader(MSG_GET_VENUE_TABLE, source, destination))
    {
    }
    explicit GetVenueTableBase(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}
};

class GetVenueTable : public GetVenueTableBase {
public:
    GetVenueTable(const ZynbusAddress& source, const ZynbusAddress& destination);
    explicit GetVenueTable(const bytes& message) : GetVenueTableBase(message) {}
    void encodePayload(bytes&) const override {}
    void decodePayload(const bytes&) override {}
    unsigned int calculatePayloadLength() const override { return 0; }
};

class GetVenueTableInformation : public GetVenueTableBase, public VenueMappingsHolder {
public:
    GetVenueTableInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                             const VenueRecallMappings& mappings);
    explicit GetVenueTableInformation(const bytes& message);
    void encodePayload(bytes& out) const override { _mappings.encode(out); }
    void decodePayload(const bytes& message) override { decodeMappings(message, _header.getHeaderLength()); }
    unsigned int calculatePayloadLength() const override { return _mappings.getObjectSize(); }
};

} // namespace zynbuslibrary

// The recall request (0x0125): action type, number, name, trailing byte.
class RecallMsg : public zynbuslibrary::ZynbusMessage {
public:
    RecallMsg(const zynbuslibrary::ZynbusAddress& source, const zynbuslibrary::ZynbusAddress& destination,
              unsigned char action, unsigned short number, const zynbuslibrary::STRING& name, unsigned char trailing);
    explicit RecallMsg(const zynbuslibrary::bytes& message);
    void encodePayload(zynbuslibrary::bytes& out) const override { _payload.encode(out); }
    void decodePayload(const zynbuslibrary::bytes& message) override
    {
        _payload.decode(message, _header.getHeaderLength());
    }
    unsigned int calculatePayloadLength() const override { return _payload.size(); }

    unsigned char getAction() const { return _payload._action; }
    unsigned short getNumber() const { return _payload._number; }
    const zynbuslibrary::STRING& getName() const { return _payload._name; }
    unsigned char getTrailingByte() const { return _payload._trailing; }

private:
    zynbuslibrary::StoreRecallPayload _payload;
};
