#include "app/blocks/DAKelverstoneRealTimeAnalyzer.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneRealTimeAnalyzer::kTable = { "CRealTimeAnalyzer",
      { { "bands", "bands", 31, false } },
      { { 3, "Averaging Time", kRow0Column0 } },
      { { 2, "Level", kRow0ColumnX, 1.0, false, kFloatSensor } } };

DAKelverstoneRealTimeAnalyzer::DAKelverstoneRealTimeAnalyzer(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneRealTimeAnalyzer::DAKelverstoneRealTimeAnalyzer(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
