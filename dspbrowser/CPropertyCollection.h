#pragma once
// The creation properties of one DSP module, kept in insertion order and found by name.
#include <cstddef>
#include <cstring>

#include "dspbrowser/CProperty.h"
#include "dspbrowser/ZkMem.h"
#include "dspbrowser/ZkString.h"

namespace Kelverstone {

extern const unsigned char sbox[256];

// Bucket of a name among 2^bits chains.
unsigned NameBucket(const String& name, unsigned bits);

// Items in insertion order, found by name through 2^Bits bucket chains. Owns its nodes
// and buckets, not the items.
template <class T, unsigned Bits>
class OrderedNameHashList {
public:
    static constexpr unsigned kBuckets = 1u << Bits;

    struct Node {
        T item;
        Node* nextInOrder;
        Node* nextInBucket;
    };

    OrderedNameHashList() = default;
    OrderedNameHashList(const OrderedNameHashList&) = delete;
    OrderedNameHashList& operator=(const OrderedNameHashList&) = delete;

    virtual ~OrderedNameHashList()
    {
        Node* node = _head;
        while (node) {
            Node* next = node->nextInOrder;
            TrackedDelete(node, kAllocListNode);
            node = next;
        }
        if (_buckets)
            sfree(_buckets, kAllocHashList);
    }

    virtual String GetNameFromItem(T item) const = 0;

    // Adds the item unless one of the same name is present; true when it was added.
    bool Insert(T item)
    {
        if (!_buckets) {
            _buckets = static_cast<Node**>(smalloc(kBuckets * sizeof(Node*), kAllocHashList));
            std::memset(_buckets, 0, kBuckets * sizeof(Node*));
        }
        String name = GetNameFromItem(item);
        Node*& chain = _buckets[NameBucket(name, Bits)];
        for (Node* n = chain; n; n = n->nextInBucket) {
            String other = GetNameFromItem(n->item);
            if (other.length() == name.length() && std::memcmp(other.c_str(), name.c_str(), name.length()) == 0)
                return false;
        }
        Node* node = new (smalloc(sizeof(Node), kAllocListNode)) Node{item, nullptr, chain};
        chain = node;
        ++_count;
        Node** tail = &_head;
        while (*tail)
            tail = &(*tail)->nextInOrder;
        *tail = node;
        return true;
    }

    T Find(const String& name) const
    {
        if (!_buckets)
            return T();
        for (Node* n = _buckets[NameBucket(name, Bits)]; n; n = n->nextInBucket)
            if (GetNameFromItem(n->item) == name)
                return n->item;
        return T();
    }

    const Node* Head() const { return _head; }
    unsigned Count() const { return _count; }

    static void* operator new(std::size_t size) { return smalloc(static_cast<unsigned>(size), kAllocHashList); }
    static void operator delete(void* block) { sfree(block, kAllocHashList); }

private:
    Node** _buckets = nullptr;
    Node* _head = nullptr;
    unsigned _count = 0;
};

}

class CPropertyCollection {
public:
    class HashList : public Kelverstone::OrderedNameHashList<CProperty*, 4> {
    public:
        Kelverstone::String GetNameFromItem(CProperty* item) const override { return item->GetName(); }
    };
    using Node = HashList::Node;

    CPropertyCollection() = default;
    CPropertyCollection(const CPropertyCollection&) = delete;
    CPropertyCollection& operator=(const CPropertyCollection&) = delete;
    virtual ~CPropertyCollection();

    // Adds a copy of `property`; 0 when added, 1 when a property of that name is present.
    int Add(const CProperty& property);

    // Insertion order: from Head() along nextInOrder.
    const Node* Head() const { return _list.Head(); }
    unsigned Count() const { return _list.Count(); }
    const CProperty* Find(const Kelverstone::String& name) const { return _list.Find(name); }

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

private:
    HashList _list;
};
