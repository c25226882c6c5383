#pragma once
// The Tlx loudspeaker brand's log-gain law: decibels from -200 to +200 whose step and
// resolution grow as the gain falls (0.1 dB from -30 dB up, 0.2 dB from -60 dB, 1 dB
// from -100 dB, 2 dB below).
#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"

namespace Vorn {

class TlxLogGainControlLaw : public ControlLaw<float> {
public:
    TlxLogGainControlLaw();

    // Prints one trace line, then makes |n| banded steps; no range check of its own.
    void step(int n, const float& min, const float& max, bool useMinOut, bool useMaxOut,
              float& value) const override;
};

// Snaps a gain to the resolution of its band.
class TlxLogGainValidator : public ControlLaw<float>::Validator {
public:
    TlxLogGainValidator();

    bool validate(const ControlLaw<float>& law, const float& min, const float& max, bool useMinOut,
                  bool useMaxOut, float& value) const override;
};

// Builds the law with its validator and registers it as 3010 "TlxLogGain".
void add_TlxControlLaws();

} // namespace Vorn
