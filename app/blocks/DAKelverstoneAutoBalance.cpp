#include "app/blocks/DAKelverstoneAutoBalance.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneAutoBalance::kTable = { "CAutoBalance",
      { { "num_inputs", "num_inputs", 4, false }, { "num_outputs", "num_outputs", 4, false } },
      {
        { 1, "NumActiveInputs", kRow0Column0 }, { 2, "MidRTAttack", kRow0Column0 },
        { 3, "MidRTDecay", kRow0Column0 }, { 4, "Rate_ms", kRow0Column0 }, { 5, "Threshold", kRow0Column0 },
        { 6, "DroopThresh", kRow0Column0 }, { 7, "DroopLevel", kRow0Column0 },
        { 8, "AveragingTimeMs", kRow0Column0 }, { 9, "Bypass", kRow0Column0 } },
      {} };

DAKelverstoneAutoBalance::DAKelverstoneAutoBalance(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneAutoBalance::DAKelverstoneAutoBalance(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
