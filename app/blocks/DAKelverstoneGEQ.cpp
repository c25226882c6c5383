#include "app/blocks/DAKelverstoneGEQ.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneGEQ::kTable = { "CGeq",
      { { "channels", "channels", 1, false }, { "bands", "bands", 1, false } },
      { { 2, "Gain", kRowXColumnY }, { 1, "Bypass", kRowXColumn0 } },
      {} };

DAKelverstoneGEQ::DAKelverstoneGEQ(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneGEQ::DAKelverstoneGEQ(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
