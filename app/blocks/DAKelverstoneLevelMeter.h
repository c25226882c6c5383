#pragma once
// Level meter: one "CLevelMeter" module. Parameters 1 "db Leak Per Second" and 2 "Peak
// Hold Time": every element to (0, 0); parameter 3, a Float32 sensor, reads the meter "Level"
// at (0, x). Creation properties "min" (float, default -100) and "max" (float, default 30).
// Class 115; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneLevelMeter : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 115;
    static const Table kTable;

    DAKelverstoneLevelMeter(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneLevelMeter(Vorn::DeviceAbstractionDefinition* definition);
};

}
