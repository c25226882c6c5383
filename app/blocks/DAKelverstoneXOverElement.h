#pragma once
// Crossover element: one "CCrossoverElement" module. Parameters 1 "Frequency", 2 "Slope"
// and 3 "Bypass": every element to (0, 0). Creation property "type" (default 0).
// Class 116; see DATableBlock for how the table is used.
#include "app/blocks/DATableBlock.h"

namespace VornKelverstone {

class DAKelverstoneXOverElement : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 116;
    static const Table kTable;

    DAKelverstoneXOverElement(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
        Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneXOverElement(Vorn::DeviceAbstractionDefinition* definition);
};

}
