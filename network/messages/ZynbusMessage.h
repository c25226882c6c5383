// Base of every control-network message: one header and a payload that the subclass
// encodes, decodes and sizes.
#pragma once

#include "network/messages/MessageHeader.h"

namespace zynbuslibrary {

class ZynbusMessage {
public:
    explicit ZynbusMessage(const MessageHeader& header) : _header(header) {}
    virtual ~ZynbusMessage() = default;

    virtual void encodePayload(bytes& out) const = 0;
    // Reads the payload from a whole received message, starting at the header length.
    virtual void decodePayload(const bytes& message) = 0;
    virtual unsigned int calculatePayloadLength() const = 0;

    // Appends the header and then the payload. If the payload cannot be encoded (a count
    // too large for its field) nothing is appended and the library exception propagates.
    void encode(bytes& out) const;

    void updateMessageLength();
    // Replaces the flags word, then brings the header and message lengths up to date.
    void setFlags(Flags flags);
    void setInformationFlag(bool on);
    void setSessionNumber(unsigned short session) { _header.setSessionNumber(session); }

    Flags getFlags() const { return _header.getFlags(); }
    const ZynbusAddressImpl& getSourceAddress() const { return _header.getSourceAddress(); }
    const ZynbusAddressImpl& getDestinationAddress() const { return _header.getDestinationAddress(); }
    const MessageHeader& getHeader() const { return _header; }
    MessageHeader& getHeader() { return _header; }

protected:
    MessageHeader _header;
};

} // namespace zynbuslibrary
