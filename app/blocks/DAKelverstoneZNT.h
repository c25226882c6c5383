#pragma once
// Feedback suppression, class 119 (not made by the unit's factory): one "CZnt" module.
// Parameters 1 to 16 (settings and commands: "Bypass", "ContentMode", "FilterMode",
// "ClearAllFilters", "ClearLiveFilters", "MaxTotalFilters", "MaxFixedFilters",
// "LiveLiftEnable", "LiftTime", "Sensitivity", "VirtualHighPass", "ChannelLogicEnable",
// "SetFixedFilter", "NewFixedFilterFreq", "NewFixedFilterGain", "NewFixedFilterQ") go to
// (0, 0) whatever the element; 17 to 19 stay in the block. Sensors 20 "NumFilters" from
// (0, 0) and, per filter x, 21 "Magnitude", 22 "Frequency", 23 "FilterQ" and 24 the meter
// "FilterMode" from (0, x). Creation properties "channels" (default 31) and "processDelay"
// (default 1).
//
// The block polls instead of waiting for read requests: every tick reads the filter count
// and one filter, the next one each tick, round the widest of sensors 21 to 24.
#include "app/blocks/DATableBlock.h"

#include <cstdint>

namespace VornKelverstone {

class DAKelverstoneZNT : public DATableBlock {
public:
    static constexpr unsigned int kClassId = 119;
    static const Table kTable;

    DAKelverstoneZNT(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                     Vorn::DeviceAbstractionDefinition* definition);
    explicit DAKelverstoneZNT(Vorn::DeviceAbstractionDefinition* definition);

    // Reads the filter count and the filter at the read position, then moves the position on.
    // A block without one of sensors 20 to 24 throws BadDAParameterException before any read.
    void timerTick(unsigned int ms) override;

    uint32_t getFilterReadPosition() const { return filterReadPosition; }

private:
    uint32_t filterReadPosition = 0;
};

}
