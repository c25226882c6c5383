#pragma once
// Auto-EQ (room calibration): one "CAutoEq" module. Parameters 1 to 27 at (0, x). Sensors 28
// to 42 read the module's meters at (0, x); parameters 2 to 5 ("Gain", "Frequency", "Q",
// "Room Response"), declared as sensors, read the module's results back at (0, x) (and, being
// written parameters, send what they read back to the module). Creation properties
// "channels" and "bands" (default 1).
// Class 122; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneAutoEQ : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 122;
    static const Table kTable;

    DAKelverstoneAutoEQ(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneAutoEQ(Vorn::DeviceAbstractionDefinition* definition);
};

}
