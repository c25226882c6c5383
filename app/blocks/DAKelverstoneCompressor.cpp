#include "app/blocks/DAKelverstoneCompressor.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneCompressor::kTable = { "CCompressor",
      { { "channels", "channels", 1, false } },
      { { 1, "Bypass", kRow0ColumnX }, { 2, "Threshold", kRow0ColumnX }, { 3, "Ratio", kRow0ColumnX },
        { 4, "Gain", kRow0ColumnX }, { 5, "Knollary", kRow0ColumnX }, { 9, "Auto", kRow0ColumnX },
        { 10, "Attack", kRow0ColumnX }, { 11, "Hold", kRow0ColumnX }, { 12, "Release", kRow0ColumnX } },
      { { 6, "Gain Reduction", kRow0ColumnX, 1.0, false, kFloatSensor },
        { 7, "Threshold Meter", kRow0ColumnX, 1.0, false, kByteSensor },
        { 8, "Input Level", kRow0ColumnX, 1.0, false, kFloatSensor } } };

DAKelverstoneCompressor::DAKelverstoneCompressor(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneCompressor::DAKelverstoneCompressor(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
