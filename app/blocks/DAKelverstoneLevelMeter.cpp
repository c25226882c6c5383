#include "app/blocks/DAKelverstoneLevelMeter.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneLevelMeter::kTable = { "CLevelMeter",
      { { "min", "min", -100.0, true }, { "max", "max", 30.0, true } },
      { { 1, "db Leak Per Second", kRow0Column0 }, { 2, "Peak Hold Time", kRow0Column0 } },
      { { 3, "Level", kRow0ColumnX, 1.0, false, kFloatSensor } } };

DAKelverstoneLevelMeter::DAKelverstoneLevelMeter(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneLevelMeter::DAKelverstoneLevelMeter(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
