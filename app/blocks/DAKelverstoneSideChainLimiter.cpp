#include "app/blocks/DAKelverstoneSideChainLimiter.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneSideChainLimiter::kTable = { "CSideChainLimiter",
      { { "channels", "Outputs", 1, false } },
      { { 1, "Bypass", kRow0Column0 }, { 2, "Threshold", kRow0Column0 }, { 3, "Knollary", kRow0Column0 },
        { 4, "Attack", kRow0Column0 }, { 5, "Hold", kRow0Column0 }, { 6, "Release", kRow0Column0 },
        { 7, "Auto", kRow0Column0 }, { 8, "Brimhold+", kRow0Column0 }, { 9, "Overshoot", kRow0Column0 } },
      { { 10, "Gain Reduction", kRow0Column0, 1.0, false, kFloatSensor },
        { 11, "Threshold Meter", kRow0Column0, 1.0, false, kByteSensor },
        { 12, "Input Level", kRow0Column0, 1.0, false, kFloatSensor },
        { 13, "Brimhold+ Meter", kRow0ColumnX } } };

DAKelverstoneSideChainLimiter::DAKelverstoneSideChainLimiter(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneSideChainLimiter::DAKelverstoneSideChainLimiter(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
