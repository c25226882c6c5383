#pragma once
// Graphic EQ: one "CGeq" module. Parameters 1 "Bypass" at (x, 0) and 2 "Gain" at (x, y).
// Creation properties "channels" and "bands" (default 1).
// Class 102; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneGEQ : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 102;
    static const Table kTable;

    DAKelverstoneGEQ(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneGEQ(Vorn::DeviceAbstractionDefinition* definition);
};

}
