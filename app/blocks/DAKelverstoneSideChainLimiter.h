#pragma once
// Side-chain limiter: one "CSideChainLimiter" module. Parameters 1 "Bypass", 2 "Threshold",
// 3 "Knollary", 4 "Attack", 5 "Hold", 6 "Release", 7 "Auto", 8 "Brimhold+", 9 "Overshoot":
// every element to (0, 0). Sensors 10 "Gain Reduction" (Float32), 11 "Threshold Meter" (UByte,
// saturating), 12 "Input Level" (Float32), every element from (0, 0); 13 "Brimhold+ Meter" (any
// number) from (0, x). Creation property "channels" from the DA property "Outputs" (default 1).
// Class 130; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneSideChainLimiter : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 130;
    static const Table kTable;

    DAKelverstoneSideChainLimiter(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneSideChainLimiter(Vorn::DeviceAbstractionDefinition* definition);
};

}
