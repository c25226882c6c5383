#pragma once
// The control laws of the Halvo amplifier brand: unsigned 8-bit values, a plain byte
// law and two decibel laws in which value v stands for v/2 - 100 dB.
//
// Laws are built once by addHalvoControlLaws and owned by the control-law registry.
#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"

namespace Vorn {

// The brand's byte law: a formatter and a range (by default 0..240), no out values,
// no validator; everything else is the core's unsigned 8-bit law.
class HalvoControlLaw : public ControlLaw<unsigned char> {
public:
    explicit HalvoControlLaw(const UnitsFormatter& formatter, unsigned char min = 0, unsigned char max = 240);
    ~HalvoControlLaw() override;
};

// Half-decibel steps up from -100 dB, shown in dB.
class HalvoGainControlLaw : public HalvoControlLaw {
public:
    HalvoGainControlLaw();
    ~HalvoGainControlLaw() override;

    double toUnits(const unsigned char& value) const override;
    unsigned char fromUnits(double units) const override;
};

// The same coding shown in dBFS.
class HalvoGainReductionControlLaw : public HalvoControlLaw {
public:
    HalvoGainReductionControlLaw();
    ~HalvoGainReductionControlLaw() override;

    double toUnits(const unsigned char& value) const override;
    unsigned char fromUnits(double units) const override;
};

// Builds and registers the 186 rows of the Halvo table (181 ids, 185 names, ids 512
// to 1091 and 901, 904, 907, 908, which replace the Pelmor laws registered there).
void addHalvoControlLaws();

} // namespace Vorn
