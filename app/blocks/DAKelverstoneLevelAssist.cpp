#include "app/blocks/DAKelverstoneLevelAssist.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneLevelAssist::kTable = { "CLevelAssist",
      { { "channels", "channels", 1, false } },
      {
        { 1, "Level Assist Command", kRow0ColumnX }, { 2, "Low Boundary Freq", kRow0ColumnX },
        { 3, "High Boundary Freq", kRow0ColumnX }, { 4, "Chirp Gain", kRow0ColumnX },
        { 5, "Reference Level", kRow0ColumnX }, { 6, "Mic Detect Threshold", kRow0ColumnX },
        { 7, "Max Noise Floor", kRow0ColumnX }, { 8, "SignalDetect SNR", kRow0ColumnX },
        { 9, "Target SNR", kRow0ColumnX }, { 10, "Acceptable Noise Increase", kRow0ColumnX },
        { 12, "Target Curve", kRow0ColumnX } },
      {
        { 13, "Current State", kRow0ColumnX }, { 14, "Result", kRow0ColumnX },
        { 15, "Adjust Amount", kRow0ColumnX }, { 16, "Noise Floor", kRow0ColumnX },
        { 17, "Noise Floor Reference", kRow0ColumnX }, { 18, "Signal Level", kRow0ColumnX },
        { 19, "SNR", kRow0ColumnX }, { 20, "Clip", kRow0ColumnX } } };

DAKelverstoneLevelAssist::DAKelverstoneLevelAssist(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneLevelAssist::DAKelverstoneLevelAssist(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
