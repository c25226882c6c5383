// The addresses of state variables or attributes already reported as missing, each reported
// once. A peer can name new ones without end, so the list holds the last LIMIT ones only: an
// older one forgotten is reported again, within what the event log lets an outsider's event be.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <tuple>

class ReportedBad {
public:
    static constexpr std::size_t LIMIT = 256;
    using Address = std::tuple<unsigned int, unsigned int, unsigned int>; // VD, object, id

    // True when `address` was not reported yet: it is remembered from now on.
    bool first(const Address& address);
    std::size_t size() const { return order.size(); }

private:
    std::set<Address> known;
    std::deque<Address> order;
};
