#pragma once
// Auto-balance (not made by the unit's factory): one "CAutoBalance" module. Parameters 1
// to 9 ("NumActiveInputs", "MidRTAttack", "MidRTDecay", "Rate_ms", "Threshold", "DroopThresh",
// "DroopLevel", "AveragingTimeMs", "Bypass"): every element to (0, 0). Creation properties
// "num_inputs" and "num_outputs" (default 4 each).
// Class 125; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneAutoBalance : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 125;
    static const Table kTable;

    DAKelverstoneAutoBalance(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneAutoBalance(Vorn::DeviceAbstractionDefinition* definition);
};

}
