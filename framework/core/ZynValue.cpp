#include "framework/core/ZynValue.h"

#include "framework/core/ZynMemoryStream.h"

#include <algorithm>
#include <array>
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

    // The numbers: the thirteen types whose payload is as wide as the C++ type, the
    // floating-point ones and Units, Percent and Error as the bits of their value.
    template <typename T>
    static constexpr bool isNumber = IsZynValueType<T>::value && std::is_trivially_copyable<T>::value;

    template <typename T>
    static unsigned char* encode(unsigned char* p, const T& v)
    {
        if constexpr (std::is_same<T, ZynUnits>::value || std::is_same<T, ZynPercent>::value) {
            return encode(p, v.value);
        } else if constexpr (std::is_same<T, ZynError>::value) {
            return encode(p, v.code);
        } else if constexpr (sizeof(T) == 1) {
            *p = static_cast<unsigned char>(v);
            return p + 1;
        } else if constexpr (sizeof(T) == 2) {
            return put16(p, static_cast<uint16_t>(v));
        } else {
            using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
            Bits bits;
            std::memcpy(&bits, &v, sizeof(T));
            return sizeof(T) == 4 ? put32(p, static_cast<uint32_t>(bits)) : put64(p, bits);
        }
    }
    template <typename T>
    static T decode(const unsigned char* p)
    {
        if constexpr (std::is_same<T, ZynUnits>::value || std::is_same<T, ZynPercent>::value) {
            return T(decode<double>(p));
        } else if constexpr (std::is_same<T, ZynError>::value) {
            return T(decode<unsigned int>(p));
        } else if constexpr (sizeof(T) == 1) {
            return static_cast<T>(*p);
        } else if constexpr (sizeof(T) == 2) {
            return static_cast<T>(get16(p));
        } else {
            using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
            const Bits bits = sizeof(T) == 4 ? get32(p) : get64(p);
            T v;
            std::memcpy(&v, &bits, sizeof(T));
            return v;
        }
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

    // The loops below go from each value's code straight to the code of the next value's
    // type, through a table of label addresses (a GNU extension that GCC and clang take):
    // each type's code makes the jump from a place of its own, where the processor
    // predicts it better than one jump that every value shares, and no check of the range
    // of a switch comes first. (The build keeps GCC from merging those places again:
    // -fno-crossjumping for this file.) The table's entries follow the data types in the
    // order of their ids; `places` gives the entry of each type byte, 0 for a byte that is
    // no data type.
    static constexpr std::array<unsigned char, 256> places = [] {
        std::array<unsigned char, 256> places {};
        const unsigned char types[] = { BYTE, UBYTE, WORD, UWORD, LONG, ULONG, FLOAT32, FLOAT64,
                                        BLOCK, STRING, LONG64, ULONG64, BIGBLOCK, UNITS, PERCENT, ERROR };
        for (unsigned char i = 0; i < sizeof types; ++i)
            places[types[i]] = static_cast<unsigned char>(i + 1);
        return places;
    }();
#define VORN_CODEC_LABELS(prefix)                                                                                      \
    {                                                                                                                  \
        &&prefix##Other, &&prefix##Byte, &&prefix##UByte, &&prefix##Word, &&prefix##UWord, &&prefix##Long,            \
            &&prefix##ULong, &&prefix##Float32, &&prefix##Float64, &&prefix##Block, &&prefix##String,                  \
            &&prefix##Long64, &&prefix##ULong64, &&prefix##BigBlock, &&prefix##Units, &&prefix##Percent,              \
            &&prefix##Error                                                                                            \
    }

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
        // The values not written yet, the current one included. The room kept for those
        // after the current one, at their widest, is always there besides the current
        // value's widest number.
        std::size_t left = count;
        const auto fail = [&] {
            stream.truncate(start);
            return false;
        };
        // Makes sure of `size` bytes at p for a text or block, besides the room kept.
        const auto fits = [&](std::size_t size) {
            const std::size_t kept = (left - 1) * widestNumber;
            const std::size_t free = static_cast<std::size_t>(end - p) - kept;
            if (free >= size)
                return true;
            if (size - free > reach - room)
                return false;
            const std::size_t used = static_cast<std::size_t>(p - first);
            const std::size_t grow = std::min(reach - room, size + kept);
            first = stream.extend(static_cast<unsigned int>(grow)) - room;
            room += grow;
            end = first + room;
            p = first + used;
            return true;
        };
        auto value = values.begin();
        static const void* const code[] = VORN_CODEC_LABELS(put);
#define VORN_PUT_NEXT                                                                                                  \
    if (!--left)                                                                                                       \
        goto done;                                                                                                     \
    ++value;                                                                                                           \
    goto* code[places[value->dataType]]
#define VORN_PUT_NUMBER(label, T, type)                                                                                \
    label:                                                                                                             \
    *p = type;                                                                                                         \
    p = encode(p + 1, held<T>(*value));                                                                                \
    VORN_PUT_NEXT;
        if (!left)
            goto done;
        goto* code[places[value->dataType]];
        VORN_PUT_NUMBER(putByte, signed char, BYTE)
        VORN_PUT_NUMBER(putUByte, unsigned char, UBYTE)
        VORN_PUT_NUMBER(putWord, short, WORD)
        VORN_PUT_NUMBER(putUWord, unsigned short, UWORD)
        VORN_PUT_NUMBER(putLong, int, LONG)
        VORN_PUT_NUMBER(putULong, unsigned int, ULONG)
        VORN_PUT_NUMBER(putFloat32, float, FLOAT32)
        VORN_PUT_NUMBER(putFloat64, double, FLOAT64)
        VORN_PUT_NUMBER(putLong64, long long, LONG64)
        VORN_PUT_NUMBER(putULong64, unsigned long long, ULONG64)
        VORN_PUT_NUMBER(putUnits, ZynUnits, UNITS)
        VORN_PUT_NUMBER(putPercent, ZynPercent, PERCENT)
        VORN_PUT_NUMBER(putError, ZynError, ERROR)
    putString: {
        const ZynString& text = held<ZynString>(*value);
        if (!fits(5 + text.size()))
            return fail();
        *p = STRING;
        p = putBytes(put32(p + 1, static_cast<uint32_t>(text.size())), text.data(), text.size());
    }
        VORN_PUT_NEXT;
    putBlock: {
        const ZynBlock& block = held<ZynBlock>(*value);
        if (block.size() > 0xFFFF || !fits(3 + block.size()))
            return fail();
        *p = BLOCK;
        p = putBytes(put16(p + 1, static_cast<uint16_t>(block.size())), block.data(), block.size());
    }
        VORN_PUT_NEXT;
    putBigBlock: {
        const ZynBigBlock& block = held<ZynBigBlock>(*value);
        if (block.size() > 0xFFFFFFFFu || !fits(5 + block.size()))
            return fail();
        *p = BIGBLOCK;
        p = putBytes(put32(p + 1, static_cast<uint32_t>(block.size())), block.data(), block.size());
    }
        VORN_PUT_NEXT;
    putOther:
        return fail();
#undef VORN_PUT_NUMBER
#undef VORN_PUT_NEXT
    done:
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

    // Reads a text or block of type T, whose length field of `Length` follows the type
    // byte at p, from the `available` bytes at p: the number of bytes read, or 0 (nothing
    // read) when they are not all there. Without `checkHeader` the caller has made sure of
    // the type byte and the length field.
    template <typename T, typename Length, ZynDataType type, bool checkHeader>
    static inline __attribute__((always_inline)) std::size_t readBytes(const unsigned char* p, std::size_t available,
                                                                       ZynValue& value)
    {
        constexpr std::size_t header = 1 + sizeof(Length);
        if (checkHeader && available < header)
            return 0;
        const std::size_t n = sizeof(Length) == 2 ? get16(p + 1) : get32(p + 1);
        if (n > available - header)
            return 0;
        storeBytes<T, typename T::value_type, type>(value, p + header, n);
        return header + n;
    }

    // Reads one value from the bytes at p, which end at `end`, into `value`, with a check
    // of each field: the number of bytes read, or 0 (nothing read) when the value must
    // take the generic way.
    static __attribute__((noinline)) std::size_t readChecked(const unsigned char* p, const unsigned char* end,
                                                             ZynValue& value)
    {
        const std::size_t available = static_cast<std::size_t>(end - p);
        if (!available)
            return 0;
        return visitZynDataType(
            p[0],
            [&](auto* tag) -> std::size_t {
                using T = std::remove_pointer_t<decltype(tag)>;
                if constexpr (isNumber<T>) {
                    if (available < 1 + sizeof(T))
                        return 0;
                    store(value, decode<T>(p + 1));
                    return 1 + sizeof(T);
                } else if constexpr (std::is_same<T, ZynBlock>::value) {
                    return readBytes<T, uint16_t, BLOCK, true>(p, available, value);
                } else if constexpr (std::is_same<T, ZynString>::value) {
                    return readBytes<T, uint32_t, STRING, true>(p, available, value);
                } else {
                    return readBytes<T, uint32_t, BIGBLOCK, true>(p, available, value);
                }
            },
            [] { return std::size_t(0); });
    }

    static __attribute__((noinline)) void dropDebugInfo(ZynValue& value)
    {
        delete value.debugInfo;
        value.debugInfo = nullptr;
    }

    // Reads values into values[index] and on up to values[last] from the bytes at `at`,
    // which end at `end`, for as long as each can be read in place; `index` and `at` are
    // left at the first value not read and its bytes, also when a read fails. A value
    // that starts within the widest number's bytes of the end is read with a check of
    // each field; the others only check the length of a text or block.
    static __attribute__((noinline)) void readRun(const unsigned char*& at, const unsigned char* end, ZynValue* values,
                                                  std::size_t& index, std::size_t last)
    {
        const unsigned char* p = at;
        ZynValue* value = values + index;
        ZynValue* const stop = values + last;
        const unsigned char* const nearEnd
            = static_cast<std::size_t>(end - p) >= widestNumber ? end - (widestNumber - 1) : p;
        try {
            static const void* const code[] = VORN_CODEC_LABELS(get);
#define VORN_GET_THIS                                                                                                  \
    if (__builtin_expect(value->debugInfo != nullptr, 0))                                                              \
        dropDebugInfo(*value);                                                                                         \
    if (__builtin_expect(p >= nearEnd, 0))                                                                             \
        goto getChecked;                                                                                               \
    goto* code[places[*p]]
#define VORN_GET_NEXT                                                                                                  \
    if (++value == stop)                                                                                               \
        goto done;                                                                                                     \
    VORN_GET_THIS
#define VORN_GET_NUMBER(label, T)                                                                                      \
    label:                                                                                                             \
    store(*value, decode<T>(p + 1));                                                                                   \
    p += 1 + sizeof(T);                                                                                                \
    VORN_GET_NEXT;
#define VORN_GET_BYTES(label, T, Length, type)                                                                         \
    label : {                                                                                                          \
        const std::size_t used = readBytes<T, Length, type, false>(p, static_cast<std::size_t>(end - p), *value);      \
        if (!used)                                                                                                     \
            goto done;                                                                                                 \
        p += used;                                                                                                     \
    }                                                                                                                  \
    VORN_GET_NEXT;
            if (value == stop)
                goto done;
            VORN_GET_THIS;
            VORN_GET_NUMBER(getByte, signed char)
            VORN_GET_NUMBER(getUByte, unsigned char)
            VORN_GET_NUMBER(getWord, short)
            VORN_GET_NUMBER(getUWord, unsigned short)
            VORN_GET_NUMBER(getLong, int)
            VORN_GET_NUMBER(getULong, unsigned int)
            VORN_GET_NUMBER(getFloat32, float)
            VORN_GET_NUMBER(getFloat64, double)
            VORN_GET_NUMBER(getLong64, long long)
            VORN_GET_NUMBER(getULong64, unsigned long long)
            VORN_GET_NUMBER(getUnits, ZynUnits)
            VORN_GET_NUMBER(getPercent, ZynPercent)
            VORN_GET_NUMBER(getError, ZynError)
            VORN_GET_BYTES(getString, ZynString, uint32_t, STRING)
            VORN_GET_BYTES(getBlock, ZynBlock, uint16_t, BLOCK)
            VORN_GET_BYTES(getBigBlock, ZynBigBlock, uint32_t, BIGBLOCK)
        getChecked: {
            const std::size_t used = readChecked(p, end, *value);
            if (!used)
                goto done;
            p += used;
        }
            VORN_GET_NEXT;
        getOther:
            goto done;
#undef VORN_GET_BYTES
#undef VORN_GET_NUMBER
#undef VORN_GET_NEXT
#undef VORN_GET_THIS
        } catch (...) {
            at = p;
            index = static_cast<std::size_t>(value - values);
            throw;
        }
    done:
        at = p;
        index = static_cast<std::size_t>(value - values);
    }
#undef VORN_CODEC_LABELS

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
