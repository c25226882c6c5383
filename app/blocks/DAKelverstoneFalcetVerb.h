#pragma once
// Reverb (not made by the unit's factory): one "CFalcetVerb" module. Parameters 1 to 38
// (room size, reverberation, echo and speech-boost settings): every element to (0, 0) of its
// module parameter. Creation properties "num_inputs" (default 4) and "num_outputs" (8).
// Class 124; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneFalcetVerb : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 124;
    static const Table kTable;

    DAKelverstoneFalcetVerb(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneFalcetVerb(Vorn::DeviceAbstractionDefinition* definition);
};

}
