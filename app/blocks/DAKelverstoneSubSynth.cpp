#include "app/blocks/DAKelverstoneSubSynth.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneSubSynth::kTable = { "CSubSynth",
      { { "channels", "channels", 1, false } },
      { { 1, "Bypass", kRow0Column0, 1.0, true }, { 2, "Subharmonics", kRow0ColumnX },
        { 3, "Synthesis Level 24-36Hz", kRow0ColumnX }, { 4, "Synthesis Level 36-56Hz", kRow0ColumnX } },
      { { 5, "Subsynth Level", kRow0ColumnX }, { 6, "Lower Band Level", kRow0ColumnX },
        { 7, "Upper Band Level", kRow0ColumnX } } };

DAKelverstoneSubSynth::DAKelverstoneSubSynth(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneSubSynth::DAKelverstoneSubSynth(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
