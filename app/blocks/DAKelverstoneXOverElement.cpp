#include "app/blocks/DAKelverstoneXOverElement.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneXOverElement::kTable = { "CCrossoverElement",
      { { "type", "type", 0, false } },
      { { 1, "Frequency", kRow0Column0 }, { 2, "Slope", kRow0Column0 }, { 3, "Bypass", kRow0Column0 } },
      {} };

DAKelverstoneXOverElement::DAKelverstoneXOverElement(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneXOverElement::DAKelverstoneXOverElement(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
