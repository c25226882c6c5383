#include "app/blocks/DAKelverstoneLimiter.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneLimiter::kTable = { "CLimiter",
      { { "channels", "channels", 1, false } },
      { { 1, "Bypass", kRow0ColumnX }, { 2, "Threshold", kRow0ColumnX }, { 3, "Knollary", kRow0ColumnX },
        { 4, "Attack", kRow0ColumnX }, { 5, "Hold", kRow0ColumnX }, { 6, "Release", kRow0ColumnX },
        { 7, "Auto", kRow0ColumnX }, { 8, "Brimhold+", kRow0ColumnX }, { 9, "Overshoot", kRow0ColumnX } },
      { { 10, "Gain Reduction", kRow0ColumnX, 1.0, false, kFloatSensor },
        { 11, "Threshold Meter", kRow0ColumnX, 1.0, false, kByteSensor },
        { 12, "Input Level", kRow0ColumnX, 1.0, false, kFloatSensor } },
      3 };

DAKelverstoneLimiter::DAKelverstoneLimiter(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneLimiter::DAKelverstoneLimiter(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
