#include "network/messages/ListMessages.h"

namespace zynbuslibrary {

GetVDList::GetVDList(const ZynbusAddress& source, const ZynbusAddress& destination, const STRING& text)
    : GetVDListBase(source, destination, text)
{
    updateMessageLength();
}

GetVDList::GetVDList(const bytes& message) : GetVDListBase(message)
{
    GetVDList::decodePayload(message);
}

void GetVDList::encodePayload(bytes& out) const
{
    ValueEncoder::encode(_text, out);
}

void GetVDList::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    ValueDecoder::decode(message, position, _text);
}

unsigned int GetVDList::calculatePayloadLength() const
{
    return wireStringSize(_text);
}

GetVDListInformation::GetVDListInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                                           const STRING& text, const VDInfoList& entries)
    : GetVDListBase(source, destination, text), _entries(entries)
{
    setInformationFlag(true);
    updateMessageLength();
}

GetVDListInformation::GetVDListInformation(const bytes& message) : GetVDListBase(message)
{
    GetVDListInformation::decodePayload(message);
}

void GetVDListInformation::encodePayload(bytes& out) const
{
    ValueEncoder::encode(_text, out);
    _entries.encode(out);
}

void GetVDListInformation::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    ValueDecoder::decode(message, position, _text);
    _entries.decode(message, position);
}

unsigned int GetVDListInformation::calculatePayloadLength() const
{
    return wireStringSize(_text) + _entries.getObjectSize();
}

DescribeVD::DescribeVD(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned char vd,
                       const DataTypeValue<BaseDataTypeValue>& identifier, const STRING& text, unsigned char trailing)
    : ZynbusMessage(MessageHeader(MSG_DESCRIBE_VD, source, destination)), _vd(vd), _identifier(identifier),
      _text(text), _trailing(trailing)
{
    setFlags(static_cast<Flags>(getFlags() | 0x0001));
}

DescribeVD::DescribeVD(const bytes& message) : ZynbusMessage(MessageHeader(message))
{
    DescribeVD::decodePayload(message);
}

void DescribeVD::encodePayload(bytes& out) const
{
    if (!_identifier.get())
        throw NetworkExceptionImpl("Describe message without identifier");
    out.push_back(_vd);
    _identifier.encode(out);
    ValueEncoder::encode(_text, out);
    out.push_back(_trailing);
}

void DescribeVD::decodePayload(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    _vd = ValueDecoder::readU8(message, position);
    unsigned char type = ValueDecoder::readU8(message, position);
    if (type == DT_UWORD) {
        unsigned short number = ValueDecoder::readU16(message, position);
        _identifier.reset(new StoreID<unsigned short>(type, number));
    } else if (type == DT_STRING) {
        STRING text;
        ValueDecoder::decode(message, position, text);
        _identifier.reset(new StoreID<STRING>(type, text));
    } else {
        _identifier.reset(nullptr);
    }
    ValueDecoder::decode(message, position, _text);
    _trailing = ValueDecoder::readU8(message, position);
}

unsigned int DescribeVD::calculatePayloadLength() const
{
    return 2 + _identifier.getObjectSize() + wireStringSize(_text);
}

} // namespace zynbuslibrary
