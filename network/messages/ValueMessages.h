// State-variable value messages: set, set as percentage, get, get as percentage, get as
// text, bump and bump as percentage, each in a request and an information form, and the
// multi-object set message with its packer.
#pragma once

#include "network/messages/ListEntries.h"
#include "network/messages/MessageIds.h"
#include "network/messages/ZynbusMessage.h"

namespace zynbuslibrary {

// How the entries of a list payload are read.
enum class EntryKind {
    Ids,         // bare u16 ids
    TypedSV,     // id, data-type byte, value: SVInfo entries
    TypedAttr,   // id, data-type byte, value: AttributeInfo entries
    IdWord,      // SVIDValue
    IdText,      // SVIDValueString
};

// Reads a u16 count and that many entries of the kind into the list.
void decodeEntryList(const bytes& message, unsigned int& position, ValueList& list, EntryKind kind);
void decodeEntryList(const bytes& message, unsigned int& position, SVIDValueStringList& list, EntryKind kind);

// A message whose payload is one counted list of entries. The message owns copies of the
// entries it is built from.
template <unsigned short Id, class E>
class EntryListMessage : public ZynbusMessage {
public:
    using List = ValueGroupsImpl<E, unsigned short>;

    void encodePayload(bytes& out) const override { _values.encode(out); }
    unsigned int calculatePayloadLength() const override { return _values.getObjectSize(); }

    unsigned short getEntryCount() const { return static_cast<unsigned short>(_values.size()); }
    E* getEntryAt(unsigned short index) const { return _values.getObjectAt(index); }
    const List& getValueGroups() const { return _values; }

protected:
    EntryListMessage(const ZynbusAddress& source, const ZynbusAddress& destination, const List& values)
        : ZynbusMessage(MessageHeader(Id, source, destination))
    {
        _values.deepCopy(values);
    }
    explicit EntryListMessage(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}

    List _values;
};

// One form of a list message: how it reads its entries and whether it is information.
template <class Base, EntryKind Kind, bool Information>
class EntryListForm : public Base {
public:
    EntryListForm(const ZynbusAddress& source, const ZynbusAddress& destination, const typename Base::List& values)
        : Base(source, destination, values)
    {
        if (Information)
            this->setInformationFlag(true);
        this->updateMessageLength();
    }
    explicit EntryListForm(const bytes& message) : Base(message) { EntryListForm::decodePayload(message); }

    void decodePayload(const bytes& message) override
    {
        unsigned int position = this->_header.getHeaderLength();
        decodeEntryList(message, position, this->_values, Kind);
    }
};

#define ZB_ENTRY_LIST_BASE(Name, Id, Entry)                                                                 \
    class Name : public EntryListMessage<Id, Entry> {                                                       \
    protected:                                                                                              \
        using EntryListMessage<Id, Entry>::EntryListMessage;                                                \
    }

#define ZB_ENTRY_LIST_FORM(Name, Base, Kind, Information)                                                   \
    class Name : public EntryListForm<Base, EntryKind::Kind, Information> {                                 \
    public:                                                                                                 \
        using EntryListForm<Base, EntryKind::Kind, Information>::EntryListForm;                             \
    }

ZB_ENTRY_LIST_BASE(MultiSVSetBase, MSG_MULTI_SV_SET, BaseValueGroup);
ZB_ENTRY_LIST_FORM(MultiSVSet, MultiSVSetBase, TypedSV, false);
ZB_ENTRY_LIST_FORM(MultiSVSetInformation, MultiSVSetBase, TypedSV, true);

ZB_ENTRY_LIST_BASE(MultiSVSetPercentBase, MSG_MULTI_SV_SET_PERCENT, BaseValueGroup);
ZB_ENTRY_LIST_FORM(MultiSVSetPercent, MultiSVSetPercentBase, IdWord, false);
ZB_ENTRY_LIST_FORM(MultiSVSetPercentInformation, MultiSVSetPercentBase, IdWord, true);

ZB_ENTRY_LIST_BASE(MultiSVGetBase, MSG_MULTI_SV_GET, BaseValueGroup);
ZB_ENTRY_LIST_FORM(MultiSVGet, MultiSVGetBase, Ids, false);
ZB_ENTRY_LIST_FORM(MultiSVGetInformation, MultiSVGetBase, TypedSV, true);

ZB_ENTRY_LIST_BASE(MultiSVGetPercentBase, MSG_MULTI_SV_GET_PERCENT, BaseValueGroup);
ZB_ENTRY_LIST_FORM(MultiSVGetPercent, MultiSVGetPercentBase, Ids, false);
ZB_ENTRY_LIST_FORM(MultiSVGetPercentInformation, MultiSVGetPercentBase, IdWord, true);

ZB_ENTRY_LIST_BASE(MultiSVGetValueStringBase, MSG_MULTI_SV_GET_VALUE_STRING, SVIDValueString);
ZB_ENTRY_LIST_FORM(MultiSVGetValueStringInformation, MultiSVGetValueStringBase, IdText, true);

// The get-as-text request: receivers read state-variable ids only, so it writes only the
// ids of its entries; decoded entries hold empty texts.
class MultiSVGetValueString : public EntryListForm<MultiSVGetValueStringBase, EntryKind::Ids, false> {
public:
    MultiSVGetValueString(const ZynbusAddress& source, const ZynbusAddress& destination, const List& values);
    explicit MultiSVGetValueString(const bytes& message);
    void encodePayload(bytes& out) const override;
    unsigned int calculatePayloadLength() const override;
};

ZB_ENTRY_LIST_BASE(MultiSVBumpBase, MSG_MULTI_SV_BUMP, BaseValueGroup);
ZB_ENTRY_LIST_FORM(MultiSVBump, MultiSVBumpBase, TypedSV, false);
ZB_ENTRY_LIST_FORM(MultiSVBumpInformation, MultiSVBumpBase, TypedSV, true);

ZB_ENTRY_LIST_BASE(MultiSVBumpPercentBase, MSG_MULTI_SV_BUMP_PERCENT, BaseValueGroup);
ZB_ENTRY_LIST_FORM(MultiSVBumpPercent, MultiSVBumpPercentBase, IdWord, false);
ZB_ENTRY_LIST_FORM(MultiSVBumpPercentInformation, MultiSVBumpPercentBase, IdWord, true);

// The multi-object set message: object records, each a 32-bit object number with its own
// list of typed state-variable entries.
class MultiObjectSVSetBase : public ZynbusMessage {
public:
    void encodePayload(bytes& out) const override { _objects.encode(out); }
    unsigned int calculatePayloadLength() const override { return _objects.getObjectSize(); }

    unsigned short getObjectCount() const { return static_cast<unsigned short>(_objects.size()); }
    unsigned int getObjectAddress(unsigned short index) const { return _objects.getObjectAt(index)->getID(); }
    unsigned short getObjectEntryCount(unsigned short index) const
    {
        return static_cast<unsigned short>(_objects.getObjectAt(index)->getValueGroups().size());
    }
    BaseValueGroup* getEntryAt(unsigned short objectIndex, unsigned short entryIndex) const
    {
        return _objects.getObjectAt(objectIndex)->getValueGroups().getObjectAt(entryIndex);
    }
    const ObjectCollection& getObjects() const { return _objects; }

protected:
    MultiObjectSVSetBase(const ZynbusAddress& source, const ZynbusAddress& destination,
                         const ObjectCollection& objects)
        : ZynbusMessage(MessageHeader(MSG_MULTI_OBJECT_SV_SET, source, destination)), _objects(objects)
    {
    }
    explicit MultiObjectSVSetBase(const bytes& message) : ZynbusMessage(MessageHeader(message)) {}
    void decodeObjects(const bytes& message);

    ObjectCollection _objects;
};

class MultiObjectSVSet : public MultiObjectSVSetBase {
public:
    MultiObjectSVSet(const ZynbusAddress& source, const ZynbusAddress& destination, const ObjectCollection& objects);
    explicit MultiObjectSVSet(const bytes& message);
    void decodePayload(const bytes& message) override { decodeObjects(message); }
};

class MultiObjectSVSetInformation : public MultiObjectSVSetBase {
public:
    MultiObjectSVSetInformation(const ZynbusAddress& source, const ZynbusAddress& destination,
                                const ObjectCollection& objects);
    explicit MultiObjectSVSetInformation(const bytes& message);
    void decodePayload(const bytes& message) override { decodeObjects(message); }
};

// Gathers changed values for one peer, object by object, for the multi-object set message.
class PackMultiObjectSVSet {
public:
    static constexpr unsigned int OBJECT_UNDEFINED = 0xFFFFFF;
    static constexpr unsigned short MAX_SVS_IN_PAYLOAD = 100;

    PackMultiObjectSVSet() = default;
    PackMultiObjectSVSet(const PackMultiObjectSVSet&) = delete;
    PackMultiObjectSVSet& operator=(const PackMultiObjectSVSet&) = delete;

    // Each returns true once MAX_SVS_IN_PAYLOAD or more entries have been packed. The object
    // number carries the virtual device in bits 24 to 31 and the object in bits 0 to 23.
    bool addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type, int value);
    bool addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type, double value);
    bool addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type, long long value);
    bool addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type, const STRING& value);
    bool addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type, const BLOCK& value);

    // Closes the current object's run.
    void finalisePayload();
    // Closes the current run and hands out every finished object; the packer is then empty.
    ObjectCollection finaliseAndClearPayload();
    void clearPayload();

    unsigned short getEntryCount() const { return _entryCount; }
    unsigned char getVirtualDeviceId() const { return _vdId; }
    unsigned int getCurrentObject() const { return _currentObject; }
    const ObjectCollection& getFinishedObjects() const { return _finished; }
    const ValueList& getCurrentList() const { return _current; }

private:
    void startEntry(unsigned int objectNumber);
    // Appends unless the entry repeats the last one of the current run.
    template <class T>
    bool addSvInfoIfNecessary(const unsigned short& svId, unsigned char type, const T& value);
    template <class T>
    void append(const unsigned short& svId, unsigned char type, const T& value);
    void appended(unsigned int objectNumber);
    bool full() const { return _entryCount >= MAX_SVS_IN_PAYLOAD; }

    unsigned int _currentObject = OBJECT_UNDEFINED;
    ValueList _current;
    ObjectCollection _finished;
    unsigned short _entryCount = 0;
    unsigned char _vdId = 0;
};

} // namespace zynbuslibrary
