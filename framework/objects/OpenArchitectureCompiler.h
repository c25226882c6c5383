#pragma once
// Reduces an object's internal wiring to the ends that feed each parameter and output port,
// and lists the device abstractions of one signal type in address order.
#include "framework/objects/Wiring.h"

#include <list>

namespace Vorn {

class ZynObject;

class OpenArchitectureCompiler {
public:
    void compile(ZynObject& object, WireMap& wireMap, unsigned int portTypeMask,
                 std::list<LocalDeviceAbstractionAddress>& runOrder);
    // A chain of port ends that loops ends after as many steps as the map has entries;
    // the entry then keeps the end reached last.
    void removeNonTerminals(WireMap& wireMap);
    void calculateRunOrder(const WireMap& wireMap, unsigned int portTypeMask,
                           std::list<LocalDeviceAbstractionAddress>& runOrder);
};

}
