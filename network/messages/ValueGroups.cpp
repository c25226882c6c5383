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

// A number of T in its big-endian wire form at p.
template <class T>
T numberAt(const unsigned char* p)
{
    T value;
    if constexpr (sizeof(T) == 1) {
        value = static_cast<T>(*p);
    } else if constexpr (sizeof(T) == 2) {
        std::uint16_t bits;
        std::memcpy(&bits, p, 2);
        bits = __builtin_bswap16(bits);
        std::memcpy(&value, &bits, 2);
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t bits;
        std::memcpy(&bits, p, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(&value, &bits, 4);
    } else {
        std::uint64_t bits;
        std::memcpy(&bits, p, 8);
        bits = __builtin_bswap64(bits);
        std::memcpy(&value, &bits, 8);
    }
    return value;
}

template <template <class> class Entry, class T>
unsigned int addNumber(const unsigned char* p, unsigned short id, unsigned char type, ValueList::Run& run,
                       ValueList& list)
{
    const T value = numberAt<T>(p);
    if (!run.template emplace<Entry<T>>(id, type, value)) {
        run.close();
        list.template emplace<Entry<T>>(id, type, value);
        run.open();
    }
    return 3 + sizeof(T);
}

// Reads `count` typed entries. While the widest numeric entry fits in what is left, its
// fields are read without a check each; texts, blocks and the entries near the end take
// the checked way of createTyped, with the same bytes, entries and failures.
template <template <class> class Entry>
void createTypedRun(const bytes& buffer, unsigned int& position, ValueList& list, unsigned int count)
{
    constexpr std::size_t widest = 3 + 8;
    const unsigned char* const data = buffer.data();
    const std::size_t size = buffer.size();
    unsigned int pos = position;
    ValueList::Run run(list);
    // Any other entry takes the checked way, with the run closed.
    const auto checked = [&] {
        run.close();
        createTyped<Entry>(buffer, pos, list);
        run.open();
    };
    try {
        for (unsigned int i = 0; i < count; ++i) {
            if (pos > size || size - pos < widest) {
                checked();
                continue;
            }
            const unsigned char* p = data + pos;
            const unsigned short id = static_cast<unsigned short>((p[0] << 8) | p[1]);
            const unsigned char type = p[2];
            const unsigned char* value = p + 3;
            switch (type) {
            case DT_BYTE: pos += addNumber<Entry, char>(value, id, type, run, list); break;
            case DT_UBYTE: pos += addNumber<Entry, unsigned char>(value, id, type, run, list); break;
            case DT_WORD: pos += addNumber<Entry, short>(value, id, type, run, list); break;
            case DT_UWORD: pos += addNumber<Entry, unsigned short>(value, id, type, run, list); break;
            case DT_LONG: pos += addNumber<Entry, int>(value, id, type, run, list); break;
            case DT_ULONG: pos += addNumber<Entry, unsigned int>(value, id, type, run, list); break;
            case DT_FLOAT32: pos += addNumber<Entry, float>(value, id, type, run, list); break;
            case DT_FLOAT64: pos += addNumber<Entry, double>(value, id, type, run, list); break;
            case DT_LONG64: pos += addNumber<Entry, long long>(value, id, type, run, list); break;
            case DT_ULONG64: pos += addNumber<Entry, unsigned long long>(value, id, type, run, list); break;
            default: checked(); break;
            }
        }
    } catch (...) {
        position = pos;
        throw;
    }
    position = pos;
}

} // namespace

void SVInfoFactory::createAndAdd(const bytes& buffer, unsigned int& position, ValueList& list)
{
    createTyped<SVInfo>(buffer, position, list);
}

void SVInfoFactory::createAndAddAll(const bytes& buffer, unsigned int& position, ValueList& list, unsigned int count)
{
    createTypedRun<SVInfo>(buffer, position, list, count);
}

void AttributeInfoFactory::createAndAdd(const bytes& buffer, unsigned int& position, ValueList& list)
{
    createTyped<AttributeInfo>(buffer, position, list);
}

} // namespace zynbuslibrary
