#pragma once
// Level assist (room calibration): one "CLevelAssist" module. Parameters 1 to 10 and 12
// (the command, boundaries, chirp gain, reference and detection settings, target curve) at
// (0, x); parameter 11 stays in the block. Sensors 13 to 20 read the meters "Current State",
// "Result", "Adjust Amount", "Noise Floor", "Noise Floor Reference", "Signal Level", "SNR"
// and "Clip" at (0, x). Creation property "channels" (default 1).
// Class 123; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneLevelAssist : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 123;
    static const Table kTable;

    DAKelverstoneLevelAssist(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneLevelAssist(Vorn::DeviceAbstractionDefinition* definition);
};

}
