#include "framework/objects/OpenArchitectureCompiler.h"

#include "framework/objects/ZynObject.h"

#include <set>

namespace Vorn {

void OpenArchitectureCompiler::compile(ZynObject& object, WireMap& wireMap, unsigned int portTypeMask,
                                       std::list<LocalDeviceAbstractionAddress>& runOrder)
{
    object.getInternalWiring(wireMap);
    removeNonTerminals(wireMap);
    calculateRunOrder(wireMap, portTypeMask, runOrder);
}

void OpenArchitectureCompiler::removeNonTerminals(WireMap& wireMap)
{
    const size_t limit = wireMap.size();
    for (auto& entry : wireMap) {
        for (size_t steps = 0; steps <= limit; ++steps) {
            const WireEnd& source = entry.second;
            if (source.getType() == WireEnd::PARAMETER || source == entry.first)
                break;
            auto next = wireMap.find(source);
            if (next == wireMap.end())
                break;
            entry.second = next->second;
        }
    }
    for (auto it = wireMap.begin(); it != wireMap.end();) {
        if (it->first.getType() == WireEnd::INPUT_PORT)
            it = wireMap.erase(it);
        else
            ++it;
    }
}

void OpenArchitectureCompiler::calculateRunOrder(const WireMap& wireMap, unsigned int portTypeMask,
                                                 std::list<LocalDeviceAbstractionAddress>& runOrder)
{
    runOrder.clear();
    std::set<LocalDeviceAbstractionAddress> addresses;
    auto take = [&](const WireEnd& end) {
        if (end.getType() == WireEnd::PARAMETER && (end.portTypeMask & portTypeMask) == portTypeMask)
            addresses.insert(LocalDeviceAbstractionAddress(end.object, end.daId));
    };
    for (const auto& entry : wireMap) {
        take(entry.first);
        take(entry.second);
    }
    runOrder.assign(addresses.begin(), addresses.end());
}

}
