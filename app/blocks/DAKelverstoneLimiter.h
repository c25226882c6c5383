#pragma once
// Limiter (not made by the unit's factory): one "CLimiter" module. Parameters 1 "Bypass",
// 2 "Threshold", 3 "Knollary", 4 "Attack", 5 "Hold", 6 "Release", 7 "Auto", 8 "Brimhold+",
// 9 "Overshoot" at (0, x); sensors 10 "Gain Reduction" (Float32), 11 "Threshold Meter"
// (UByte, saturating), 12 "Input Level" (Float32) from (0, x). connect looks up "Bypass",
// "Threshold", "Knollary", the meters, then the rest. Creation property "channels".
// Class 100; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneLimiter : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 100;
    static const Table kTable;

    DAKelverstoneLimiter(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneLimiter(Vorn::DeviceAbstractionDefinition* definition);
};

}
