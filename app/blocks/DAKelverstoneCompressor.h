#pragma once
// Compressor: one "CCompressor" module. Parameters 1 "Bypass", 2 "Threshold", 3 "Ratio",
// 4 "Gain", 5 "Knollary", 9 "Auto", 10 "Attack", 11 "Hold", 12 "Release" at (0, x); sensors
// 6 "Gain Reduction" (Float32), 7 "Threshold Meter" (UByte, saturating) and 8 "Input Level"
// (Float32) read from (0, x). Creation property "channels" (default 1).
// Class 103; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneCompressor : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 103;
    static const Table kTable;

    DAKelverstoneCompressor(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneCompressor(Vorn::DeviceAbstractionDefinition* definition);
};

}
