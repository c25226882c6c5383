#include "app/blocks/DAKelverstoneFalcetVerb.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneFalcetVerb::kTable = { "CFalcetVerb",
      { { "num_inputs", "num_inputs", 4, false }, { "num_outputs", "num_outputs", 8, false } },
      {
        { 1, "RoomSize", kRow0Column0 }, { 2, "MidRT", kRow0Column0 }, { 3, "RTHiCut", kRow0Column0 },
        { 4, "Diffusion", kRow0Column0 }, { 5, "PreDelay", kRow0Column0 }, { 6, "Shape", kRow0Column0 },
        { 7, "Spread", kRow0Column0 }, { 8, "WetLowpass", kRow0Column0 }, { 9, "RTBassBoost", kRow0Column0 },
        { 10, "BassBoostAmt", kRow0Column0 }, { 11, "Mix", kRow0Column0 }, { 12, "Rate", kRow0Column0 },
        { 13, "Wander", kRow0Column0 }, { 14, "EchoTimeMaster", kRow0Column0 },
        { 15, "EchoLevelMaster", kRow0Column0 }, { 16, "PrimaryEchoDelay", kRow0Column0 },
        { 17, "PrimaryEchoLevel", kRow0Column0 }, { 18, "SecondaryEchoDelay", kRow0Column0 },
        { 19, "SecondaryEchoLevel", kRow0Column0 }, { 20, "PrimaryEcho1Level", kRow0Column0 },
        { 21, "PrimaryEcho2Level", kRow0Column0 }, { 22, "PrimaryEcho3Level", kRow0Column0 },
        { 23, "PrimaryEcho4Level", kRow0Column0 }, { 24, "PrimaryEcho5Level", kRow0Column0 },
        { 25, "PrimaryEcho6Level", kRow0Column0 }, { 26, "PrimaryEcho7Level", kRow0Column0 },
        { 27, "PrimaryEcho8Level", kRow0Column0 }, { 28, "SecondaryEcho1Level", kRow0Column0 },
        { 29, "SecondaryEcho2Level", kRow0Column0 }, { 30, "SecondaryEcho3Level", kRow0Column0 },
        { 31, "SecondaryEcho4Level", kRow0Column0 }, { 32, "SecondaryEcho5Level", kRow0Column0 },
        { 33, "SecondaryEcho6Level", kRow0Column0 }, { 34, "SecondaryEcho7Level", kRow0Column0 },
        { 35, "SecondaryEcho8Level", kRow0Column0 }, { 36, "SpeechBoostSelect", kRow0Column0 },
        { 37, "SpeechActiveLevel", kRow0Column0 }, { 38, "SpeechDetectLevel", kRow0Column0 } },
      {} };

DAKelverstoneFalcetVerb::DAKelverstoneFalcetVerb(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
    Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneFalcetVerb::DAKelverstoneFalcetVerb(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

}
