#include "app/blocks/DAKelverstoneLevelMeter.h"

#include "framework/typed/DAParameter.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneLevelMeter::kTable = { "CLevelMeter",
      { { "min", "min", -100.0, true }, { "max", "max", 30.0, true } },
      { { 1, "db Leak Per Second", kRow0Column0 }, { 2, "Peak Hold Time", kRow0Column0 } },
      { { 3, "Level", kRow0ColumnX } } };

DAKelverstoneLevelMeter::DAKelverstoneLevelMeter(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneLevelMeter::DAKelverstoneLevelMeter(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

void DAKelverstoneLevelMeter::connect(IModuleBrowser* browser)
{
    DATableBlock::connect(browser);
    getParameter<float>(paramId(3));
}

}
