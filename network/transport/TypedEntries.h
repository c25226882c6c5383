// Typed value entries by data type: the state-variable values and attribute values that
// the peer node sends. A data type that the value's form does not carry appends nothing.
#pragma once

#include "network/messages/ValueGroups.h"

namespace zynbuslibrary {

template <template <class> class Entry>
bool addTypedEntry(ValueList& list, unsigned short id, unsigned char type, int value)
{
    switch (type) {
    case DT_BYTE: list.add(Entry<char>(id, type, static_cast<char>(value))); return true;
    case DT_UBYTE: list.add(Entry<unsigned char>(id, type, static_cast<unsigned char>(value))); return true;
    case DT_WORD: list.add(Entry<short>(id, type, static_cast<short>(value))); return true;
    case DT_UWORD: list.add(Entry<unsigned short>(id, type, static_cast<unsigned short>(value))); return true;
    case DT_LONG: list.add(Entry<int>(id, type, value)); return true;
    case DT_ULONG: list.add(Entry<unsigned int>(id, type, static_cast<unsigned int>(value))); return true;
    default: return false;
    }
}

template <template <class> class Entry>
bool addTypedEntry(ValueList& list, unsigned short id, unsigned char type, double value)
{
    if (type == DT_FLOAT32)
        list.add(Entry<float>(id, type, static_cast<float>(value)));
    else if (type == DT_FLOAT64)
        list.add(Entry<double>(id, type, value));
    else
        return false;
    return true;
}

template <template <class> class Entry>
bool addTypedEntry(ValueList& list, unsigned short id, unsigned char type, long long value)
{
    if (type == DT_LONG64)
        list.add(Entry<long long>(id, type, value));
    else if (type == DT_ULONG64)
        list.add(Entry<unsigned long long>(id, type, static_cast<unsigned long long>(value)));
    else
        return false;
    return true;
}

template <template <class> class Entry>
bool addTypedEntry(ValueList& list, unsigned short id, unsigned char type, const STRING& value)
{
    if (type != DT_STRING)
        return false;
    list.add(Entry<STRING>(id, type, value));
    return true;
}

template <template <class> class Entry>
bool addTypedEntry(ValueList& list, unsigned short id, unsigned char type, const std::vector<unsigned char>& value)
{
    if (type == DT_BLOCK)
        list.add(Entry<BLOCK>(id, type, BLOCK(value)));
    else if (type == DT_BIGBLOCK)
        list.add(Entry<BIGBLOCK>(id, type, BIGBLOCK(value)));
    else
        return false;
    return true;
}

} // namespace zynbuslibrary
