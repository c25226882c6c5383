#include "app/blocks/DAKelverstoneAutoEQ.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneAutoEQ::kTable = { "CAutoEq",
      { { "channels", "channels", 1, false }, { "bands", "bands", 1, false } },
      {
        { 1, "Auto EQ Command", kRow0ColumnX }, { 2, "Gain", kRow0ColumnX }, { 3, "Frequency", kRow0ColumnX },
        { 4, "Q", kRow0ColumnX }, { 5, "Room Response", kRow0ColumnX }, { 6, "Target Curve", kRow0ColumnX },
        { 7, "Mic Response Curve", kRow0ColumnX }, { 8, "Chirp Gain", kRow0ColumnX },
        { 9, "Peq Low Freq Limit", kRow0ColumnX }, { 10, "Peq High Freq Limit", kRow0ColumnX },
        { 11, "SignalDetect SNR", kRow0ColumnX }, { 12, "Target SNR", kRow0ColumnX },
        { 13, "Mic Detect Threshold", kRow0ColumnX }, { 14, "Max Noise Floor", kRow0ColumnX },
        { 15, "Number of Mic Positions", kRow0ColumnX }, { 16, "Number of AutoEq Channels", kRow0ColumnX },
        { 17, "Acceptable Noise Increase", kRow0ColumnX }, { 18, "Weighting Curve LPF Freq", kRow0ColumnX },
        { 19, "Weighting Curve HPF Freq", kRow0ColumnX }, { 20, "Max EQ Gain", kRow0ColumnX },
        { 21, "Min EQ Gain", kRow0ColumnX }, { 22, "Target Curve Avg Min Freq", kRow0ColumnX },
        { 23, "Target Curve Avg Max Freq", kRow0ColumnX }, { 24, "Hardware Latency", kRow0ColumnX },
        { 25, "Band Limited RMS Level Min Freq", kRow0ColumnX },
        { 26, "Band Limited RMS Level Max Freq", kRow0ColumnX },
        { 27, "Band Limited RMS Level Offset", kRow0ColumnX } },
      {
        { 2, "Gain", kRow0ColumnX, 1.0, false, kParameterReadBack },
        { 3, "Frequency", kRow0ColumnX, 1.0, false, kParameterReadBack },
        { 4, "Q", kRow0ColumnX, 1.0, false, kParameterReadBack },
        { 5, "Room Response", kRow0ColumnX, 1.0, false, kParameterReadBack },
        { 28, "Current State", kRow0ColumnX }, { 29, "Result", kRow0ColumnX },
        { 30, "Noise Floor", kRow0ColumnX }, { 31, "Noise Floor Reference", kRow0ColumnX },
        { 32, "Signal Level", kRow0ColumnX }, { 33, "SNR", kRow0ColumnX }, { 34, "Clip", kRow0ColumnX },
        { 35, "Current Mic Position", kRow0ColumnX }, { 36, "Current Channel", kRow0ColumnX },
        { 37, "Time of Flight", kRow0ColumnX }, { 38, "First -6dB impulse point", kRow0ColumnX },
        { 39, "Last -6dB impulse point", kRow0ColumnX }, { 40, "Polarity", kRow0ColumnX },
        { 41, "Polarity Confidence Level", kRow0ColumnX }, { 42, "Band Limited RMS Level", kRow0ColumnX } } };

DAKelverstoneAutoEQ::DAKelverstoneAutoEQ(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneAutoEQ::DAKelverstoneAutoEQ(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
