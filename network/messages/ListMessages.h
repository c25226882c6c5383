// List and describe messages: virtual devices, objects and state variables of a node, and
// the description of a virtual device.
#pragma once

#include "network/messages/ListEntries.h"
#include "network/messages/MessageIds.h"
#include "network/messages/ZynbusMessage.h"

namespace zynbuslibrary {

class GetVDListBase : public ZynbusMessage {
public:
    const STRING& getText() const { return _text; }

protected:
    GetVDListBase(const ZynbusAddress& source, const ZynbusAddress& destination, const STRING& text)
        : ZynbusMessage(MessageHeader(MSG_GET_VD_LIST, source, destination)), _text(text)
    {
    }
    explicit GetVDListBase(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}

    STRING _text;
};

class GetVDList : public GetVDListBase {
public:
    GetVDList(const ZynbusAddress& source, const ZynbusAddress& destination, const STRING& text);
    explicit GetVDList(const bytes& message);
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override;
};

class GetVDListInformation : public GetVDListBase {
public:
    GetVDListInformation(const ZynbusAddress& source, const ZynbusAddress& destination, const STRING& text,
                         const VDInfoList& entries);
    explicit GetVDListInformation(const bytes& message);
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override;

    unsigned short getEntryCount() const { return static_cast<unsigned short>(_entries.size()); }
    VDInfo* getEntryAt(unsigned short index) const { return _entries.getObjectAt(index); }
    const VDInfoList& getValueGroups() const { return _entries; }

private:
    VDInfoList _entries;
};

// A request with no payload and its reply carrying one list of entries.
template <unsigned short Id>
class EmptyRequestBase : public ZynbusMessage {
protected:
    EmptyRequestBase(const ZynbusAddress& source, const ZynbusAddress& destination)
        : ZynbusMessage(MessageHeader(Id, source, destination))
    {
    }
    explicit EmptyRequestBase(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}
};

template <class Base>
class EmptyRequest : public Base {
public:
    EmptyRequest(const ZynbusAddress& source, const ZynbusAddress& destination) : Base(source, destination)
    {
        this->updateMessageLength();
    }
    explicit EmptyRequest(const bytes& message) : Base(message) {}
    void encodePayload(bytes&) const override {}
    void decodePayload(const bytes&) override {}
    unsigned int calculatePayloadLength() const override { return 0; }
};

template <class Base, class Entry>
class ListReply : public Base {
public:
    using List = ValueGroupsImpl<Entry, unsigned short>;

    ListReply(const ZynbusAddress& source, const ZynbusAddress& destination, const List& entries)
        : Base(source, destination), _entries(entries)
    {
        this->setInformationFlag(true);
        this->updateMessageLength();
    }
    explicit ListReply(const bytes& message) : Base(message) { ListReply::decodePayload(message); }

    void encodePayload(bytes& out) const override { _entries.encode(out); }
    void decodePayload(const bytes& message) override
    {
        unsigned int position = this->_header.getHeaderLength();
        _entries.decode(message, position);
    }
    unsigned int calculatePayloadLength() const override { return _entries.getObjectSize(); }

    unsigned short getEntryCount() const { return static_cast<unsigned short>(_entries.size()); }
    Entry* getEntryAt(unsigned short index) const { return _entries.getObjectAt(index); }
    const List& getValueGroups() const { return _entries; }

private:
    List _entries;
};

class GetObjectListBase : public EmptyRequestBase<MSG_GET_OBJECT_LIST> {
protected:
    using EmptyRequestBase::EmptyRequestBase;
};
class GetObjectList : public EmptyRequest<GetObjectListBase> {
public:
    using EmptyRequest::EmptyRequest;
};
class GetObjectListInformation : public ListReply<GetObjectListBase, ObjectListInfo> {
public:
    using ListReply::ListReply;
};

class GetSVListBase : public EmptyRequestBase<MSG_GET_SV_LIST> {
protected:
    using EmptyRequestBase::EmptyRequestBase;
};
class GetSVList : public EmptyRequest<GetSVListBase> {
public:
    using EmptyRequest::EmptyRequest;
};
class GetSVListInformation : public ListReply<GetSVListBase, SVListInfo> {
public:
    using ListReply::ListReply;
};

// Virtual-device number, a typed identifier (3: a 16-bit number, 9: a text), a text and a
// trailing byte. Its builder adds header flag 0x0001.
class DescribeVD : public ZynbusMessage {
public:
    DescribeVD(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned char vd,
               const DataTypeValue<BaseDataTypeValue>& identifier, const STRING& text, unsigned char trailing);
    explicit DescribeVD(const bytes& message);

    // A decoded identifier of another type leaves none; such a message cannot be encoded.
    void encodePayload(bytes& out) const override;
    void decodePayload(const bytes& message) override;
    unsigned int calculatePayloadLength() const override;

    unsigned char getVD() const { return _vd; }
    const DataTypeValue<BaseDataTypeValue>& getIdentifier() const { return _identifier; }
    const STRING& getText() const { return _text; }
    unsigned char getTrailingByte() const { return _trailing; }

private:
    unsigned char _vd = 0;
    DataTypeValue<BaseDataTypeValue> _identifier;
    STRING _text;
    unsigned char _trailing = 0;
};

} // namespace zynbuslibrary
