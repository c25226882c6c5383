#include "network/messages/ValueGroups.h"

namespace zynbuslibrary {

namespace {

template <template <class> class Entry, class T>
void readAndAdd(const bytes& buffer, unsigned int& position, unsigned short id, unsigned char type, ValueList& list)
{
    T value{};
    getValue(buffer, position, value);
    list.template emplace<Entry<T>>(id, type, value);
}

template <template <class> class Entry>
void createTyped(const bytes& buffer, unsigned int& position, ValueList& list)
{
    // Work on a copy of the position so that a short entry leaves it where it was.
    unsigned int pos = position;
    unsigned short id = ValueDecoder::readU16(buffer, pos);
    unsigned char type = ValueDecoder::readU8(buffer, pos);
    switch (type) {
    case DT_BYTE: readAndAdd<Entry, char>(buffer, pos, id, type, list); break;
    case DT_UBYTE: readAndAdd<Entry, unsigned char>(buffer, pos, id, type, list); break;
    case DT_WORD: readAndAdd<Entry, short>(buffer, pos, id, type, list); break;
    case DT_UWORD: readAndAdd<Entry, unsigned short>(buffer, pos, id, type, list); break;
    case DT_LONG: readAndAdd<Entry, int>(buffer, pos, id, type, list); break;
    case DT_ULONG: readAndAdd<Entry, unsigned int>(buffer, pos, id, type, list); break;
    case DT_FLOAT32: readAndAdd<Entry, float>(buffer, pos, id, type, list); break;
    case DT_FLOAT64: readAndAdd<Entry, double>(buffer, pos, id, type, list); break;
    case DT_BLOCK: readAndAdd<Entry, BLOCK>(buffer, pos, id, type, list); break;
    case DT_STRING: readAndAdd<Entry, STRING>(buffer, pos, id, type, list); break;
    case DT_LONG64: readAndAdd<Entry, long long>(buffer, pos, id, type, list); break;
    case DT_ULONG64: readAndAdd<Entry, unsigned long long>(buffer, pos, id, type, list); break;
    case DT_BIGBLOCK: readAndAdd<Entry, BIGBLOCK>(buffer, pos, id, type, list); break;
    default: break; // unknown type: no entry, no value bytes
    }
    position = pos;
}

} // namespace

void SVInfoFactory::createAndAdd(const bytes& buffer, unsigned int& position, ValueList& list)
{
    createTyped<SVInfo>(buffer, position, list);
}

void AttributeInfoFactory::createAndAdd(const bytes& buffer, unsigned int& position, ValueList& list)
{
    createTyped<AttributeInfo>(buffer, position, list);
}

} // namespace zynbuslibrary
