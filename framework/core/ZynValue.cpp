#include "framework/core/ZynValue.h"

#include "framework/core/ZynMemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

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
        // The plain memory stream without the cost of a cast through the class tree, nor
        // of asking for its string mode: it keeps the base stream's, the plain bytes.
        if (typeid(stream) == typeid(ZynMemoryStream))
            return static_cast<ZynMemoryStream*>(&stream);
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

    // The most a number takes with its type byte.
    static constexpr std::size_t widestNumber = 9;

    // Writes the count and every value into the buffer in one pass; false (nothing
    // written) when some value must take the generic way. The buffer is grown once for
    // every value as the widest number; a text or block that does not fit the room left
    // for it grows it again. The bytes not used are given back at the end.
    template <typename Container>
    static bool write(ZynMemoryStream& stream, const Container& values)
    {
        const unsigned int start = stream.getSize();
        const std::size_t count = values.size();
        // What the stream can still take.
        const std::size_t reach = 0xFFFFFFFFu - start;
        std::size_t room = std::min<std::size_t>(reach, 4 + count * widestNumber);
        if (room < 4 + count * widestNumber)
            return false;
        unsigned char* first = stream.extend(static_cast<unsigned int>(room));
        unsigned char* end = first + room;
        unsigned char* p = put32(first, static_cast<uint32_t>(count));
        // The room kept for the values after the current one, at their widest: there are
        // always at least that many bytes and the current value's widest number left.
        std::size_t kept = count * widestNumber;
        const auto fail = [&] {
            stream.truncate(start);
            return false;
        };
        // Makes sure of `size` bytes at p for a text or block, besides the room kept.
        const auto fits = [&](std::size_t size) {
            const std::size_t left = static_cast<std::size_t>(end - p) - kept;
            if (left >= size)
                return true;
            if (size - left > reach - room)
                return false;
            const std::size_t used = static_cast<std::size_t>(p - first);
            const std::size_t grow = std::min(reach - room, size + kept);
            first = stream.extend(static_cast<unsigned int>(grow)) - room;
            room += grow;
            end = first + room;
            p = first + used;
            return true;
        };
        for (const ZynValue& value : values) {
            kept -= widestNumber;
            *p = value.dataType;
            switch (value.dataType) {
            case BYTE: p[1] = static_cast<unsigned char>(held<signed char>(value)); p += 2; break;
            case UBYTE: p[1] = held<unsigned char>(value); p += 2; break;
            case WORD: p = put16(p + 1, static_cast<uint16_t>(held<short>(value))); break;
            case UWORD: p = put16(p + 1, held<unsigned short>(value)); break;
            case LONG: p = put32(p + 1, static_cast<uint32_t>(held<int>(value))); break;
            case ULONG: p = put32(p + 1, held<unsigned int>(value)); break;
            case ERROR: p = put32(p + 1, held<ZynError>(value).code); break;
            case FLOAT32: {
                uint32_t bits;
                std::memcpy(&bits, &held<float>(value), 4);
                p = put32(p + 1, bits);
                break;
            }
            case FLOAT64: p = putDouble(p + 1, held<double>(value)); break;
            case UNITS: p = putDouble(p + 1, held<ZynUnits>(value).value); break;
            case PERCENT: p = putDouble(p + 1, held<ZynPercent>(value).value); break;
            case LONG64: p = put64(p + 1, static_cast<uint64_t>(held<long long>(value))); break;
            case ULONG64: p = put64(p + 1, held<unsigned long long>(value)); break;
            case STRING: {
                const ZynString& text = held<ZynString>(value);
                if (!fits(5 + text.size()))
                    return fail();
                p = putBytes(put32(p + 1, static_cast<uint32_t>(text.size())), text.data(), text.size());
                break;
            }
            case BLOCK: {
                const ZynBlock& block = held<ZynBlock>(value);
                if (block.size() > 0xFFFF || !fits(3 + block.size()))
                    return fail();
                p = putBytes(put16(p + 1, static_cast<uint16_t>(block.size())), block.data(), block.size());
                break;
            }
            case BIGBLOCK: {
                const ZynBigBlock& block = held<ZynBigBlock>(value);
                if (block.size() > 0xFFFFFFFFu || !fits(5 + block.size()))
                    return fail();
                p = putBytes(put32(p + 1, static_cast<uint32_t>(block.size())), block.data(), block.size());
                break;
            }
            default: return fail();
            }
        }
        stream.truncate(start + static_cast<unsigned int>(p - first));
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

    // Stores a number read into the value: in place when it holds that type already.
    template <typename T>
    static inline __attribute__((always_inline)) void store(ZynValue& value, const T& v)
    {
        if (__builtin_expect(value.dataType == zynDataTypeOf<T>(), 1))
            static_cast<ZynValueEntry<T>*>(value.entry)->value = v;
        else
            replace(value, v);
    }
    template <typename T>
    static __attribute__((noinline)) void replace(ZynValue& value, const T v)
    {
        value.set<T>(v);
    }
    // Text and blocks are copied in place when the value holds their type and length
    // already, so that a value read again reuses its memory.
    template <typename T, typename Byte, ZynDataType type>
    static inline __attribute__((always_inline)) void storeBytes(ZynValue& value, const unsigned char* bytes,
                                                                 std::size_t n)
    {
        if (__builtin_expect(value.dataType == type, 1)) {
            T& held = static_cast<ZynValueEntry<T>*>(value.entry)->value;
            if (__builtin_expect(held.size() == n, 1)) {
                copyBytes(&held[0], bytes, n);
                return;
            }
        }
        replaceBytes<T, Byte, type>(value, bytes, n);
    }
    template <typename T, typename Byte, ZynDataType type>
    static __attribute__((noinline)) void replaceBytes(ZynValue& value, const unsigned char* bytes, std::size_t n)
    {
        const Byte* first = reinterpret_cast<const Byte*>(bytes);
        if (value.dataType == type)
            static_cast<ZynValueEntry<T>*>(value.entry)->value.assign(first, n);
        else
            value.set<T>(T(std::basic_string<Byte>(first, n)));
    }

    // Reads one value from the bytes at p, which end at `end`, into `value`: the number of
    // bytes read, or 0 (nothing read) when the value must take the generic way. Without
    // `Checked` the caller has made sure of the widest number's bytes (widestNumber).
    template <bool Checked>
    static inline __attribute__((always_inline)) std::size_t readValue(const unsigned char* p, const unsigned char* end,
                                                                       ZynValue& value)
    {
        const std::size_t available = static_cast<std::size_t>(end - p);
        if (Checked && available < 2)
            return 0;
        const unsigned char* payload = p + 1;
        switch (p[0]) {
        case BYTE: store(value, static_cast<signed char>(*payload)); return 2;
        case UBYTE: store(value, static_cast<unsigned char>(*payload)); return 2;
        case WORD:
            if (Checked && available < 3)
                return 0;
            store(value, static_cast<short>(get16(payload)));
            return 3;
        case UWORD:
            if (Checked && available < 3)
                return 0;
            store(value, static_cast<unsigned short>(get16(payload)));
            return 3;
        case LONG:
            if (Checked && available < 5)
                return 0;
            store(value, static_cast<int>(get32(payload)));
            return 5;
        case ULONG:
            if (Checked && available < 5)
                return 0;
            store(value, static_cast<unsigned int>(get32(payload)));
            return 5;
        case ERROR:
            if (Checked && available < 5)
                return 0;
            store(value, ZynError(get32(payload)));
            return 5;
        case FLOAT32: {
            if (Checked && available < 5)
                return 0;
            const uint32_t bits = get32(payload);
            float f;
            std::memcpy(&f, &bits, 4);
            store(value, f);
            return 5;
        }
        case FLOAT64:
            if (Checked && available < 9)
                return 0;
            store(value, getDouble(payload));
            return 9;
        case LONG64:
            if (Checked && available < 9)
                return 0;
            store(value, static_cast<long long>(get64(payload)));
            return 9;
        case ULONG64:
            if (Checked && available < 9)
                return 0;
            store(value, static_cast<unsigned long long>(get64(payload)));
            return 9;
        case UNITS:
            if (Checked && available < 9)
                return 0;
            store(value, ZynUnits(getDouble(payload)));
            return 9;
        case PERCENT:
            if (Checked && available < 9)
                return 0;
            store(value, ZynPercent(getDouble(payload)));
            return 9;
        case STRING:
        case BIGBLOCK: {
            if (Checked && available < 5)
                return 0;
            const uint32_t n = get32(payload);
            if (n > available - 5)
                return 0;
            if (p[0] == STRING)
                storeBytes<ZynString, char, STRING>(value, payload + 4, n);
            else
                storeBytes<ZynBigBlock, unsigned char, BIGBLOCK>(value, payload + 4, n);
            return 5 + std::size_t(n);
        }
        case BLOCK: {
            if (Checked && available < 3)
                return 0;
            const uint16_t n = get16(payload);
            if (n > available - 3)
                return 0;
            storeBytes<ZynBlock, unsigned char, BLOCK>(value, payload + 2, n);
            return 3 + std::size_t(n);
        }
        default: return 0;
        }
    }

    // A value within the widest number's bytes of the end.
    static __attribute__((noinline)) std::size_t readNearEnd(const unsigned char* p, const unsigned char* end,
                                                             ZynValue& value)
    {
        return readValue<true>(p, end, value);
    }

    static __attribute__((noinline)) void dropDebugInfo(ZynValue& value)
    {
        delete value.debugInfo;
        value.debugInfo = nullptr;
    }

    // Reads values into values[index] and on up to values[last] from the bytes at `at`,
    // which end at `end`, for as long as each can be read in place; `index` and `at` are
    // left at the first value not read and its bytes, also when a read fails.
    static __attribute__((noinline)) void readRun(const unsigned char*& at, const unsigned char* end, ZynValue* values,
                                                  std::size_t& index, std::size_t last)
    {
        const unsigned char* p = at;
        ZynValue* value = values + index;
        ZynValue* const stop = values + last;
        try {
            for (; value != stop; ++value) {
                if (__builtin_expect(value->debugInfo != nullptr, 0))
                    dropDebugInfo(*value);
                const std::size_t used = static_cast<std::size_t>(end - p) >= widestNumber
                    ? readValue<false>(p, end, *value)
                    : readNearEnd(p, end, *value);
                if (!used)
                    break;
                p += used;
            }
        } catch (...) {
            at = p;
            index = static_cast<std::size_t>(value - values);
            throw;
        }
        at = p;
        index = static_cast<std::size_t>(value - values);
    }

    // Reads the count and that many values into the collection, reusing the values it
    // already holds. The values completed before a failure stay; the failure propagates.
    // A memory stream is read in place, its read position moved on before a value that
    // takes the generic way, on a failure and at the end.
    template <typename Container>
    static void readCollection(ZynStream& stream, Container& values)
    {
        ZynMemoryStream* memory = directStream(stream);
        unsigned int count;
        if (memory && memory->getSize() - memory->getReadPosition() >= 4) {
            count = get32(memory->getData().data() + memory->getReadPosition());
            memory->consume(4);
        } else {
            try {
                count = stream.readZynULong();
            } catch (...) {
                values.clear();
                throw;
            }
        }
        if (!memory) {
            readEach(stream, values, count);
            return;
        }
        if constexpr (std::is_same<Container, std::vector<ZynValue>>::value)
            readVector(stream, *memory, values, count);
        else
            readEach(stream, values, count);
    }

    // A vector from a memory stream: runs of values read in place, and the generic way for
    // a value that this cannot take. The read position is moved on before each value that
    // takes the generic way, on a failure and at the end.
    static void readVector(ZynStream& stream, ZynMemoryStream& memory, std::vector<ZynValue>& values,
                           unsigned int count)
    {
        // Every value takes at least two bytes: a count beyond what the stream holds sets
        // no memory aside.
        values.reserve(std::min<std::size_t>(count, (memory.getSize() - memory.getReadPosition()) / 2));
        // The unread bytes, from `at` to `end`, and where the stream's own read position
        // stands.
        const unsigned char* at = nullptr;
        const unsigned char* end = nullptr;
        const unsigned char* settled = nullptr;
        const auto refresh = [&] {
            const unsigned char* data = memory.getData().data();
            at = settled = data + memory.getReadPosition();
            end = data + memory.getSize();
        };
        const auto settle = [&] {
            if (at != settled) {
                memory.consume(static_cast<unsigned int>(at - settled));
                settled = at;
            }
        };
        refresh();
        std::size_t done = 0;
        try {
            while (done < count) {
                if (done == values.size()) {
                    // Default values to read into, as many as the bytes left can hold and at
                    // least one (whose read then fails).
                    const std::size_t more = std::max<std::size_t>(1, static_cast<std::size_t>(end - at) / 2);
                    values.resize(done + std::min<std::size_t>(count - done, more));
                }
                const std::size_t last = std::min<std::size_t>(count, values.size());
                readRun(at, end, values.data(), done, last);
                if (done != last) {
                    settle();
                    values[done].deserialize(stream);
                    refresh();
                    ++done;
                }
            }
            settle();
        } catch (...) {
            settle();
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(done), values.end());
            throw;
        }
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(done), values.end());
    }

    // Any other stream: value by value through the values' own reads.
    template <typename Container>
    static void readEach(ZynStream& stream, Container& values, unsigned int count)
    {
        auto it = values.begin();
        try {
            for (unsigned int done = 0; done < count; ++done, ++it) {
                if (it == values.end())
                    it = values.emplace(it);
                if (it->debugInfo)
                    dropDebugInfo(*it);
                it->deserialize(stream);
            }
        } catch (...) {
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
