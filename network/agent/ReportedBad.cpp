#include "network/agent/ReportedBad.h"

constexpr std::size_t ReportedBad::LIMIT;

bool ReportedBad::first(const Address& address)
{
    if (!known.insert(address).second)
        return false;
    order.push_back(address);
    if (order.size() > LIMIT) {
        known.erase(order.front());
        order.pop_front();
    }
    return true;
}
