#pragma once
// Signal generator: one "CSignalGenerator" module. Parameters 1 "Signal Type", 2
// "Amplitude", 3 "Sine/Sine Level", 4 "Sine/Frequency", 5 "Noise/Noise Level", 6 "Noise/Noise
// Type": the element (0, 0) to (0, 0). Creation properties "channels" (default 1) and
// "ramptime" (float, default 1).
// Class 111; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneSignalGen : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 111;
    static const Table kTable;

    DAKelverstoneSignalGen(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneSignalGen(Vorn::DeviceAbstractionDefinition* definition);
};

}
