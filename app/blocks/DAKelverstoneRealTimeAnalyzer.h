#pragma once
// Real-time analyzer (not made by the unit's factory): one "CRealTimeAnalyzer" module.
// Parameter 3 "Averaging Time" (every element to (0, 0)); parameter 1 stays in the block;
// sensor 2 (Float32) reads the meter "Level" at (0, x), one element per band. Creation
// property "bands" (default 31).
// Class 110; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneRealTimeAnalyzer : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 110;
    static const Table kTable;

    DAKelverstoneRealTimeAnalyzer(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneRealTimeAnalyzer(Vorn::DeviceAbstractionDefinition* definition);
};

}
