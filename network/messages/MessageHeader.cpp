#include "network/messages/MessageHeader.h"

#include "network/messages/ValueCodec.h"

namespace zynbuslibrary {

std::atomic<unsigned short> MessageHeader::_globalSequenceNumber{0};

MessageHeader::MessageHeader(unsigned short messageId, const ZynbusAddress& source, const ZynbusAddress& destination)
    : _version(VERSION), _headerLength(25), _messageLength(0), _source(source), _destination(destination),
      _messageId(messageId), _flags(0), _hopCount(HOP_COUNT), _sequenceNumber(0), _errorCode(0),
      _multipartStart(0), _multipartRemaining(0), _sessionNumber(0)
{
    calculateHeaderLength();
}

MessageHeader::MessageHeader(const bytes& message)
    : _version(0), _headerLength(0), _messageLength(0), _messageId(0), _flags(0), _hopCount(0), _sequenceNumber(0),
      _errorCode(0), _multipartStart(0), _multipartRemaining(0), _sessionNumber(0)
{
    decode(message);
}

std::size_t MessageHeader::lengthFor(unsigned short flags, const STRING& errorText) const
{
    std::size_t length = 13 + ZynbusAddressImpl::getSize() * 2;
    if (flags & FLAG_ERROR)
        length += 6 + 2 * wireStringUnits(errorText);
    if (flags & FLAG_MULTIPART)
        length += 6;
    if (flags & FLAG_SESSION)
        length += 2;
    return length;
}

void MessageHeader::calculateHeaderLength()
{
    std::size_t length = lengthFor(_flags, _errorText);
    if (length > MAX_HEADER_LENGTH)
        throw NetworkExceptionImpl("Error text too long for the header");
    _headerLength = static_cast<unsigned char>(length);
}

void MessageHeader::setFlags(unsigned short flags)
{
    std::size_t length = lengthFor(flags, _errorText);
    if (length > MAX_HEADER_LENGTH)
        throw NetworkExceptionImpl("Error text too long for the header");
    _flags = flags;
    _headerLength = static_cast<unsigned char>(length);
}

void MessageHeader::setError(unsigned short code, const STRING& text)
{
    std::size_t length = lengthFor(_flags, text);
    if (length > MAX_HEADER_LENGTH)
        throw NetworkExceptionImpl("Error text too long for the header");
    _errorCode = code;
    _errorText = text;
    _headerLength = static_cast<unsigned char>(length);
}

void MessageHeader::setMultipart(unsigned short startSequenceNumber, unsigned int bytesRemaining)
{
    _multipartStart = startSequenceNumber;
    _multipartRemaining = bytesRemaining;
}

void MessageHeader::encode(bytes& out) const
{
    out.push_back(_version);
    out.push_back(_headerLength);
    putU32(out, _messageLength);
    _source.encode(out);
    _destination.encode(out);
    putU16(out, _messageId);
    putU16(out, _flags);
    out.push_back(_hopCount);
    putU16(out, _globalSequenceNumber.fetch_add(1));
    if (_flags & FLAG_ERROR) {
        putU16(out, _errorCode);
        ValueEncoder::encode(_errorText, out);
    }
    if (_flags & FLAG_MULTIPART) {
        putU16(out, _multipartStart);
        putU32(out, _multipartRemaining);
    }
    if (_flags & FLAG_SESSION)
        putU16(out, _sessionNumber);
}

void MessageHeader::decode(const bytes& message)
{
    unsigned int pos = 0;
    _version = ValueDecoder::readU8(message, pos);
    _headerLength = ValueDecoder::readU8(message, pos);
    _messageLength = ValueDecoder::readU32(message, pos);
    _source.decode(message, pos);
    _destination.decode(message, pos);
    _messageId = ValueDecoder::readU16(message, pos);
    _flags = ValueDecoder::readU16(message, pos);
    _hopCount = ValueDecoder::readU8(message, pos);
    _sequenceNumber = ValueDecoder::readU16(message, pos);
    if (_flags & FLAG_ERROR) {
        _errorCode = ValueDecoder::readU16(message, pos);
        ValueDecoder::decode(message, pos, _errorText);
    }
    if (_flags & FLAG_MULTIPART) {
        _multipartStart = ValueDecoder::readU16(message, pos);
        _multipartRemaining = ValueDecoder::readU32(message, pos);
    }
    if (_flags & FLAG_SESSION)
        _sessionNumber = ValueDecoder::readU16(message, pos);
}

unsigned char MessageHeader::getHeaderLength(const bytes& message)
{
    unsigned int pos = 1;
    return ValueDecoder::readU8(message, pos);
}

unsigned int MessageHeader::getMessageLength(const bytes& message)
{
    unsigned int pos = 2;
    return ValueDecoder::readU32(message, pos);
}

} // namespace zynbuslibrary
