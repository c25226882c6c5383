#include "framework/core/ZynValue.h"

#include <memory>

namespace Vorn {

static_assert(sizeof(ZynValueEntry<double>) <= sizeof(ZynValueEntry<unsigned long long>), "local entry too small");
static_assert(sizeof(ZynValueEntry<long long>) <= sizeof(ZynValueEntry<unsigned long long>), "local entry too small");

namespace {
bool isLocalDataType(ZynDataType type)
{
    return type <= FLOAT64 || type == LONG64 || type == ULONG64;
}
}

ZynValueEntryBase* createZynValueEntry(unsigned int type)
{
    switch (type) {
    case BYTE: return new ZynValueEntry<signed char>();
    case UBYTE: return new ZynValueEntry<unsigned char>();
    case WORD: return new ZynValueEntry<short>();
    case UWORD: return new ZynValueEntry<unsigned short>();
    case LONG: return new ZynValueEntry<int>();
    case ULONG: return new ZynValueEntry<unsigned int>();
    case FLOAT32: return new ZynValueEntry<float>();
    case FLOAT64: return new ZynValueEntry<double>();
    case BLOCK: return new ZynValueEntry<ZynBlock>();
    case STRING: return new ZynValueEntry<ZynString>();
    case LONG64: return new ZynValueEntry<long long>();
    case ULONG64: return new ZynValueEntry<unsigned long long>();
    case BIGBLOCK: return new ZynValueEntry<ZynBigBlock>();
    case UNITS: return new ZynValueEntry<ZynUnits>();
    case PERCENT: return new ZynValueEntry<ZynPercent>();
    case ERROR: return new ZynValueEntry<ZynError>();
    default: return nullptr;
    }
}

ZynValue::ZynValue() { install<unsigned long long>(0); }
ZynValue::ZynValue(signed char v) { install(v); }
ZynValue::ZynValue(unsigned char v) { install(v); }
ZynValue::ZynValue(short v) { install(v); }
ZynValue::ZynValue(unsigned short v) { install(v); }
ZynValue::ZynValue(int v) { install(v); }
ZynValue::ZynValue(unsigned int v) { install(v); }
ZynValue::ZynValue(float v) { install(v); }
ZynValue::ZynValue(double v) { install(v); }
ZynValue::ZynValue(long long v) { install(v); }
ZynValue::ZynValue(unsigned long long v) { install(v); }
ZynValue::ZynValue(const ZynUnits& v) { install(v); }
ZynValue::ZynValue(const ZynPercent& v) { install(v); }
ZynValue::ZynValue(const ZynError& v) { install(v); }
ZynValue::ZynValue(const ZynString& v) { install(v); }
ZynValue::ZynValue(const ZynBlock& v) { install(v); }
ZynValue::ZynValue(const ZynBigBlock& v) { install(v); }

ZynValue::ZynValue(ZynDataType type)
{
    switch (static_cast<unsigned int>(type)) {
    case BYTE: install<signed char>(0); break;
    case UBYTE: install<unsigned char>(0); break;
    case WORD: install<short>(0); break;
    case UWORD: install<unsigned short>(0); break;
    case LONG: install<int>(0); break;
    case ULONG: install<unsigned int>(0); break;
    case FLOAT32: install<float>(0.0f); break;
    case FLOAT64: install<double>(0.0); break;
    case LONG64: install<long long>(0); break;
    case ULONG64: install<unsigned long long>(0); break;
    case BLOCK: install(ZynBlock()); break;
    case STRING: install(ZynString()); break;
    case BIGBLOCK: install(ZynBigBlock()); break;
    case UNITS: install(ZynUnits()); break;
    case PERCENT: install(ZynPercent()); break;
    case ERROR: install(ZynError()); break;
    default: throw ZynValueTypeException();
    }
}

ZynValue::ZynValue(const ZynValue& other)
    : ZynValue()
{
    *this = other;
}

ZynValue::~ZynValue()
{
    if (entry) {
        if (isLocal())
            entry->~ZynValueEntryBase();
        else
            delete entry;
    }
    delete debugInfo;
}

void ZynValue::destroyContents()
{
    if (!entry)
        return;
    if (isLocal())
        entry->~ZynValueEntryBase();
    else
        delete entry;
    entry = nullptr;
}

void ZynValue::installLocalCopy(const ZynValueEntryBase& source)
{
    switch (source.getZynDataType()) {
    case BYTE: install<signed char>(0); break;
    case UBYTE: install<unsigned char>(0); break;
    case WORD: install<short>(0); break;
    case UWORD: install<unsigned short>(0); break;
    case LONG: install<int>(0); break;
    case ULONG: install<unsigned int>(0); break;
    case FLOAT32: install<float>(0.0f); break;
    case FLOAT64: install<double>(0.0); break;
    case LONG64: install<long long>(0); break;
    case ULONG64: install<unsigned long long>(0); break;
    default: entry = source.clone(); return;
    }
    entry->copy(source);
}

ZynValue& ZynValue::operator=(const ZynValue& other)
{
    if (this == &other)
        return *this;
    if (entry->getZynDataType() == other.entry->getZynDataType()) {
        entry->copy(*other.entry);
    } else {
        // Build the copy of an allocated type first, so that a failing allocation leaves
        // this value as it was.
        std::unique_ptr<ZynValueEntryBase> clone;
        if (!isLocalDataType(other.entry->getZynDataType()))
            clone.reset(other.entry->clone());
        destroyContents();
        if (clone)
            entry = clone.release();
        else
            installLocalCopy(*other.entry);
    }
    if (!other.debugInfo) {
        delete debugInfo;
        debugInfo = nullptr;
    } else if (debugInfo) {
        *debugInfo = *other.debugInfo;
    } else {
        debugInfo = new ZynString(*other.debugInfo);
    }
    return *this;
}

ZynString ZynValue::getDebugInfo() const { return debugInfo ? *debugInfo : ZynString(); }

void ZynValue::setDebugInfo(const ZynString& text)
{
    if (debugInfo)
        *debugInfo = text;
    else
        debugInfo = new ZynString(text);
}

void ZynValue::serialize(ZynStream& stream) const
{
    stream.writeZynUByte(static_cast<unsigned char>(getZynDataType()));
    entry->serialize(stream);
}

void ZynValue::deserialize(ZynStream& stream)
{
    std::unique_ptr<ZynValueEntryBase> fresh;
    try {
        unsigned char type = stream.readZynUByte();
        fresh.reset(createZynValueEntry(type));
        if (!fresh)
            throw VornException("Unknown Zynbus type");
        fresh->deserialize(stream);
    } catch (const VornException&) {
        throw ZynStreamReadException();
    }
    destroyContents();
    entry = fresh.release();
}

ZynStream& operator<<(ZynStream& stream, const ZynValue& value)
{
    value.serialize(stream);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, ZynValue& value)
{
    value.deserialize(stream);
    return stream;
}

ZynStream& operator<<(ZynStream& stream, const std::vector<ZynValue>& values)
{
    stream.writeZynULong(static_cast<unsigned int>(values.size()));
    for (const auto& v : values)
        v.serialize(stream);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, std::vector<ZynValue>& values)
{
    deserializeVector(stream, values);
    return stream;
}

ZynStream& operator<<(ZynStream& stream, const std::list<ZynValue>& values)
{
    stream.writeZynULong(static_cast<unsigned int>(values.size()));
    for (const auto& v : values)
        v.serialize(stream);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, std::list<ZynValue>& values)
{
    deserializeList(stream, values);
    return stream;
}

bool ZynValueKey::operator<(const ZynValueKey& other) const
{
    if (byName != other.byName)
        return byName;
    if (byName)
        return name < other.name;
    return id < other.id;
}

bool ZynValueKey::operator==(const ZynValueKey& other) const
{
    if (byName != other.byName)
        return false;
    return byName ? name == other.name : id == other.id;
}

ZynStream& operator<<(ZynStream& stream, const ZynValueKey& key)
{
    stream.writeZynULong(key.id);
    stream.writeZynString(key.name);
    stream.writeZynUByte(key.byName ? 1 : 0);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, ZynValueKey& key)
{
    key.id = stream.readZynULong();
    stream.readZynString(key.name);
    key.byName = stream.readZynUByte() != 0;
    return stream;
}

}
