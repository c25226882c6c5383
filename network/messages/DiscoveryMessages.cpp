#include "network/messages/DiscoveryMessages.h"

namespace zynbuslibrary {

namespace {
constexpr unsigned char RECORD_PREFIX = 1;
}

DiscoInfo::DiscoInfo(const ZynbusAddress& source, const ZynbusAddress& destination, const BLOCK& serialNumber,
                     const NetworkInfo& networkInfo, unsigned short keepAlivePeriod)
    : ZynbusMessage(MessageHeader(MSG_DISCO_INFO, source, destination)), _nodeAddress(source.getNode()),
      _cost(COST), _serialNumber(serialNumber), _maxMessageSize(MAX_MESSAGE_SIZE), _keepAlivePeriod(keepAlivePeriod),
      _recordPrefix(RECORD_PREFIX), _networkInfo(networkInfo)
{
    updateMessageLength();
}

DiscoInfo::DiscoInfo(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    _networkInfo.reset();
    DiscoInfo::decodePayload(message);
}

void DiscoInfo::encodePayload(bytes& out) const
{
    putU16(out, _nodeAddress);
    out.push_back(_cost);
    ValueEncoder::encode(_serialNumber, out);
    putU32(out, _maxMessageSize);
    putU16(out, _keepAlivePeriod);
    out.push_back(_recordPrefix);
    _networkInfo.encode(out);
}

void DiscoInfo::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _nodeAddress = ValueDecoder::readU16(message, position);
    _cost = ValueDecoder::readU8(message, position);
    ValueDecoder::decode(message, position, _serialNumber);
    _maxMessageSize = ValueDecoder::readU32(message, position);
    _keepAlivePeriod = ValueDecoder::readU16(message, position);
    _recordPrefix = ValueDecoder::readU8(message, position);
    _networkInfo.decode(message, position);
}

unsigned int DiscoInfo::calculatePayloadLength() const
{
    return 2 + 1 + _serialNumber.getObjectSize() + 4 + 2 + 1 + NetworkInfo::getObjectSize();
}

GetNetworkInfo::GetNetworkInfo(const ZynbusAddress& source, const ZynbusAddress& destination,
                               const BLOCK& serialNumber)
    : GetNetworkInfoBase(source, destination, serialNumber)
{
    updateMessageLength();
}

GetNetworkInfo::GetNetworkInfo(const bytes& message) : GetNetworkInfoBase(message)
{
    GetNetworkInfo::decodePayload(message);
}

void GetNetworkInfo::encodePayload(bytes& out) const
{
    ValueEncoder::encode(_serialNumber, out);
}

void GetNetworkInfo::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    ValueDecoder::decode(message, position, _serialNumber);
}

unsigned int GetNetworkInfo::calculatePayloadLength() const
{
    return _serialNumber.getObjectSize();
}

GetNetworkInfoInformation::GetNetworkInfoInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                                                     const BLOCK& serialNumber, const NetworkInfo& networkInfo)
    : GetNetworkInfoBase(source, destination, serialNumber)
{
    _interfaces.append(new NetworkInfoInterface(0xFFFF, RECORD_PREFIX, networkInfo));
    setInformationFlag(true);
    updateMessageLength();
}

GetNetworkInfoInformation::GetNetworkInfoInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                                                     const BLOCK& serialNumber,
                                                     const NetworkInfoInterfaceList& interfaces)
    : GetNetworkInfoBase(source, destination, serialNumber), _interfaces(interfaces)
{
    setInformationFlag(true);
    updateMessageLength();
}

GetNetworkInfoInformation::GetNetworkInfoInformation(const bytes& message) : GetNetworkInfoBase(message)
{
    GetNetworkInfoInformation::decodePayload(message);
}

void GetNetworkInfoInformation::encodePayload(bytes& out) const
{
    ValueEncoder::encode(_serialNumber, out);
    _interfaces.encode(out);
}

void GetNetworkInfoInformation::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    ValueDecoder::decode(message, position, _serialNumber);
    _interfaces.decode(message, position);
}

unsigned int GetNetworkInfoInformation::calculatePayloadLength() const
{
    return _serialNumber.getObjectSize() + _interfaces.getObjectSize();
}

SetAddress::SetAddress(const ZynbusAddress& source, const ZynbusAddress& destination, const BLOCK& serialNumber,
                       unsigned short newNodeAddress, const NetworkInfo& networkInfo)
    : ZynbusMessage(MessageHeader(MSG_SET_ADDRESS, source, destination)), _serialNumber(serialNumber),
      _newNodeAddress(newNodeAddress), _recordPrefix(RECORD_PREFIX), _networkInfo(networkInfo)
{
    updateMessageLength();
}

SetAddress::SetAddress(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    _networkInfo.reset();
    SetAddress::decodePayload(message);
}

void SetAddress::encodePayload(bytes& out) const
{
    ValueEncoder::encode(_serialNumber, out);
    putU16(out, _newNodeAddress);
    out.push_back(_recordPrefix);
    _networkInfo.encode(out);
}

void SetAddress::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    ValueDecoder::decode(message, position, _serialNumber);
    _newNodeAddress = ValueDecoder::readU16(message, position);
    _recordPrefix = ValueDecoder::readU8(message, position);
    _networkInfo.decode(message, position);
}

unsigned int SetAddress::calculatePayloadLength() const
{
    return _serialNumber.getObjectSize() + 2 + 1 + NetworkInfo::getObjectSize();
}

Hello::Hello(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short sessionNumber,
             unsigned short flagMask)
    : ZynbusMessage(MessageHeader(MSG_HELLO, source, destination)), _sessionNumber(sessionNumber),
      _flagMask(flagMask)
{
    updateMessageLength();
}

Hello::Hello(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    Hello::decodePayload(message);
}

void Hello::encodePayload(bytes& out) const
{
    putU16(out, _sessionNumber);
    putU16(out, _flagMask);
}

void Hello::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _sessionNumber = ValueDecoder::readU16(message, position);
    _flagMask = ValueDecoder::readU16(message, position);
}

Locate::Locate(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short time,
               const BLOCK& serialNumber)
    : ZynbusMessage(MessageHeader(MSG_LOCATE, source, destination)), _time(time), _serialNumber(serialNumber)
{
    updateMessageLength();
}

Locate::Locate(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    Locate::decodePayload(message);
}

void Locate::encodePayload(bytes& out) const
{
    putU16(out, _time);
    ValueEncoder::encode(_serialNumber, out);
}

void Locate::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _time = ValueDecoder::readU16(message, position);
    ValueDecoder::decode(message, position, _serialNumber);
}

Reset::Reset(const ZynbusAddress& source, const ZynbusAddress& destination, const BLOCK& serialNumber)
    : ZynbusMessage(MessageHeader(MSG_RESET, source, destination)), _serialNumber(serialNumber)
{
    updateMessageLength();
}

Reset::Reset(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    Reset::decodePayload(message);
}

void Reset::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    ValueDecoder::decode(message, position, _serialNumber);
}

} // namespace zynbuslibrary
