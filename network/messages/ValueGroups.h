// Value groups: the payload elements of the control-network messages, their owned lists
// and keyed collections, and the typed values they carry.
#pragma once

#include "network/messages/SmallObjectPool.h"
#include "network/messages/ValueCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace zynbuslibrary {

[[noreturn]] inline void throwInvalidSubscript()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

// The element contract: append the wire form, read it back at a moving position, size it.
// Elements come from the small-object pool.
class ValueGroup : public PooledObject {
public:
    virtual ~ValueGroup() = default;
    virtual void encode(bytes& out) const = 0;
    virtual void decode(const bytes& buffer, unsigned int& position) = 0;
    virtual unsigned int getObjectSize() const = 0;
};

// The most an entry writes through BaseValueGroup::encodeInto: an id, a data-type byte and
// a 64-bit number.
constexpr std::size_t MAX_DIRECT_ENTRY_BYTES = 11;

// A payload element with a 16-bit id; on its own a bare id.
class BaseValueGroup : public ValueGroup {
public:
    BaseValueGroup() : _id(0) {}
    explicit BaseValueGroup(unsigned short id) : _id(id) {}

    void encode(bytes& out) const override { putU16(out, _id); }
    void decode(const bytes& buffer, unsigned int& position) override
    {
        _id = ValueDecoder::readU16(buffer, position);
    }
    unsigned int getObjectSize() const override { return 2; }
    virtual BaseValueGroup* copy() const { return new BaseValueGroup(*this); }
    virtual unsigned char getDataType() const { return 0; }
    // Writes the same bytes as encode() at p, at most MAX_DIRECT_ENTRY_BYTES, for lists that
    // write into a buffer sized beforehand: returns the end of what was written, or null
    // (nothing written) when the entry has no such form or would pass `end`.
    virtual unsigned char* encodeInto(unsigned char* p, unsigned char* end) const
    {
        (void)p;
        (void)end;
        return nullptr;
    }

    unsigned short getID() const { return _id; }
    void setID(unsigned short id) { _id = id; }

protected:
    unsigned short _id;
};

// A data-type byte and a value of T. It lives only as a member of the entries below.
template <class T>
class DataTypeValueGroup : public ValueGroup {
public:
    DataTypeValueGroup() : _dataType(0), _value() {}
    DataTypeValueGroup(unsigned char dataType, const T& value) : _dataType(dataType), _value(value) {}

    void encode(bytes& out) const override
    {
        out.push_back(_dataType);
        putValue(out, _value);
    }
    // The typed entries are read by the factories; this reads nothing.
    void decode(const bytes&, unsigned int&) override {}
    unsigned int getObjectSize() const override { return 1 + valueSize(_value); }
    virtual unsigned char getDataType() const { return _dataType; }

    const T& getValue() const { return _value; }
    void setValue(const T& value) { _value = value; }

private:
    unsigned char _dataType;
    T _value;
};

// Writes a number big-endian at p and returns the end.
template <class T>
unsigned char* putBigEndian(unsigned char* p, T value)
{
    static_assert(std::is_arithmetic<T>::value, "putBigEndian needs a number");
    if constexpr (sizeof(T) == 1) {
        *p = static_cast<unsigned char>(value);
    } else if constexpr (sizeof(T) == 2) {
        std::uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = __builtin_bswap16(bits);
        std::memcpy(p, &bits, 2);
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(p, &bits, 4);
    } else {
        static_assert(sizeof(T) == 8, "numbers of 1, 2, 4 or 8 bytes");
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = __builtin_bswap64(bits);
        std::memcpy(p, &bits, 8);
    }
    return p + sizeof(T);
}

// Shared body of AttributeInfo<T> and SVInfo<T>: an id, a data-type byte and a value.
template <class T, class Self>
class TypedIdValue : public BaseValueGroup {
public:
    using ValueType = T;

    TypedIdValue() = default;
    TypedIdValue(unsigned short id, unsigned char dataType, const T& value)
        : BaseValueGroup(id), _value(dataType, value)
    {
    }

    void encode(bytes& out) const override
    {
        putU16(out, _id);
        _value.encode(out);
    }
    // Reads the id only; the data-type byte and the value are read by the factories.
    void decode(const bytes& buffer, unsigned int& position) override { BaseValueGroup::decode(buffer, position); }
    unsigned int getObjectSize() const override { return 2 + _value.getObjectSize(); }
    // Numbers only; text and blocks take encode().
    unsigned char* encodeInto(unsigned char* p, unsigned char* end) const override
    {
        if constexpr (std::is_arithmetic<T>::value) {
            static_assert(3 + sizeof(T) <= MAX_DIRECT_ENTRY_BYTES, "direct form too large");
            if (static_cast<std::size_t>(end - p) < 3 + sizeof(T))
                return nullptr;
            p[0] = static_cast<unsigned char>(_id >> 8);
            p[1] = static_cast<unsigned char>(_id);
            p[2] = _value.getDataType();
            return putBigEndian(p + 3, _value.getValue());
        } else {
            return BaseValueGroup::encodeInto(p, end);
        }
    }
    BaseValueGroup* copy() const override { return new Self(static_cast<const Self&>(*this)); }
    unsigned char getDataType() const override { return _value.getDataType(); }

    const T& getValue() const { return _value.getValue(); }
    void setValue(const T& value) { _value.setValue(value); }

private:
    DataTypeValueGroup<T> _value;
};

// An attribute id with its typed value.
template <class T>
class AttributeInfo : public TypedIdValue<T, AttributeInfo<T>> {
public:
    using TypedIdValue<T, AttributeInfo<T>>::TypedIdValue;
};

// A state-variable id with its typed value.
template <class T>
class SVInfo : public TypedIdValue<T, SVInfo<T>> {
public:
    using TypedIdValue<T, SVInfo<T>>::TypedIdValue;
};

// The memory a decoded list sets aside per entry: the largest of the numeric entries.
constexpr std::size_t TYPED_ENTRY_BYTES =
    sizeof(SVInfo<unsigned long long>) > sizeof(AttributeInfo<unsigned long long>) ? sizeof(SVInfo<unsigned long long>)
                                                                                     : sizeof(AttributeInfo<unsigned long long>);

// A state-variable id with a 16-bit percent word.
class SVIDValue : public BaseValueGroup {
public:
    SVIDValue() : _value(0) {}
    SVIDValue(unsigned short id, unsigned short value) : BaseValueGroup(id), _value(value) {}

    void encode(bytes& out) const override
    {
        putU16(out, _id);
        putU16(out, _value);
    }
    void decode(const bytes& buffer, unsigned int& position) override
    {
        unsigned int pos = position;
        unsigned short id = ValueDecoder::readU16(buffer, pos);
        _value = ValueDecoder::readU16(buffer, pos);
        _id = id;
        position = pos;
    }
    unsigned int getObjectSize() const override { return 4; }
    unsigned char* encodeInto(unsigned char* p, unsigned char* end) const override
    {
        if (end - p < 4)
            return nullptr;
        return putBigEndian(putBigEndian(p, _id), _value);
    }
    BaseValueGroup* copy() const override { return new SVIDValue(*this); }

    unsigned short getValue() const { return _value; }
    void setValue(unsigned short value) { _value = value; }

private:
    unsigned short _value;
};

// A state-variable id with its value as text.
class SVIDValueString : public BaseValueGroup {
public:
    SVIDValueString() = default;
    SVIDValueString(unsigned short id, const STRING& value) : BaseValueGroup(id), _value(value) {}

    void encode(bytes& out) const override
    {
        putU16(out, _id);
        ValueEncoder::encode(_value, out);
    }
    void decode(const bytes& buffer, unsigned int& position) override
    {
        unsigned int pos = position;
        unsigned short id = ValueDecoder::readU16(buffer, pos);
        ValueDecoder::decode(buffer, pos, _value);
        _id = id;
        position = pos;
    }
    unsigned int getObjectSize() const override { return 2 + wireStringSize(_value); }
    SVIDValueString* copy() const override { return new SVIDValueString(*this); }

    const STRING& getValue() const { return _value; }
    void setValue(const STRING& value) { _value = value; }

private:
    STRING _value;
};

// A typed value without an id, used polymorphically (venue actions, identifiers).
class BaseDataTypeValue : public ValueGroup {
public:
    void encode(bytes&) const override {}
    void decode(const bytes&, unsigned int&) override {}
    unsigned int getObjectSize() const override { return 0; }
    virtual BaseDataTypeValue* copy() const { return new BaseDataTypeValue(*this); }
};

// A typed identifier: a data-type byte and a value (16-bit number or text).
template <class T>
class StoreID : public BaseDataTypeValue {
public:
    StoreID() = default;
    StoreID(unsigned char dataType, const T& value) : _value(dataType, value) {}

    void encode(bytes& out) const override { _value.encode(out); }
    // The owner reads identifiers itself.
    void decode(const bytes&, unsigned int&) override {}
    unsigned int getObjectSize() const override { return _value.getObjectSize(); }
    StoreID* copy() const override { return new StoreID(*this); }

    unsigned char getDataType() const { return _value.getDataType(); }
    const T& getValue() const { return _value.getValue(); }

private:
    DataTypeValueGroup<T> _value;
};

// Owns one heap typed value, or none.
template <class V>
class DataTypeValue {
public:
    DataTypeValue() = default;
    // Takes ownership of `value`.
    explicit DataTypeValue(V* value) : _value(value) {}
    DataTypeValue(const DataTypeValue& other) : _value(other._value ? other._value->copy() : nullptr) {}
    DataTypeValue& operator=(const DataTypeValue& other)
    {
        if (this != &other)
            _value.reset(other._value ? other._value->copy() : nullptr);
        return *this;
    }
    virtual ~DataTypeValue() = default;

    virtual void encode(bytes& out) const
    {
        if (_value)
            _value->encode(out);
    }
    virtual void decode(const bytes&, unsigned int&) {}
    unsigned int getObjectSize() const { return _value ? _value->getObjectSize() : 0; }

    V* get() const { return _value.get(); }
    void reset(V* value) { _value.reset(value); }

private:
    std::unique_ptr<V> _value;
};

// One block of memory for the entries a list decodes, so that a message of a hundred
// entries goes to the heap once rather than once per entry. Entries are placed one after
// the other; the list ends them itself and the block is freed whole.
class EntrySlab {
public:
    EntrySlab() = default;
    EntrySlab(EntrySlab&& other) noexcept
        : _memory(std::move(other._memory)), _capacity(other._capacity), _used(other._used)
    {
        other._capacity = 0;
        other._used = 0;
    }
    EntrySlab(const EntrySlab&) = delete;
    EntrySlab& operator=(const EntrySlab&) = delete;

    // Sets `bytes` aside; a slab already set aside stays as it is.
    void reserve(std::size_t bytes)
    {
        if (_memory || bytes == 0)
            return;
        _memory.reset(new unsigned char[bytes]);
        _capacity = bytes;
    }
    // Room for an object of `size` bytes, or null when the slab has no more.
    void* take(std::size_t size)
    {
        size = (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
        if (_capacity - _used < size)
            return nullptr;
        void* p = _memory.get() + _used;
        _used += size;
        return p;
    }
    bool holds(const void* p) const
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(_memory.get());
        return _capacity != 0 && at >= start && at - start < _capacity;
    }
    // Frees the block; the objects in it must have ended.
    void release()
    {
        _memory.reset();
        _capacity = 0;
        _used = 0;
    }

private:
    static constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);

    std::unique_ptr<unsigned char[]> _memory;
    std::size_t _capacity = 0;
    std::size_t _used = 0;
};

class ValueGroups {
public:
    virtual ~ValueGroups() = default;
    virtual void encode(bytes& out) const = 0;
    virtual void decode(const bytes& buffer, unsigned int& position) = 0;
};

// An owned, ordered list of heap entries whose count travels in the width of C.
template <class E, class C>
class ValueGroupsImpl : public ValueGroups {
    static_assert(std::is_same<C, unsigned char>::value || std::is_same<C, unsigned short>::value,
                  "lists count in 8 or 16 bits");

public:
    using EntryType = E;
    static constexpr unsigned int COUNT_SIZE = sizeof(C);
    static constexpr std::size_t MAX_COUNT = std::is_same<C, unsigned char>::value ? MAX_U8_COUNT : MAX_U16_COUNT;

    ValueGroupsImpl() = default;
    ValueGroupsImpl(const ValueGroupsImpl& other) : ValueGroups() { deepCopy(other); }
    ValueGroupsImpl(ValueGroupsImpl&& other) noexcept
        : _entries(std::move(other._entries)), _slab(std::move(other._slab))
    {
        other._entries.clear();
    }
    ValueGroupsImpl& operator=(const ValueGroupsImpl& other)
    {
        if (this != &other) {
            clearCollection();
            deepCopy(other);
        }
        return *this;
    }
    ~ValueGroupsImpl() override { clearCollection(); }

    // The count, then every entry; a list too long for its count is refused.
    void encode(bytes& out) const override
    {
        checkCount(_entries.size(), MAX_COUNT, "List");
        if (COUNT_SIZE == 1)
            putU8(out, static_cast<unsigned char>(_entries.size()));
        else
            putU16(out, static_cast<unsigned short>(_entries.size()));
        std::size_t next = 0;
        if constexpr (std::is_base_of<BaseValueGroup, E>::value)
            next = encodeIntoBuffer(out);
        for (; next < _entries.size(); ++next)
            _entries[next]->encode(out);
    }

    // Reads the count and appends that many entries, each created empty and decoded.
    // Entries completed before a failure stay in the list.
    void decode(const bytes& buffer, unsigned int& position) override
    {
        std::size_t count = COUNT_SIZE == 1 ? ValueDecoder::readU8(buffer, position)
                                            : ValueDecoder::readU16(buffer, position);
        reserveFor(count, buffer, position, 2);
        for (std::size_t i = 0; i < count; ++i) {
            std::unique_ptr<E> e(new E());
            e->decode(buffer, position);
            append(e.release());
        }
    }

    virtual void deepCopy(const ValueGroupsImpl& other)
    {
        _entries.reserve(_entries.size() + other._entries.size());
        for (const E* e : other._entries)
            append(e->copy());
    }

    // Sets room aside for `count` more entries, as many as the bytes left at the position
    // can hold at `smallest` bytes each, so that a corrupt count sets no memory aside.
    // With `entryBytes`, a list without entries also sets that much memory aside for each
    // of them, for emplace() to build them in.
    void reserveFor(std::size_t count, const bytes& buffer, unsigned int position, std::size_t smallest,
                    std::size_t entryBytes = 0)
    {
        const std::size_t left = position < buffer.size() ? buffer.size() - position : 0;
        const std::size_t expected = std::min(count, left / smallest);
        _entries.reserve(_entries.size() + expected);
        if (entryBytes && _entries.empty())
            _slab.reserve(expected * entryBytes);
    }

    // Appends a new entry of type X, built in the memory reserveFor set aside while it lasts
    // and taken from the heap after that.
    template <class X, class... Args>
    X* emplace(Args&&... args)
    {
        static_assert(std::is_base_of<E, X>::value, "not an entry of the list");
        void* place = _slab.take(sizeof(X));
        if (!place) {
            X* entry = new X(std::forward<Args>(args)...);
            append(entry);
            return entry;
        }
        X* entry = ::new (place) X(std::forward<Args>(args)...);
        try {
            _entries.push_back(entry);
        } catch (...) {
            entry->~X();
            throw;
        }
        return entry;
    }

    // Appends a copy made by the entry's own copy operation.
    void add(const E& entry) { append(entry.copy()); }
    // Appends a heap entry and takes ownership of it.
    void append(E* entry)
    {
        std::unique_ptr<E> owned(entry);
        _entries.push_back(owned.get());
        owned.release();
    }

    E* getObjectAt(unsigned short index) const
    {
        if (index >= _entries.size())
            throwInvalidSubscript();
        return _entries[index];
    }

    void clearCollection()
    {
        for (E* e : _entries) {
            if (_slab.holds(e))
                e->~E();
            else
                delete e;
        }
        _entries.clear();
        _slab.release();
    }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    E* back() const { return _entries.back(); }
    const std::vector<E*>& entries() const { return _entries; }

    // The count field and every entry.
    unsigned int getObjectSize() const
    {
        unsigned int size = COUNT_SIZE;
        for (const E* e : _entries)
            size += e->getObjectSize();
        return size;
    }

private:
    // Writes the entries that have a direct form into the buffer, sized beforehand, from
    // the first on; returns the index of the first entry left to encode() (the buffer then
    // ends where that entry's bytes go).
    std::size_t encodeIntoBuffer(bytes& out) const
    {
        if (_entries.empty())
            return 0;
        const std::size_t start = out.size();
        // Room for every entry in its largest direct form; what is not used is given back.
        out.resize(start + _entries.size() * MAX_DIRECT_ENTRY_BYTES);
        unsigned char* p = out.data() + start;
        unsigned char* const end = out.data() + out.size();
        std::size_t next = 0;
        for (; next < _entries.size(); ++next) {
            unsigned char* after = _entries[next]->encodeInto(p, end);
            if (!after)
                break;
            p = after;
        }
        out.resize(static_cast<std::size_t>(p - out.data()));
        return next;
    }

    std::vector<E*> _entries;
    EntrySlab _slab;
};

using ValueList = ValueGroupsImpl<BaseValueGroup, unsigned short>;

// One keyed list of a collection; items come from the small-object pool.
template <class K, class L>
class ValueGroupsCollectionItem : public PooledObject {
public:
    ValueGroupsCollectionItem() : _id() {}
    explicit ValueGroupsCollectionItem(const K& id) : _id(id) {}
    ValueGroupsCollectionItem(const K& id, const L& groups) : _id(id), _groups(groups) {}
    virtual ~ValueGroupsCollectionItem() = default;

    virtual unsigned int getObjectSize() const { return sizeof(K) + _groups.getObjectSize(); }
    virtual void encode(bytes& out) const
    {
        putValue(out, _id);
        _groups.encode(out);
    }
    virtual const K& getID() const { return _id; }
    virtual L& getValueGroups() { return _groups; }
    const L& getValueGroups() const { return _groups; }

private:
    K _id;
    L _groups;
};

// An owned, ordered list of keyed lists; the item count travels in 16 bits.
template <class K, class L>
class ValueGroupsCollectionImpl {
public:
    using Item = ValueGroupsCollectionItem<K, L>;

    ValueGroupsCollectionImpl() = default;
    ValueGroupsCollectionImpl(const ValueGroupsCollectionImpl& other) { copyItems(other); }
    ValueGroupsCollectionImpl(ValueGroupsCollectionImpl&& other) noexcept : _items(std::move(other._items))
    {
        other._items.clear();
    }
    ValueGroupsCollectionImpl& operator=(const ValueGroupsCollectionImpl& other)
    {
        if (this != &other) {
            clear();
            copyItems(other);
        }
        return *this;
    }
    virtual ~ValueGroupsCollectionImpl() { clear(); }

    // Appends a new item holding copies of every entry of `groups`; the caller keeps its list.
    virtual void add(const K& id, L& groups)
    {
        std::unique_ptr<Item> item(new Item(id, groups));
        _items.push_back(item.get());
        item.release();
    }
    // Appends the item and takes ownership; the item's own id counts.
    virtual void add(const K&, Item* item)
    {
        std::unique_ptr<Item> owned(item);
        _items.push_back(owned.get());
        owned.release();
    }
    virtual void clear()
    {
        for (Item* i : _items)
            delete i;
        _items.clear();
    }
    virtual unsigned int getObjectSize() const
    {
        unsigned int size = 2;
        for (const Item* i : _items)
            size += i->getObjectSize();
        return size;
    }
    virtual void encode(bytes& out) const
    {
        checkCount(_items.size(), MAX_U16_COUNT, "Collection");
        putU16(out, static_cast<unsigned short>(_items.size()));
        for (const Item* i : _items)
            i->encode(out);
    }

    Item* getObjectAt(unsigned short index) const
    {
        if (index >= _items.size())
            throwInvalidSubscript();
        return _items[index];
    }
    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    const std::vector<Item*>& items() const { return _items; }
    // Sets room aside for `count` more items, bounded as ValueGroupsImpl::reserveFor does.
    void reserveFor(std::size_t count, const bytes& buffer, unsigned int position, std::size_t smallest)
    {
        const std::size_t left = position < buffer.size() ? buffer.size() - position : 0;
        _items.reserve(_items.size() + std::min(count, left / smallest));
    }

protected:
    void copyItems(const ValueGroupsCollectionImpl& other)
    {
        _items.reserve(other._items.size());
        for (const Item* i : other._items) {
            std::unique_ptr<Item> item(new Item(i->getID(), i->getValueGroups()));
            _items.push_back(item.get());
            item.release();
        }
    }

    std::vector<Item*> _items;
};

using SVCollection = ValueGroupsCollectionImpl<unsigned short, ValueList>;
using ObjectCollection = ValueGroupsCollectionImpl<unsigned int, ValueList>;

// Reads one typed entry (id, data-type byte, value) and appends it to the list. A data-type
// byte above 12 appends nothing and reads no value.
class SVInfoFactory {
public:
    static void createAndAdd(const bytes& buffer, unsigned int& position, ValueList& list);
};

class AttributeInfoFactory {
public:
    static void createAndAdd(const bytes& buffer, unsigned int& position, ValueList& list);
};

} // namespace zynbuslibrary
