// Attribute messages: get and set attributes of an object, and per state variable.
#pragma once

#include "network/messages/ValueMessages.h"

namespace zynbuslibrary {

ZB_ENTRY_LIST_BASE(GetAttributesBase, MSG_GET_ATTRIBUTES, BaseValueGroup);
ZB_ENTRY_LIST_FORM(GetAttributes, GetAttributesBase, Ids, false);
ZB_ENTRY_LIST_FORM(GetAttributesInformation, GetAttributesBase, TypedAttr, true);

ZB_ENTRY_LIST_BASE(SetAttributesBase, MSG_SET_ATTRIBUTES, BaseValueGroup);
ZB_ENTRY_LIST_FORM(SetAttributes, SetAttributesBase, TypedAttr, false);

// A message whose payload is a collection of lists keyed by 16-bit state-variable id.
template <unsigned short Id>
class SVCollectionMessage : public ZynbusMessage {
public:
    using List = SVCollection;
    using Item = SVCollection::Item;

    void encodePayload(bytes& out) const override { _items.encode(out); }
    unsigned int calculatePayloadLength() const override { return _items.getObjectSize(); }

    unsigned short getEntryCount() const { return static_cast<unsigned short>(_items.size()); }
    Item* getEntryAt(unsigned short index) const { return _items.getObjectAt(index); }

protected:
    SVCollectionMessage(const ZynbusAddress& source, const ZynbusAddress& destination, const SVCollection& items)
        : ZynbusMessage(MessageHeader(Id, source, destination)), _items(items)
    {
    }
    explicit SVCollectionMessage(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}

    SVCollection _items;
};

// Reads a u16 item count; per item the state-variable id, a u16 entry count and the entries.
void decodeSVCollection(const bytes& message, unsigned int& position, SVCollection& items, EntryKind kind);

template <class Base, EntryKind Kind, bool Information>
class SVCollectionForm : public Base {
public:
    SVCollectionForm(const ZynbusAddress& source, const ZynbusAddress& destination, const SVCollection& items)
        : Base(source, destination, items)
    {
        if (Information)
            this->setInformationFlag(true);
        this->updateMessageLength();
    }
    explicit SVCollectionForm(const bytes& message) : Base(message) { SVCollectionForm::decodePayload(message); }

    void decodePayload(const bytes& message) override
    {
        unsigned int position = this->_header.getHeaderLength();
        decodeSVCollection(message, position, this->_items, Kind);
    }
};

class MultiSVGetAttributesBase : public SVCollectionMessage<MSG_MULTI_SV_GET_ATTRIBUTES> {
protected:
    using SVCollectionMessage::SVCollectionMessage;
};
class MultiSVGetAttributes : public SVCollectionForm<MultiSVGetAttributesBase, EntryKind::Ids, false> {
public:
    using SVCollectionForm::SVCollectionForm;
};
class MultiSVGetAttributesInformation
    : public SVCollectionForm<MultiSVGetAttributesBase, EntryKind::TypedAttr, true> {
public:
    using SVCollectionForm::SVCollectionForm;
};

class MultiSVSetAttributesBase : public SVCollectionMessage<MSG_MULTI_SV_SET_ATTRIBUTES> {
protected:
    using SVCollectionMessage::SVCollectionMessage;
};
class MultiSVSetAttributes : public SVCollectionForm<MultiSVSetAttributesBase, EntryKind::TypedAttr, false> {
public:
    using SVCollectionForm::SVCollectionForm;
};

} // namespace zynbuslibrary
