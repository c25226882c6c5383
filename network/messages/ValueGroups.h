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

// Memory for what a decoded collection holds (its items, their entry lists and entries),
// taken in pieces one after the other from a few blocks and freed whole with the
// collection, so that decoding a message goes to the heap once or twice rather than for
// every list. The objects placed in it are ended by their owners, not by the arena.
class EntryArena {
public:
    static constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);
    static constexpr std::size_t SMALLEST_BLOCK = 1024;

    EntryArena() = default;
    EntryArena(EntryArena&& other) noexcept
        : _blocks(other._blocks), _at(other._at), _left(other._left), _expected(other._expected)
    {
        other._blocks = nullptr;
        other._at = nullptr;
        other._left = 0;
    }
    EntryArena(const EntryArena&) = delete;
    EntryArena& operator=(const EntryArena&) = delete;
    ~EntryArena() { release(); }

    // The size of the first block, when more than its first piece needs: what the owner
    // expects to take in all.
    void expect(std::size_t bytes) { _expected = bytes; }
    // Room for an object of `size` bytes.
    void* take(std::size_t size)
    {
        size = (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
        if (_left < size)
            addBlock(std::max(size, _blocks ? 0 : _expected));
        void* p = _at;
        _at += size;
        _left -= size;
        return p;
    }
    bool holds(const void* p) const
    {
        for (const Block* b = _blocks; b; b = b->next)
            if (b->holds(p))
                return true;
        return false;
    }
    // Frees every block; the objects in them must have ended.
    void release() noexcept
    {
        while (Block* b = _blocks) {
            _blocks = b->next;
            ::operator delete(b);
        }
        _at = nullptr;
        _left = 0;
    }

private:
    struct alignas(std::max_align_t) Block {
        Block* next;
        std::size_t size;
        unsigned char* start() { return reinterpret_cast<unsigned char*>(this + 1); }
        bool holds(const void* p) const
        {
            const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
            const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(this + 1);
            return at >= first && at - first < size;
        }
    };

    void addBlock(std::size_t size)
    {
        // Each block at least as large as the one before, so that a long run of pieces
        // takes few blocks.
        if (_blocks)
            size = std::max(size, _blocks->size);
        size = std::max(size, SMALLEST_BLOCK);
        Block* b = static_cast<Block*>(::operator new(sizeof(Block) + size));
        b->next = _blocks;
        b->size = size;
        _blocks = b;
        _at = b->start();
        _left = size;
    }

    Block* _blocks = nullptr;
    unsigned char* _at = nullptr;
    std::size_t _left = 0;
    std::size_t _expected = 0;
};

// One block of memory for the entries a list decodes, so that a message of a hundred
// entries goes to the heap once rather than once per entry. Entries are placed one after
// the other; the list ends them itself and the block is freed whole. The block is the
// slab's own, or lent by a collection's arena.
class EntrySlab {
public:
    EntrySlab() = default;
    EntrySlab(EntrySlab&& other) noexcept
        : _owned(std::move(other._owned)), _memory(other._memory), _capacity(other._capacity), _used(other._used)
    {
        other._memory = nullptr;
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
        _owned.reset(new unsigned char[bytes]);
        _memory = _owned.get();
        _capacity = bytes;
    }
    // Uses `bytes` of memory that the caller keeps for as long as the entries live; a slab
    // already set aside stays as it is.
    void lend(void* memory, std::size_t bytes)
    {
        if (_memory || bytes == 0)
            return;
        _memory = static_cast<unsigned char*>(memory);
        _capacity = bytes;
    }
    bool lent() const { return _memory && !_owned; }
    void swap(EntrySlab& other) noexcept
    {
        _owned.swap(other._owned);
        std::swap(_memory, other._memory);
        std::swap(_capacity, other._capacity);
        std::swap(_used, other._used);
    }
    // Room for an object of `size` bytes, or null when the slab has no more.
    void* take(std::size_t size)
    {
        size = (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
        if (_capacity - _used < size)
            return nullptr;
        void* p = _memory + _used;
        _used += size;
        return p;
    }
    bool holds(const void* p) const
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(_memory);
        return _capacity != 0 && at >= start && at - start < _capacity;
    }
    // The room not taken yet, for a run of pieces taken with taken().
    unsigned char* freeBegin() const { return _memory + _used; }
    unsigned char* freeEnd() const { return _memory + _capacity; }
    void taken(unsigned char* end) { _used = static_cast<std::size_t>(end - _memory); }
    // Frees the block (or gives a lent one up); the objects in it must have ended.
    void release()
    {
        _owned.reset();
        _memory = nullptr;
        _capacity = 0;
        _used = 0;
    }

    static constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);

private:
    std::unique_ptr<unsigned char[]> _owned;
    unsigned char* _memory = nullptr;
    std::size_t _capacity = 0;
    std::size_t _used = 0;
};

// The entry pointers of a list: a growable array, in memory of its own or in memory lent
// by a collection's arena, which it leaves for memory of its own when it grows.
template <class E>
class EntryPointers {
public:
    EntryPointers() = default;
    EntryPointers(EntryPointers&& other) noexcept
        : _data(other._data), _size(other._size), _capacity(other._capacity), _owned(other._owned)
    {
        other._data = nullptr;
        other._size = 0;
        other._capacity = 0;
        other._owned = false;
    }
    EntryPointers(const EntryPointers&) = delete;
    EntryPointers& operator=(const EntryPointers&) = delete;
    ~EntryPointers() { freeOwned(); }

    E* const* begin() const { return _data; }
    E* const* end() const { return _data + _size; }
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    E* operator[](std::size_t i) const { return _data[i]; }
    E* back() const { return _data[_size - 1]; }
    bool lent() const { return _data && !_owned; }
    void swap(EntryPointers& other) noexcept
    {
        std::swap(_data, other._data);
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
        std::swap(_owned, other._owned);
    }

    void reserve(std::size_t capacity)
    {
        if (capacity > _capacity)
            reallocate(capacity);
    }
    // The free slots, for a run of pointers stored there and then counted with filled().
    E** freeBegin() const { return _data + _size; }
    E** freeEnd() const { return _data + _capacity; }
    void filled(E** end) { _size = static_cast<std::size_t>(end - _data); }
    // Uses room for `capacity` pointers that the caller keeps for as long as the list
    // lives; only while the array is empty and has no room of its own.
    void lend(E** memory, std::size_t capacity)
    {
        if (_size == 0 && !_owned && capacity > _capacity) {
            _data = memory;
            _capacity = capacity;
        }
    }
    void push_back(E* entry)
    {
        if (_size == _capacity)
            reallocate(std::max<std::size_t>(4, 2 * _capacity));
        _data[_size++] = entry;
    }
    // Empties the array; its own room stays, lent room is given up.
    void clear()
    {
        _size = 0;
        if (!_owned) {
            _data = nullptr;
            _capacity = 0;
        }
    }

private:
    void reallocate(std::size_t capacity)
    {
        E** fresh = static_cast<E**>(::operator new(capacity * sizeof(E*)));
        if (_size)
            std::memcpy(fresh, _data, _size * sizeof(E*));
        freeOwned();
        _data = fresh;
        _capacity = capacity;
        _owned = true;
    }
    void freeOwned()
    {
        if (_owned)
            ::operator delete(_data);
    }

    E** _data = nullptr;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
    bool _owned = false;
};

// Whether an entry type ends without anything to do (its values are numbers only), so that
// a list may free its memory without calling its destructor.
template <class X, class = void>
struct EndsWithoutWork : std::false_type {
};
template <class X>
struct EndsWithoutWork<X, std::void_t<typename X::ValueType>> : std::is_arithmetic<typename X::ValueType> {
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
    // Takes over the other list's entries; entries in memory lent by the other list's
    // collection end with that collection, so they are copied.
    ValueGroupsImpl(ValueGroupsImpl&& other) : ValueGroups()
    {
        if (other.lent()) {
            deepCopy(other);
            return;
        }
        _entries.swap(other._entries);
        _slab.swap(other._slab);
        std::swap(_heapEntries, other._heapEntries);
        std::swap(_slabEndsWithoutWork, other._slabEndsWithoutWork);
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

    // As reserveFor, with the room for the entry pointers and the entries taken from the
    // arena of the collection that holds the list, for a list without entries; the arena
    // must outlive the entries.
    void reserveIn(EntryArena& arena, std::size_t count, const bytes& buffer, unsigned int position,
                   std::size_t smallest, std::size_t entryBytes)
    {
        if (!_entries.empty() || _entries.lent() || _slab.lent()) {
            reserveFor(count, buffer, position, smallest, entryBytes);
            return;
        }
        const std::size_t left = position < buffer.size() ? buffer.size() - position : 0;
        const std::size_t expected = std::min(count, left / smallest);
        if (expected == 0)
            return;
        _entries.lend(static_cast<E**>(arena.take(expected * sizeof(E*))), expected);
        _slab.lend(arena.take(expected * entryBytes), expected * entryBytes);
    }
    // Whether the list's entries or their pointers are in memory lent by its collection.
    bool lent() const { return _entries.lent() || _slab.lent(); }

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
        if constexpr (!EndsWithoutWork<X>::value)
            _slabEndsWithoutWork = false;
        return entry;
    }

    // Appends entries that end without work, built in place in the room reserveFor or
    // reserveIn set aside, for a decoder: the run holds the free room of the slab and of the
    // pointer array while it lasts, and hands it back in close() (or when it ends). The
    // list is not used otherwise while the run is open.
    class Run {
    public:
        explicit Run(ValueGroupsImpl& list) : _list(list) { open(); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        ~Run() { close(); }

        // Builds an X; null (nothing built) when the room set aside is used up.
        template <class X, class... Args>
        X* emplace(Args&&... args)
        {
            static_assert(std::is_base_of<E, X>::value, "not an entry of the list");
            static_assert(EndsWithoutWork<X>::value, "only entries of numbers are built in a run");
            constexpr std::size_t size = (sizeof(X) + EntrySlab::ALIGNMENT - 1) & ~(EntrySlab::ALIGNMENT - 1);
            if (_slot == _slotsEnd || static_cast<std::size_t>(_end - _next) < size)
                return nullptr;
            X* entry = ::new (_next) X(std::forward<Args>(args)...);
            _next += size;
            *_slot++ = entry;
            return entry;
        }
        void open()
        {
            _next = _list._slab.freeBegin();
            _end = _list._slab.freeEnd();
            _slot = _list._entries.freeBegin();
            _slotsEnd = _list._entries.freeEnd();
        }
        // Hands the room back; the list may be used again until open().
        void close()
        {
            if (_next)
                _list._slab.taken(_next);
            if (_slot)
                _list._entries.filled(_slot);
            _next = _end = nullptr;
            _slot = _slotsEnd = nullptr;
        }

    private:
        ValueGroupsImpl& _list;
        unsigned char* _next = nullptr;
        unsigned char* _end = nullptr;
        E** _slot = nullptr;
        E** _slotsEnd = nullptr;
    };

    // Appends a copy made by the entry's own copy operation.
    void add(const E& entry) { append(entry.copy()); }
    // Appends a heap entry and takes ownership of it.
    void append(E* entry)
    {
        std::unique_ptr<E> owned(entry);
        _entries.push_back(owned.get());
        owned.release();
        ++_heapEntries;
    }

    E* getObjectAt(unsigned short index) const
    {
        if (index >= _entries.size())
            throwInvalidSubscript();
        return _entries[index];
    }

    // Ends every entry: heap entries are deleted, entries in the slab ended in place
    // (those holding numbers only need nothing) before the slab is freed.
    void clearCollection()
    {
        if (_heapEntries != 0 || !_slabEndsWithoutWork) {
            for (E* e : _entries) {
                if (!_slab.holds(e))
                    delete e;
                else if (!_slabEndsWithoutWork)
                    e->~E();
            }
        }
        _entries.clear();
        _slab.release();
        _heapEntries = 0;
        _slabEndsWithoutWork = true;
    }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    E* back() const { return _entries.back(); }
    const EntryPointers<E>& entries() const { return _entries; }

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

    EntryPointers<E> _entries;
    EntrySlab _slab;
    // Entries taken from the heap (not from the slab).
    std::size_t _heapEntries = 0;
    // Whether every entry in the slab ends without a destructor call.
    bool _slabEndsWithoutWork = true;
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
    ValueGroupsCollectionImpl(ValueGroupsCollectionImpl&& other) noexcept
        : _items(std::move(other._items)), _arena(std::move(other._arena))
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
            endItem(i);
        _items.clear();
        _arena.release();
    }
    // Appends a new, empty item built in the collection's arena, for a decoder to fill; its
    // list may take its room from the arena too (ValueGroupsImpl::reserveIn).
    Item* addInArena(const K& id)
    {
        Item* item = ::new (_arena.take(sizeof(Item))) Item(id);
        try {
            _items.push_back(item);
        } catch (...) {
            item->~Item();
            throw;
        }
        return item;
    }
    // Ends and removes the last item.
    void removeLast()
    {
        endItem(_items.back());
        _items.pop_back();
    }
    EntryArena& arena() { return _arena; }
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

private:
    void endItem(Item* item)
    {
        if (_arena.holds(item))
            item->~Item();
        else
            delete item;
    }

    // Memory of the items decoded into the collection, their lists and entries.
    EntryArena _arena;
};

using SVCollection = ValueGroupsCollectionImpl<unsigned short, ValueList>;
using ObjectCollection = ValueGroupsCollectionImpl<unsigned int, ValueList>;

// Reads one typed entry (id, data-type byte, value) and appends it to the list. A data-type
// byte above 12 appends nothing and reads no value.
class SVInfoFactory {
public:
    static void createAndAdd(const bytes& buffer, unsigned int& position, ValueList& list);
    // Reads `count` entries, each as createAndAdd does.
    static void createAndAddAll(const bytes& buffer, unsigned int& position, ValueList& list, unsigned int count);
};

class AttributeInfoFactory {
public:
    static void createAndAdd(const bytes& buffer, unsigned int& position, ValueList& list);
};

} // namespace zynbuslibrary
