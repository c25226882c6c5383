#include "network/messages/ValueMessages.h"

namespace zynbuslibrary {

void decodeEntryList(const bytes& message, unsigned int& position, ValueList& list, EntryKind kind)
{
    unsigned short count = ValueDecoder::readU16(message, position);
    // The smallest entry: an id (and a data-type byte for the typed kinds); entries with
    // text come from the heap.
    const bool typed = kind == EntryKind::TypedSV || kind == EntryKind::TypedAttr;
    const std::size_t entryBytes = typed                      ? TYPED_ENTRY_BYTES
                                   : kind == EntryKind::IdWord ? sizeof(SVIDValue)
                                   : kind == EntryKind::Ids    ? sizeof(BaseValueGroup)
                                                               : 0;
    list.reserveFor(count, message, position, typed ? 3 : 2, entryBytes);
    for (unsigned int i = 0; i < count; ++i) {
        switch (kind) {
        case EntryKind::TypedSV:
            SVInfoFactory::createAndAdd(message, position, list);
            break;
        case EntryKind::TypedAttr:
            AttributeInfoFactory::createAndAdd(message, position, list);
            break;
        case EntryKind::IdWord: {
            // A short entry leaves the position where it was.
            unsigned int pos = position;
            const unsigned short id = ValueDecoder::readU16(message, pos);
            const unsigned short word = ValueDecoder::readU16(message, pos);
            list.emplace<SVIDValue>(id, word);
            position = pos;
            break;
        }
        case EntryKind::IdText: {
            std::unique_ptr<SVIDValueString> entry(new SVIDValueString());
            entry->decode(message, position);
            list.append(entry.release());
            break;
        }
        case EntryKind::Ids:
            list.emplace<BaseValueGroup>(ValueDecoder::readU16(message, position));
            break;
        }
    }
}

void decodeEntryList(const bytes& message, unsigned int& position, SVIDValueStringList& list, EntryKind kind)
{
    unsigned short count = ValueDecoder::readU16(message, position);
    for (unsigned int i = 0; i < count; ++i) {
        std::unique_ptr<SVIDValueString> entry(new SVIDValueString());
        if (kind == EntryKind::Ids)
            entry->setID(ValueDecoder::readU16(message, position));
        else
            entry->decode(message, position);
        list.append(entry.release());
    }
}

MultiSVGetValueString::MultiSVGetValueString(const ZynbusAddress& source, const ZynbusAddress& destination,
                                             const List& values)
    : EntryListForm(source, destination, values)
{
    updateMessageLength(); // with this form's own payload length
}

MultiSVGetValueString::MultiSVGetValueString(const bytes& message) : EntryListForm(message) {}

void MultiSVGetValueString::encodePayload(bytes& out) const
{
    checkCount(_values.size(), MAX_U16_COUNT, "List");
    putU16(out, static_cast<unsigned short>(_values.size()));
    for (const SVIDValueString* e : _values.entries())
        putU16(out, e->getID());
}

unsigned int MultiSVGetValueString::calculatePayloadLength() const
{
    return 2 + 2 * static_cast<unsigned int>(_values.size());
}

void MultiObjectSVSetBase::decodeObjects(const bytes& message)
{
    unsigned int position = _header.getHeaderLength();
    unsigned short count = ValueDecoder::readU16(message, position);
    _objects.reserveFor(count, message, position, 6);
    // The items, their lists and entries are built in the collection's arena: in one block
    // when the entries are small numbers (five bytes or more on the wire each), and in
    // more blocks when that is short.
    const std::size_t left = position < message.size() ? message.size() - position : 0;
    const std::size_t items = std::min<std::size_t>(count, left / 6);
    _objects.arena().expect(std::min<std::size_t>(
        64 * 1024, items * (sizeof(ObjectCollection::Item) + 2 * EntryArena::ALIGNMENT)
                       + (left - 6 * items) / 5 * (TYPED_ENTRY_BYTES + sizeof(BaseValueGroup*))));
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int objectNumber = ValueDecoder::readU32(message, position);
        unsigned short entries = ValueDecoder::readU16(message, position);
        ValueList& list = _objects.addInArena(objectNumber)->getValueGroups();
        try {
            list.reserveIn(_objects.arena(), entries, message, position, 3, TYPED_ENTRY_BYTES);
            SVInfoFactory::createAndAddAll(message, position, list, entries);
        } catch (...) {
            // An object cut short is not kept.
            _objects.removeLast();
            throw;
        }
    }
}

MultiObjectSVSet::MultiObjectSVSet(const ZynbusAddress& source, const ZynbusAddress& destination,
                                   const ObjectCollection& objects)
    : MultiObjectSVSetBase(source, destination, objects)
{
    updateMessageLength();
}

MultiObjectSVSet::MultiObjectSVSet(const bytes& message) : MultiObjectSVSetBase(message)
{
    decodeObjects(message);
}

MultiObjectSVSetInformation::MultiObjectSVSetInformation(const ZynbusAddress& source,
                                                         const ZynbusAddress& destination,
                                                         const ObjectCollection& objects)
    : MultiObjectSVSetBase(source, destination, objects)
{
    setInformationFlag(true);
    updateMessageLength();
}

MultiObjectSVSetInformation::MultiObjectSVSetInformation(const bytes& message) : MultiObjectSVSetBase(message)
{
    decodeObjects(message);
}

// ---- PackMultiObjectSVSet

void PackMultiObjectSVSet::startEntry(unsigned int objectNumber)
{
    unsigned int object = objectNumber & 0xFFFFFF;
    if (!_current.empty() && _currentObject != object) {
        _finished.add(_currentObject, _current);
        _current.clearCollection();
    }
}

void PackMultiObjectSVSet::appended(unsigned int objectNumber)
{
    if (_entryCount != 0xFFFF)
        ++_entryCount;
    _currentObject = objectNumber & 0xFFFFFF;
    _vdId = static_cast<unsigned char>(objectNumber >> 24);
}

template <class T>
void PackMultiObjectSVSet::append(const unsigned short& svId, unsigned char type, const T& value)
{
    _current.append(new SVInfo<T>(svId, type, value));
}

template <class T>
bool PackMultiObjectSVSet::addSvInfoIfNecessary(const unsigned short& svId, unsigned char type, const T& value)
{
    if (!_current.empty()) {
        const BaseValueGroup* last = _current.back();
        const SVInfo<T>* same = dynamic_cast<const SVInfo<T>*>(last);
        if (last->getID() == svId && same && same->getValue() == value)
            return false;
    }
    append(svId, type, value);
    return true;
}

bool PackMultiObjectSVSet::addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type,
                                     int value)
{
    startEntry(objectNumber);
    bool added = false;
    switch (type) {
    case DT_BYTE: added = addSvInfoIfNecessary(svId, type, static_cast<char>(value)); break;
    case DT_UBYTE: added = addSvInfoIfNecessary(svId, type, static_cast<unsigned char>(value)); break;
    case DT_WORD: added = addSvInfoIfNecessary(svId, type, static_cast<short>(value)); break;
    case DT_UWORD: added = addSvInfoIfNecessary(svId, type, static_cast<unsigned short>(value)); break;
    case DT_LONG: added = addSvInfoIfNecessary(svId, type, value); break;
    case DT_ULONG: added = addSvInfoIfNecessary(svId, type, static_cast<unsigned int>(value)); break;
    default: break;
    }
    if (added)
        appended(objectNumber);
    return full();
}

bool PackMultiObjectSVSet::addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type,
                                     double value)
{
    startEntry(objectNumber);
    bool added = false;
    if (type == DT_FLOAT32)
        added = addSvInfoIfNecessary(svId, type, static_cast<float>(value));
    else if (type == DT_FLOAT64)
        added = addSvInfoIfNecessary(svId, type, value);
    if (added)
        appended(objectNumber);
    return full();
}

bool PackMultiObjectSVSet::addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type,
                                     long long value)
{
    startEntry(objectNumber);
    bool added = false;
    if (type == DT_LONG64)
        added = addSvInfoIfNecessary(svId, type, value);
    else if (type == DT_ULONG64)
        added = addSvInfoIfNecessary(svId, type, static_cast<unsigned long long>(value));
    if (added)
        appended(objectNumber);
    return full();
}

bool PackMultiObjectSVSet::addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type,
                                     const STRING& value)
{
    startEntry(objectNumber);
    if (type == DT_STRING) {
        append(svId, type, value);
        appended(objectNumber);
    }
    return full();
}

bool PackMultiObjectSVSet::addSVInfo(unsigned int objectNumber, const unsigned short& svId, unsigned char type,
                                     const BLOCK& value)
{
    startEntry(objectNumber);
    if (type == DT_BLOCK) {
        append(svId, type, BLOCK(value.getData()));
        appended(objectNumber);
    } else if (type == DT_BIGBLOCK) {
        append(svId, type, BIGBLOCK(value.getData()));
        appended(objectNumber);
    }
    return full();
}

void PackMultiObjectSVSet::finalisePayload()
{
    if (!_current.empty() && _currentObject != OBJECT_UNDEFINED) {
        _finished.add(_currentObject, _current);
        _current.clearCollection();
        _currentObject = OBJECT_UNDEFINED;
    }
}

ObjectCollection PackMultiObjectSVSet::finaliseAndClearPayload()
{
    finalisePayload();
    ObjectCollection result(std::move(_finished));
    _finished.clear();
    _entryCount = 0;
    return result;
}

void PackMultiObjectSVSet::clearPayload()
{
    _finished.clear();
    _entryCount = 0;
}

} // namespace zynbuslibrary
