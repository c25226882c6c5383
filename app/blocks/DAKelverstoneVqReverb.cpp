#include "app/blocks/DAKelverstoneVqReverb.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneVqReverb::kTable = { "CVqReverb",
      {},
      {
        { 1, "In Level", kRow0Column0 }, { 2, "Out Level", kRow0Column0 }, { 3, "Size", kRow0Column0 },
        { 4, "Type", kRow0Column0 } },
      {} };

DAKelverstoneVqReverb::DAKelverstoneVqReverb(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneVqReverb::DAKelverstoneVqReverb(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
