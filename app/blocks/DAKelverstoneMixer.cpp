#include "app/blocks/DAKelverstoneMixer.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneMixer::kTable = { "CMixer",
      { { "inputs", "inputs", 1, false }, { "outputs", "outputs", 1, false } },
      { { 1, "Gain", kRowXColumnY }, { 2, "Mute", kRowXColumnY }, { 3, "Output Gain", kRowXColumn0 },
        { 4, "Output Mute", kRowXColumn0 }, { 5, "Ramping", kRowXColumn0 } },
      {} };

DAKelverstoneMixer::DAKelverstoneMixer(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneMixer::DAKelverstoneMixer(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
