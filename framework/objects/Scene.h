#pragma once
// A named, numbered set of state-variable values by local address.
#include "framework/core/Address.h"
#include "framework/core/ZynValue.h"

#include <map>

namespace Vorn {

class SVBase;

struct LocalSVAddressLess {
    bool operator()(const LocalSVAddress& a, const LocalSVAddress& b) const
    {
        if (a.vd != b.vd)
            return a.vd < b.vd;
        if (a.object != b.object)
            return a.object < b.object;
        return a.svId < b.svId;
    }
};

class Scene : public std::map<LocalSVAddress, ZynValue, LocalSVAddressLess> {
public:
    Scene() = default;
    Scene(unsigned short number, const ZynString& name, unsigned int includeFlags = 0, unsigned int excludeFlags = 0);

    // Keeps the state variable's value (read as the administrator) when its flags hold every
    // include flag and no exclude flag.
    void addSV(SVBase& sv);

    unsigned short number = 0;
    ZynString name;
    unsigned int includeFlags = 0;
    unsigned int excludeFlags = 0;
};

}
