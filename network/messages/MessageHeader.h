// The control-network message header: 25 fixed bytes and up to three optional parts
// (error, multi-part, session number), selected by the flags word.
#pragma once

#include "network/messages/NetworkException.h"
#include "network/messages/Types.h"
#include "network/messages/ZynbusAddress.h"

#include <atomic>

namespace zynbuslibrary {

enum HeaderFlag : unsigned short {
    FLAG_INFORMATION = 0x0004,
    FLAG_ERROR = 0x0008,
    FLAG_GUARANTEED = 0x0020,
    FLAG_MULTIPART = 0x0040,
    FLAG_SESSION = 0x0100,
};

class MessageHeader {
public:
    static constexpr unsigned char VERSION = 2;
    static constexpr unsigned char HOP_COUNT = 8;
    // The longest header its 8-bit length field can describe.
    static constexpr std::size_t MAX_HEADER_LENGTH = 255;

    MessageHeader(unsigned short messageId, const ZynbusAddress& source, const ZynbusAddress& destination);
    // Decodes a received header; fails with the library exception on short input.
    explicit MessageHeader(const bytes& message);

    void decode(const bytes& message);
    // Appends the wire form, stamping the next process-wide sequence number.
    void encode(bytes& out) const;

    // Recomputes the header length from the flags and the error text. A header that would
    // exceed 255 bytes is refused with the library exception and nothing changes.
    void calculateHeaderLength();
    void setFlags(unsigned short flags);
    void setError(unsigned short code, const STRING& text);
    void setMultipart(unsigned short startSequenceNumber, unsigned int bytesRemaining);
    void setSessionNumber(unsigned short session) { _sessionNumber = session; }
    void setMessageLength(unsigned int length) { _messageLength = length; }

    unsigned char getVersion() const { return _version; }
    unsigned char getHeaderLength() const { return _headerLength; }
    unsigned int getMessageLength() const { return _messageLength; }
    const ZynbusAddressImpl& getSourceAddress() const { return _source; }
    const ZynbusAddressImpl& getDestinationAddress() const { return _destination; }
    ZynbusAddressImpl& getSourceAddress() { return _source; }
    ZynbusAddressImpl& getDestinationAddress() { return _destination; }
    unsigned short getMessageId() const { return _messageId; }
    unsigned short getFlags() const { return _flags; }
    unsigned char getHopCount() const { return _hopCount; }
    unsigned short getSequenceNumber() const { return _sequenceNumber; }
    unsigned short getErrorCode() const { return _errorCode; }
    const STRING& getErrorText() const { return _errorText; }
    unsigned short getMultipartStartSequenceNumber() const { return _multipartStart; }
    unsigned int getMultipartBytesRemaining() const { return _multipartRemaining; }
    unsigned short getSessionNumber() const { return _sessionNumber; }

    bool isInformationMessage() const { return (_flags & FLAG_INFORMATION) != 0; }
    bool isErrorMessage() const { return (_flags & FLAG_ERROR) != 0; }
    bool isMultipartMessage() const { return (_flags & FLAG_MULTIPART) != 0; }
    bool hasSessionNumber() const { return (_flags & FLAG_SESSION) != 0; }

    static unsigned char getDefaultHeaderLength() { return 25; }
    static void resetSequenceNumber() { _globalSequenceNumber = 0; }
    // The value the next encoded header will carry.
    static unsigned short peekSequenceNumber() { return _globalSequenceNumber; }
    // Raw readers used to frame a stream: header length byte, 32-bit message length.
    static unsigned char getHeaderLength(const bytes& message);
    static unsigned int getMessageLength(const bytes& message);

private:
    std::size_t lengthFor(unsigned short flags, const STRING& errorText) const;

    unsigned char _version;
    unsigned char _headerLength;
    unsigned int _messageLength;
    ZynbusAddressImpl _source;
    ZynbusAddressImpl _destination;
    unsigned short _messageId;
    unsigned short _flags;
    unsigned char _hopCount;
    unsigned short _sequenceNumber;
    unsigned short _errorCode;
    STRING _errorText;
    unsigned short _multipartStart;
    unsigned int _multipartRemaining;
    unsigned short _sessionNumber;

    static std::atomic<unsigned short> _globalSequenceNumber;
};

} // namespace zynbuslibrary
