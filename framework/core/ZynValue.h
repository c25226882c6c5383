#pragma once
// The framework's tagged value: one value of any of the sixteen data types, with its id.
// The value points to a typed entry; the ten fixed-width numeric types live inside the
// value's own storage, the others are allocated.
#include "framework/core/VornException.h"
#include "framework/core/ZynConvert.h"
#include "framework/core/ZynDataType.h"
#include "framework/core/ZynStream.h"

#include <list>
#include <map>
#include <type_traits>
#include <vector>

namespace Vorn {

template <typename T>
struct IsZynValueType : std::false_type {
};
#define VORN_VALUE_TYPE(T)                                                                                             \
    template <>                                                                                                        \
    struct IsZynValueType<T> : std::true_type {                                                                        \
    };
VORN_VALUE_TYPE(signed char)
VORN_VALUE_TYPE(unsigned char)
VORN_VALUE_TYPE(short)
VORN_VALUE_TYPE(unsigned short)
VORN_VALUE_TYPE(int)
VORN_VALUE_TYPE(unsigned int)
VORN_VALUE_TYPE(float)
VORN_VALUE_TYPE(double)
VORN_VALUE_TYPE(ZynBlock)
VORN_VALUE_TYPE(ZynString)
VORN_VALUE_TYPE(long long)
VORN_VALUE_TYPE(unsigned long long)
VORN_VALUE_TYPE(ZynBigBlock)
VORN_VALUE_TYPE(ZynUnits)
VORN_VALUE_TYPE(ZynPercent)
VORN_VALUE_TYPE(ZynError)
#undef VORN_VALUE_TYPE

// The ten types whose entry lives inside the value.
template <typename T>
struct IsLocalZynValueType
    : std::integral_constant<bool, std::is_arithmetic<T>::value && IsZynValueType<T>::value> {
};

class ZynValueEntryBase {
public:
    virtual ~ZynValueEntryBase() = default;
    virtual ZynValueEntryBase* clone() const = 0;
    virtual bool equals(const ZynValueEntryBase& other) const = 0;
    virtual bool operator<(const ZynValueEntryBase& other) const = 0;
    virtual bool operator>(const ZynValueEntryBase& other) const = 0;
    // Takes over the other entry's value; ZynValueTypeException when its type differs.
    virtual void copy(const ZynValueEntryBase& other) = 0;
    virtual double toDouble() const = 0;
    virtual void fromDouble(double value) = 0;
    virtual ZynString toString() const = 0;
    virtual void fromString(const ZynString& text) = 0;
    virtual ZynDataType getZynDataType() const = 0;
    // The payload only, without the type byte.
    virtual void serialize(ZynStream& stream) const = 0;
    virtual void deserialize(ZynStream& stream) = 0;
};

template <typename T>
class ZynValueEntry : public ZynValueEntryBase {
    static_assert(IsZynValueType<T>::value, "not a value type of the framework");

public:
    ZynValueEntry()
        : value()
    {
    }
    explicit ZynValueEntry(const T& value)
        : value(value)
    {
    }

    ZynValueEntryBase* clone() const override { return new ZynValueEntry<T>(value); }

    bool equals(const ZynValueEntryBase& other) const override
    {
        if (other.getZynDataType() != getZynDataType())
            return false;
        return value == static_cast<const ZynValueEntry<T>&>(other).value;
    }
    bool operator<(const ZynValueEntryBase& other) const override
    {
        if (other.getZynDataType() != getZynDataType())
            return getZynDataType() < other.getZynDataType();
        return value < static_cast<const ZynValueEntry<T>&>(other).value;
    }
    bool operator>(const ZynValueEntryBase& other) const override
    {
        if (other.getZynDataType() != getZynDataType())
            return getZynDataType() > other.getZynDataType();
        return static_cast<const ZynValueEntry<T>&>(other).value < value;
    }
    void copy(const ZynValueEntryBase& other) override
    {
        if (other.getZynDataType() != getZynDataType())
            throw ZynValueTypeException();
        value = static_cast<const ZynValueEntry<T>&>(other).value;
    }
    double toDouble() const override { return Vorn::toDouble(value); }
    void fromDouble(double x) override { Vorn::fromDouble(x, value); }
    ZynString toString() const override { return Vorn::toString(value, StringFormat()); }
    void fromString(const ZynString& text) override { Vorn::fromString(value, text); }
    ZynDataType getZynDataType() const override { return Vorn::getZynDataType(value); }
    void serialize(ZynStream& stream) const override { stream << value; }
    void deserialize(ZynStream& stream) override { stream >> value; }

    T value;
};

// Calls f with a null pointer of the C++ type of a data type id, and returns what it
// returns; `otherwise()` is returned for an id that is no data type.
template <typename F, typename G>
decltype(auto) visitZynDataType(unsigned int type, F&& f, G&& otherwise)
{
    switch (type) {
    case BYTE: return f(static_cast<signed char*>(nullptr));
    case UBYTE: return f(static_cast<unsigned char*>(nullptr));
    case WORD: return f(static_cast<short*>(nullptr));
    case UWORD: return f(static_cast<unsigned short*>(nullptr));
    case LONG: return f(static_cast<int*>(nullptr));
    case ULONG: return f(static_cast<unsigned int*>(nullptr));
    case FLOAT32: return f(static_cast<float*>(nullptr));
    case FLOAT64: return f(static_cast<double*>(nullptr));
    case BLOCK: return f(static_cast<ZynBlock*>(nullptr));
    case STRING: return f(static_cast<ZynString*>(nullptr));
    case LONG64: return f(static_cast<long long*>(nullptr));
    case ULONG64: return f(static_cast<unsigned long long*>(nullptr));
    case BIGBLOCK: return f(static_cast<ZynBigBlock*>(nullptr));
    case UNITS: return f(static_cast<ZynUnits*>(nullptr));
    case PERCENT: return f(static_cast<ZynPercent*>(nullptr));
    case ERROR: return f(static_cast<ZynError*>(nullptr));
    default: return otherwise();
    }
}

// A new, empty entry of a data type; null for an id that is no data type.
ZynValueEntryBase* createZynValueEntry(unsigned int type);

class ZynValue {
public:
    ZynValue();
    ZynValue(signed char v);
    ZynValue(unsigned char v);
    ZynValue(short v);
    ZynValue(unsigned short v);
    ZynValue(int v);
    ZynValue(unsigned int v);
    ZynValue(float v);
    ZynValue(double v);
    ZynValue(long long v);
    ZynValue(unsigned long long v);
    ZynValue(const ZynUnits& v);
    ZynValue(const ZynPercent& v);
    ZynValue(const ZynError& v);
    ZynValue(const ZynString& v);
    ZynValue(const ZynBlock& v);
    ZynValue(const ZynBigBlock& v);
    // The empty value of a data type; ZynValueTypeException for an id that is none.
    explicit ZynValue(ZynDataType type);
    ZynValue(const ZynValue& other);
    // Takes over the other value's debug text and its allocated entry, which leaves the
    // other value a default one (ULONG64 0); an entry held inside the other value is copied.
    ZynValue(ZynValue&& other) noexcept;
    ZynValue& operator=(const ZynValue& other);
    ZynValue& operator=(ZynValue&& other);
    virtual ~ZynValue();

    ZynDataType getZynDataType() const { return static_cast<ZynDataType>(dataType); }
    bool operator==(const ZynValue& other) const { return entry->equals(*other.entry); }
    bool operator!=(const ZynValue& other) const { return !entry->equals(*other.entry); }
    bool operator<(const ZynValue& other) const { return *entry < *other.entry; }
    bool operator>(const ZynValue& other) const { return *entry > *other.entry; }

    double toDouble() const { return entry->toDouble(); }
    // Converts into the value's own type; the type never changes.
    void fromDouble(double x) { entry->fromDouble(x); }
    ZynString toString() const { return entry->toString(); }
    void fromString(const ZynString& text) { entry->fromString(text); }

    // The held value; ZynValueTypeException when the value holds another type.
    template <typename T>
    const T& get() const
    {
        static_assert(IsZynValueType<T>::value, "not a value type of the framework");
        if (getZynDataType() != zynDataTypeOf<T>())
            throw ZynValueTypeException();
        return static_cast<const ZynValueEntry<T>*>(entry)->value;
    }
    template <typename T>
    T& getRef()
    {
        static_assert(IsZynValueType<T>::value, "not a value type of the framework");
        if (getZynDataType() != zynDataTypeOf<T>())
            throw ZynValueTypeException();
        return static_cast<ZynValueEntry<T>*>(entry)->value;
    }
    // Stores v with T's data type: in place when the value already holds T, otherwise
    // the old contents are released.
    template <typename T>
    void set(const T& v)
    {
        static_assert(IsZynValueType<T>::value, "not a value type of the framework");
        if (getZynDataType() == zynDataTypeOf<T>()) {
            static_cast<ZynValueEntry<T>*>(entry)->value = v;
            return;
        }
        destroyContents();
        install<T>(v);
    }

    ZynString getDebugInfo() const;
    void setDebugInfo(const ZynString& text);

    // Ends the entry and leaves the pointer null; assignment and reading install a new
    // one right after.
    virtual void destroyContents();
    // One type byte, then the payload.
    virtual void serialize(ZynStream& stream) const;
    // Reads a value; on any failure the value keeps its type, content and debug text and
    // ZynStreamReadException ("Stream read error") is thrown.
    virtual void deserialize(ZynStream& stream);

protected:
    struct NoEntry {
    };
    explicit ZynValue(NoEntry) { }

    template <typename T>
    void install(const T& v)
    {
        if constexpr (IsLocalZynValueType<T>::value) {
            entry = new (local) ZynValueEntry<T>(v);
        } else {
            entry = new ZynValueEntry<T>(v);
            heapEntry = true;
        }
        dataType = static_cast<unsigned char>(zynDataTypeOf<T>());
    }
    // Points the value at an entry that its owner keeps (a subclass's member).
    template <typename T>
    void borrow(ZynValueEntry<T>& kept)
    {
        entry = &kept;
        heapEntry = false;
        dataType = static_cast<unsigned char>(zynDataTypeOf<T>());
    }
    bool isLocal() const { return entry == reinterpret_cast<const ZynValueEntryBase*>(local); }

    ZynValueEntryBase* entry = nullptr;
    alignas(ZynValueEntry<unsigned long long>) unsigned char local[sizeof(ZynValueEntry<unsigned long long>)];
    ZynString* debugInfo = nullptr;

private:
    friend struct ZynValueCodec;

    // Installs a copy of another value's entry of data type `type`.
    void installCopy(const ZynValueEntryBase& source, unsigned char type);
    // Reads a payload of data type `type` into a new entry that replaces the current one.
    void readReplacing(ZynStream& stream, unsigned char type);

    // The data type of the entry, kept beside it so that typed access needs no call.
    unsigned char dataType = ULONG64;
    // Whether the entry was allocated by this value (and may be handed on by a move).
    bool heapEntry = false;
};

// A value with an embedded entry of one fixed type, to hand a typed value on as a
// ZynValue without allocating an entry.
template <typename T>
class FastZynValue : public ZynValue {
public:
    explicit FastZynValue(const T& v)
        : ZynValue(NoEntry())
        , embedded(v)
    {
        borrow(embedded);
    }
    FastZynValue(const FastZynValue& other)
        : FastZynValue(other.embedded.value)
    {
        ZynValue::operator=(other);
    }
    FastZynValue& operator=(const FastZynValue& other)
    {
        ZynValue::operator=(other);
        return *this;
    }
    using ZynValue::operator=;
    ~FastZynValue() override
    {
        if (entry == &embedded)
            entry = nullptr;
    }

    void destroyContents() override
    {
        if (entry == &embedded)
            entry = nullptr;
        ZynValue::destroyContents();
    }

private:
    ZynValueEntry<T> embedded;
};

ZynStream& operator<<(ZynStream& stream, const ZynValue& value);
ZynStream& operator>>(ZynStream& stream, ZynValue& value);
ZynStream& operator<<(ZynStream& stream, const std::vector<ZynValue>& values);
ZynStream& operator>>(ZynStream& stream, std::vector<ZynValue>& values);
ZynStream& operator<<(ZynStream& stream, const std::list<ZynValue>& values);
ZynStream& operator>>(ZynStream& stream, std::list<ZynValue>& values);

// Names a member of a processing object by id or by name.
class ZynValueKey {
public:
    ZynValueKey() = default;
    explicit ZynValueKey(unsigned int id)
        : id(id)
    {
    }
    explicit ZynValueKey(const ZynString& name)
        : name(name)
        , byName(true)
    {
    }

    // By-name keys sort before every by-id key.
    bool operator<(const ZynValueKey& other) const;
    bool operator==(const ZynValueKey& other) const;
    bool operator!=(const ZynValueKey& other) const { return !(*this == other); }

    unsigned int id = 0;
    ZynString name;
    bool byName = false;
};

ZynStream& operator<<(ZynStream& stream, const ZynValueKey& key);
ZynStream& operator>>(ZynStream& stream, ZynValueKey& key);

}
