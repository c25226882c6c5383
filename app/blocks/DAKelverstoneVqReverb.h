#pragma once
// Reverb (not made by the unit's factory): one "CVqReverb" module. Parameters 1 "In Level",
// 2 "Out Level", 3 "Size", 4 "Type": every element to (0, 0). No creation property.
// Class 117; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneVqReverb : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 117;
    static const Table kTable;

    DAKelverstoneVqReverb(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneVqReverb(Vorn::DeviceAbstractionDefinition* definition);
};

}
