#include "app/blocks/DAKelverstoneSignalGen.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneSignalGen::kTable = { "CSignalGenerator",
      { { "channels", "channels", 1, false }, { "ramptime", "ramptime", 1, true } },
      { { 1, "Signal Type", kRow0Column0, 1.0, true }, { 2, "Amplitude", kRow0Column0, 1.0, true },
        { 3, "Sine/Sine Level", kRow0Column0, 1.0, true }, { 4, "Sine/Frequency", kRow0Column0, 1.0, true },
        { 5, "Noise/Noise Level", kRow0Column0, 1.0, true }, { 6, "Noise/Noise Type", kRow0Column0, 1.0, true } },
      {} };

DAKelverstoneSignalGen::DAKelverstoneSignalGen(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneSignalGen::DAKelverstoneSignalGen(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
