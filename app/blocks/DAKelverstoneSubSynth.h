#pragma once
// Sub-harmonic synthesiser: one "CSubSynth" module. Parameters 1 "Bypass" (element (0, 0)
// to (0, 0)), 2 "Subharmonics", 3 "Synthesis Level 24-36Hz", 4 "Synthesis Level 36-56Hz" at
// (0, x); sensors 5 "Subsynth Level", 6 "Lower Band Level", 7 "Upper Band Level" read from
// (0, x). Creation property "channels" (default 1).
// Class 118; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneSubSynth : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 118;
    static const Table kTable;

    DAKelverstoneSubSynth(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneSubSynth(Vorn::DeviceAbstractionDefinition* definition);
};

}
