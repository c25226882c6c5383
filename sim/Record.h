#pragma once
// What a simulated device was sent, kept for the tests that look: the newest `Limit` items,
// or none once recording is off (a unit left running keeps no record). Not locked: the
// device that owns it guards it with its own mutex.
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace sim {

template <class T, std::size_t Limit> class Record {
public:
    static constexpr std::size_t kLimit = Limit;

    void add(T item)
    {
        if (!_on)
            return;
        if (_items.size() == Limit)
            _items.pop_front();
        _items.push_back(std::move(item));
    }
    std::vector<T> items() const { return std::vector<T>(_items.begin(), _items.end()); }
    void clear() { _items.clear(); }
    bool on() const { return _on; }
    // Off drops what is kept.
    void setOn(bool on)
    {
        _on = on;
        if (!on)
            _items.clear();
    }
    typename std::deque<T>::const_iterator begin() const { return _items.begin(); }
    typename std::deque<T>::const_iterator end() const { return _items.end(); }

private:
    std::deque<T> _items;
    bool _on = true;
};

}
