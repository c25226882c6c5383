#include "framework/core/ZynValue.h"

#include "framework/core/ZynMemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Vorn {

static_assert(sizeof(ZynValueEntry<double>) <= sizeof(ZynValueEntry<unsigned long long>), "local entry too small");
static_assert(sizeof(ZynValueEntry<long long>) <= sizeof(ZynValueEntry<unsigned long long>), "local entry too small");

namespace {
[[noreturn]] ZynValueEntryBase* noEntryType() { throw ZynValueTypeException(); }

bool isLocalDataType(unsigned int type) { return type <= FLOAT64 || type == LONG64 || type == ULONG64; }
}

ZynValueEntryBase* createZynValueEntry(unsigned int type)
{
    return visitZynDataType(
        type, [](auto* tag) -> ZynValueEntryBase* { return new ZynValueEntry<std::remove_pointer_t<decltype(tag)>>(); },
        []() -> ZynValueEntryBase* { return nullptr; });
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
    visitZynDataType(
        type,
        [this](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            install(T());
            return entry;
        },
        noEntryType);
}

ZynValue::ZynValue(const ZynValue& other)
{
    std::unique_ptr<ZynString> debug(other.debugInfo ? new ZynString(*other.debugInfo) : nullptr);
    installCopy(*other.entry, other.dataType);
    debugInfo = debug.release();
}

ZynValue::ZynValue(ZynValue&& other) noexcept
{
    if (other.heapEntry) {
        entry = other.entry;
        heapEntry = true;
        dataType = other.dataType;
        other.heapEntry = false;
        other.install<unsigned long long>(0);
    } else {
        installCopy(*other.entry, other.dataType);
    }
    debugInfo = other.debugInfo;
    other.debugInfo = nullptr;
}

ZynValue::~ZynValue()
{
    if (entry) {
        if (isLocal())
            entry->~ZynValueEntryBase();
        else if (heapEntry)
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
    else if (heapEntry)
        delete entry;
    entry = nullptr;
    heapEntry = false;
}

void ZynValue::installCopy(const ZynValueEntryBase& source, unsigned char type)
{
    visitZynDataType(
        type,
        [this, &source](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            install<T>(static_cast<const ZynValueEntry<T>&>(source).value);
            return entry;
        },
        noEntryType);
}

ZynValue& ZynValue::operator=(const ZynValue& other)
{
    if (this == &other)
        return *this;
    if (dataType == other.dataType) {
        entry->copy(*other.entry);
    } else if (isLocalDataType(other.dataType)) {
        destroyContents();
        installCopy(*other.entry, other.dataType);
    } else {
        // Build the copy of an allocated type first, so that a failing allocation leaves
        // this value as it was.
        std::unique_ptr<ZynValueEntryBase> clone(other.entry->clone());
        destroyContents();
        entry = clone.release();
        heapEntry = true;
        dataType = other.dataType;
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

ZynValue& ZynValue::operator=(ZynValue&& other)
{
    if (this == &other)
        return *this;
    if (!other.heapEntry)
        return *this = static_cast<const ZynValue&>(other);
    destroyContents();
    entry = other.entry;
    heapEntry = true;
    dataType = other.dataType;
    other.heapEntry = false;
    other.install<unsigned long long>(0);
    delete debugInfo;
    debugInfo = other.debugInfo;
    other.debugInfo = nullptr;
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
    try {
        const unsigned char type = stream.readZynUByte();
        // Every typed read changes its target only once the whole payload was read, so a
        // payload of the held type is read in place.
        if (type == dataType && entry)
            entry->deserialize(stream);
        else
            readReplacing(stream, type);
    } catch (const VornException&) {
        throw ZynStreamReadException();
    }
}

void ZynValue::readReplacing(ZynStream& stream, unsigned char type)
{
    visitZynDataType(
        type,
        [this, &stream](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            if constexpr (IsLocalZynValueType<T>::value) {
                T value {};
                stream >> value;
                destroyContents();
                install<T>(value);
            } else {
                std::unique_ptr<ZynValueEntry<T>> fresh(new ZynValueEntry<T>());
                fresh->deserialize(stream);
                destroyContents();
                entry = fresh.release();
                heapEntry = true;
                dataType = static_cast<unsigned char>(zynDataTypeOf<T>());
            }
            return entry;
        },
        []() -> ZynValueEntryBase* { throw VornException("Unknown Zynbus type"); });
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

// ---- collections ---------------------------------------------------------------------

// Collections of values in a memory stream are written into the stream's buffer and read
// from it directly, without a call per field. Whatever this path does not take on (a
// string mode other than the plain bytes, a block too long for its length field, a value
// that is cut short or of an unknown type) goes through the values' own stream operations,
// which give the same bytes, the same exceptions and the same stream positions.
struct ZynValueCodec {
    static ZynMemoryStream* directStream(ZynStream& stream)
    {
        auto* memory = dynamic_cast<ZynMemoryStream*>(&stream);
        if (!memory)
            return nullptr;
        const unsigned int mode = stream.getProperty(PROPERTY_STRING_MODE_ID);
        return mode == 0 || mode == 2 ? memory : nullptr;
    }

    template <typename T>
    static const T& held(const ZynValue& value)
    {
        return static_cast<const ZynValueEntry<T>*>(value.entry)->value;
    }

    // The encoded size of a value with its type byte; 0 when the value is left to its own
    // serialize (a block longer than its length field allows).
    static std::size_t wireSize(const ZynValue& value)
    {
        switch (value.dataType) {
        case BYTE:
        case UBYTE: return 2;
        case WORD:
        case UWORD: return 3;
        case LONG:
        case ULONG:
        case FLOAT32:
        case ERROR: return 5;
        case FLOAT64:
        case LONG64:
        case ULONG64:
        case UNITS:
        case PERCENT: return 9;
        case STRING: return 5 + held<ZynString>(value).size();
        case BLOCK: {
            const std::size_t n = held<ZynBlock>(value).size();
            return n > 0xFFFF ? 0 : 3 + n;
        }
        case BIGBLOCK: {
            const std::size_t n = held<ZynBigBlock>(value).size();
            return n > 0xFFFFFFFFu ? 0 : 5 + n;
        }
        default: return 0;
        }
    }

    static unsigned char* put16(unsigned char* p, uint16_t v)
    {
        p[0] = static_cast<unsigned char>(v >> 8);
        p[1] = static_cast<unsigned char>(v);
        return p + 2;
    }
    static unsigned char* put32(unsigned char* p, uint32_t v)
    {
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
        return p + 4;
    }
    static unsigned char* put64(unsigned char* p, uint64_t v)
    {
        v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
        return p + 8;
    }
    static unsigned char* putDouble(unsigned char* p, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return put64(p, bits);
    }
    // Copies n bytes, from `Word` to twice that, as two words that may overlap.
    template <typename Word>
    static void copyTwoWords(unsigned char* d, const unsigned char* s, std::size_t n)
    {
        Word head, tail;
        std::memcpy(&head, s, sizeof(Word));
        std::memcpy(&tail, s + n - sizeof(Word), sizeof(Word));
        std::memcpy(d, &head, sizeof(Word));
        std::memcpy(d + n - sizeof(Word), &tail, sizeof(Word));
    }
    // Copies n bytes; the short runs of names and small blocks without a call.
    static void copyBytes(void* to, const void* from, std::size_t n)
    {
        auto* d = static_cast<unsigned char*>(to);
        const auto* s = static_cast<const unsigned char*>(from);
        if (n >= 8 && n <= 16)
            copyTwoWords<uint64_t>(d, s, n);
        else if (n >= 4 && n < 8)
            copyTwoWords<uint32_t>(d, s, n);
        else if (n)
            std::memcpy(d, s, n);
    }
    static unsigned char* putBytes(unsigned char* p, const void* bytes, std::size_t n)
    {
        copyBytes(p, bytes, n);
        return p + n;
    }

    static unsigned char* put(unsigned char* p, const ZynValue& value)
    {
        *p++ = value.dataType;
        switch (value.dataType) {
        case BYTE: *p = static_cast<unsigned char>(held<signed char>(value)); return p + 1;
        case UBYTE: *p = held<unsigned char>(value); return p + 1;
        case WORD: return put16(p, static_cast<uint16_t>(held<short>(value)));
        case UWORD: return put16(p, held<unsigned short>(value));
        case LONG: return put32(p, static_cast<uint32_t>(held<int>(value)));
        case ULONG: return put32(p, held<unsigned int>(value));
        case ERROR: return put32(p, held<ZynError>(value).code);
        case FLOAT32: {
            uint32_t bits;
            std::memcpy(&bits, &held<float>(value), 4);
            return put32(p, bits);
        }
        case FLOAT64: return putDouble(p, held<double>(value));
        case UNITS: return putDouble(p, held<ZynUnits>(value).value);
        case PERCENT: return putDouble(p, held<ZynPercent>(value).value);
        case LONG64: return put64(p, static_cast<uint64_t>(held<long long>(value)));
        case ULONG64: return put64(p, held<unsigned long long>(value));
        case STRING: {
            const ZynString& text = held<ZynString>(value);
            return putBytes(put32(p, static_cast<uint32_t>(text.size())), text.data(), text.size());
        }
        case BLOCK: {
            const ZynBlock& block = held<ZynBlock>(value);
            return putBytes(put16(p, static_cast<uint16_t>(block.size())), block.data(), block.size());
        }
        default: {
            const ZynBigBlock& block = held<ZynBigBlock>(value);
            return putBytes(put32(p, static_cast<uint32_t>(block.size())), block.data(), block.size());
        }
        }
    }

    // Writes the count and every value into the buffer in one piece; false (nothing
    // written) when some value must take the generic way.
    template <typename Container>
    static bool write(ZynMemoryStream& stream, const Container& values)
    {
        std::size_t total = 4;
        for (const ZynValue& value : values) {
            const std::size_t size = wireSize(value);
            if (size == 0)
                return false;
            total += size;
        }
        if (total > 0xFFFFFFFFu - stream.getSize())
            return false;
        unsigned char* p = put32(stream.extend(static_cast<unsigned int>(total)), static_cast<uint32_t>(values.size()));
        for (const ZynValue& value : values)
            p = put(p, value);
        return true;
    }

    template <typename Container>
    static void writeCollection(ZynStream& stream, const Container& values)
    {
        if (ZynMemoryStream* memory = directStream(stream))
            if (write(*memory, values))
                return;
        stream.writeZynULong(static_cast<unsigned int>(values.size()));
        for (const auto& v : values)
            v.serialize(stream);
    }

    static uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
    static uint32_t get32(const unsigned char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return __builtin_bswap32(v);
    }
    static uint64_t get64(const unsigned char* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }
    static double getDouble(const unsigned char* p)
    {
        const uint64_t bits = get64(p);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }

    template <typename T>
    static void store(ZynValue& value, const T& v)
    {
        value.set<T>(v);
    }
    // Text and blocks are copied in place when the value holds their type already, so
    // that a value read again reuses its memory.
    template <typename T, typename Byte, ZynDataType type>
    static void storeBytes(ZynValue& value, const unsigned char* bytes, std::size_t n)
    {
        const Byte* first = reinterpret_cast<const Byte*>(bytes);
        if (value.dataType == type) {
            T& held = static_cast<ZynValueEntry<T>*>(value.entry)->value;
            if (held.size() != n)
                held.resize(n);
            copyBytes(&held[0], first, n);
        } else {
            value.set<T>(T(std::basic_string<Byte>(first, n)));
        }
    }

    // Reads one value from the `available` bytes at p into `value`: the number of bytes
    // read, or 0 (nothing read) when the value must take the generic way.
    static inline __attribute__((always_inline)) unsigned int read(const unsigned char* p, unsigned int available,
                                                                   ZynValue& value)
    {
        if (available < 2)
            return 0;
        const unsigned char* payload = p + 1;
        switch (p[0]) {
        case BYTE: store(value, static_cast<signed char>(*payload)); return 2;
        case UBYTE: store(value, static_cast<unsigned char>(*payload)); return 2;
        case WORD:
            if (available < 3)
                return 0;
            store(value, static_cast<short>(get16(payload)));
            return 3;
        case UWORD:
            if (available < 3)
                return 0;
            store(value, static_cast<unsigned short>(get16(payload)));
            return 3;
        case LONG:
            if (available < 5)
                return 0;
            store(value, static_cast<int>(get32(payload)));
            return 5;
        case ULONG:
            if (available < 5)
                return 0;
            store(value, static_cast<unsigned int>(get32(payload)));
            return 5;
        case ERROR:
            if (available < 5)
                return 0;
            store(value, ZynError(get32(payload)));
            return 5;
        case FLOAT32: {
            if (available < 5)
                return 0;
            const uint32_t bits = get32(payload);
            float f;
            std::memcpy(&f, &bits, 4);
            store(value, f);
            return 5;
        }
        case FLOAT64:
            if (available < 9)
                return 0;
            store(value, getDouble(payload));
            return 9;
        case LONG64:
            if (available < 9)
                return 0;
            store(value, static_cast<long long>(get64(payload)));
            return 9;
        case ULONG64:
            if (available < 9)
                return 0;
            store(value, static_cast<unsigned long long>(get64(payload)));
            return 9;
        case UNITS:
            if (available < 9)
                return 0;
            store(value, ZynUnits(getDouble(payload)));
            return 9;
        case PERCENT:
            if (available < 9)
                return 0;
            store(value, ZynPercent(getDouble(payload)));
            return 9;
        case STRING:
        case BIGBLOCK: {
            if (available < 5)
                return 0;
            const uint32_t n = get32(payload);
            if (n > available - 5)
                return 0;
            if (p[0] == STRING)
                storeBytes<ZynString, char, STRING>(value, payload + 4, n);
            else
                storeBytes<ZynBigBlock, unsigned char, BIGBLOCK>(value, payload + 4, n);
            return 5 + n;
        }
        case BLOCK: {
            if (available < 3)
                return 0;
            const uint16_t n = get16(payload);
            if (n > available - 3)
                return 0;
            storeBytes<ZynBlock, unsigned char, BLOCK>(value, payload + 2, n);
            return 3u + n;
        }
        default: return 0;
        }
    }

    // Reads the count and that many values into the collection, reusing the values it
    // already holds. The values completed before a failure stay; the failure propagates.
    // A memory stream is read in place, its read position moved on in one step, before
    // anything that can fail and at the end.
    template <typename Container>
    static void readCollection(ZynStream& stream, Container& values)
    {
        unsigned int count;
        try {
            count = stream.readZynULong();
        } catch (...) {
            values.clear();
            throw;
        }
        ZynMemoryStream* memory = directStream(stream);
        if constexpr (std::is_same<Container, std::vector<ZynValue>>::value) {
            // Every value takes at least two bytes: a count beyond what the stream holds sets
            // no memory aside. Other streams grow the vector as the values arrive.
            if (memory)
                values.reserve(std::min<std::size_t>(count, (memory->getSize() - memory->getReadPosition()) / 2));
        }
        auto it = values.begin();
        unsigned int done = 0;
        // Bytes read in place and not yet consumed from the memory stream.
        unsigned int pending = 0;
        const auto settle = [&] {
            if (pending) {
                memory->consume(pending);
                pending = 0;
            }
        };
        try {
            for (; done < count; ++done) {
                if (it == values.end()) {
                    settle();
                    it = values.emplace(it);
                }
                ZynValue& value = *it;
                if (value.debugInfo) {
                    delete value.debugInfo;
                    value.debugInfo = nullptr;
                }
                unsigned int used = 0;
                if (memory) {
                    const unsigned int position = memory->getReadPosition() + pending;
                    used = read(memory->getData().data() + position, memory->getSize() - position, value);
                }
                if (used) {
                    pending += used;
                } else {
                    settle();
                    value.deserialize(stream);
                }
                ++it;
            }
            settle();
        } catch (...) {
            if (memory)
                settle();
            values.erase(it, values.end());
            throw;
        }
        values.erase(it, values.end());
    }
};

ZynStream& operator<<(ZynStream& stream, const std::vector<ZynValue>& values)
{
    ZynValueCodec::writeCollection(stream, values);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, std::vector<ZynValue>& values)
{
    ZynValueCodec::readCollection(stream, values);
    return stream;
}

ZynStream& operator<<(ZynStream& stream, const std::list<ZynValue>& values)
{
    ZynValueCodec::writeCollection(stream, values);
    return stream;
}

ZynStream& operator>>(ZynStream& stream, std::list<ZynValue>& values)
{
    ZynValueCodec::readCollection(stream, values);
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
