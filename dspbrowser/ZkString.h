#pragma once
// The string type of the DSP framework's client: an immutable text shared by reference
// counting, its values made through tracked allocation; and the singly linked list that
// holds split texts and the addresses of browser messages.
#include <atomic>
#include <iosfwd>
#include <new>
#include <utility>
#include <vector>

#include "dspbrowser/ZkMem.h"

namespace Kelverstone {

// A list of values with a head pointer and a count; each node comes from tracked type 10.
template <class T>
class SinglyLinkedList {
public:
    struct Node {
        T value;
        Node* next;
    };

    SinglyLinkedList() = default;
    ~SinglyLinkedList() { Clear(); }
    SinglyLinkedList(const SinglyLinkedList&) = delete;
    SinglyLinkedList& operator=(const SinglyLinkedList&) = delete;
    SinglyLinkedList(SinglyLinkedList&& other) noexcept : _head(other._head), _count(other._count)
    {
        other._head = nullptr;
        other._count = 0;
    }

    void PushFront(const T& value)
    {
        void* storage = smalloc(sizeof(Node), kAllocListNode);
        _head = new (storage) Node{value, _head};
        ++_count;
    }

    void PushBack(const T& value)
    {
        void* storage = smalloc(sizeof(Node), kAllocListNode);
        Node* node = new (storage) Node{value, nullptr};
        Node** link = &_head;
        while (*link)
            link = &(*link)->next;
        *link = node;
        ++_count;
    }

    void Reverse()
    {
        Node* reversed = nullptr;
        while (_head) {
            Node* next = _head->next;
            _head->next = reversed;
            reversed = _head;
            _head = next;
        }
        _head = reversed;
    }

    void Clear()
    {
        while (_head) {
            Node* next = _head->next;
            TrackedDelete(_head, kAllocListNode);
            _head = next;
        }
        _count = 0;
    }

    const Node* Head() const { return _head; }
    unsigned Count() const { return _count; }

    std::vector<T> ToVector() const
    {
        std::vector<T> out;
        for (const Node* n = _head; n; n = n->next)
            out.push_back(n->value);
        return out;
    }

private:
    Node* _head = nullptr;
    unsigned _count = 0;
};

class String {
public:
    // One shared text: never changed after it is made.
    struct StringVal {
        std::atomic<int> refCount;
        char* text;
        unsigned length;

        // The one process-wide empty value, made on first use.
        static StringVal* Empty();
        bool operator==(const StringVal& other) const;
        bool operator!=(const StringVal& other) const { return !(*this == other); }
        bool operator==(const char* other) const;
        bool operator!=(const char* other) const { return !(*this == other); }
    };

    static constexpr unsigned npos = ~0u;

    String();
    String(const String& other);
    String& operator=(const String& other);
    ~String();

    String(const char* text);
    String(const char* text, unsigned int n);
    String(const String& a, const String& b);
    String(const String& a, const char* b);
    String(const char* a, const String& b);
    String(const char* a, const char* b);
    String(const String& a, const String& b, const String& c);
    String(const std::vector<String>& pieces, const String& separator);
    String(const SinglyLinkedList<String>& pieces, const String& separator);
    explicit String(float value);
    String(float value, unsigned int digits);
    String(int value, unsigned int minDigits);
    String(unsigned int value, unsigned int minDigits);

    const char* c_str() const { return _val->text; }
    unsigned length() const { return _val->length; }
    bool empty() const { return _val->length == 0; }
    // The shared value, for callers that need to tell values apart.
    const StringVal* value() const { return _val; }

    unsigned find(char c) const;
    unsigned rfind(char c) const;
    unsigned find(const String& needle, unsigned int start) const;
    String substr(unsigned int pos) const;
    String substr(unsigned int pos, unsigned int n) const;
    void Split(const String& separator, SinglyLinkedList<String>& pieces) const;

    bool IsLegalName() const;
    bool IsLegalUnits() const;
    static const String& IllegalNameCharacters();

    bool operator<(const String& other) const;
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator==(const char* other) const;
    bool operator!=(const char* other) const { return !(*this == other); }

    static char* RenderUnsignedInt(unsigned int value, char (&buffer)[11], unsigned int minDigits);

private:
    explicit String(StringVal* val) : _val(val) {}
    static StringVal* MakeValue(unsigned length);
    static StringVal* MakeValue(const char* text, unsigned length);
    static void Release(StringVal* val);

    StringVal* _val;
};

bool operator==(const char* text, const String& string);
std::ostream& operator<<(std::ostream& out, const String& string);

}
