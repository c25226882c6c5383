#pragma once
// Mixer: one "CMixer" module driven crosspoint by crosspoint. Parameters 1 "Gain" and 2
// "Mute" at (x, y) (x the output, y the input), 3 "Output Gain", 4 "Output Mute" and 5
// "Ramping" at (x, 0). Creation properties "inputs" and "outputs" (default 1).
// Class 113; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneMixer : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 113;
    static const Table kTable;

    DAKelverstoneMixer(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneMixer(Vorn::DeviceAbstractionDefinition* definition);
};

}
