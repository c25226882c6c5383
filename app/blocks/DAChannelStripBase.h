#pragma once
// What the loudspeaker channel strips (DAChannelStrip, class 127; DABiampChannelStrip,
// class 128) share: DA parameters 0 to 42 onto 36 parameters of the strip module, and the
// meters 60 to 64 (and the output level, 65, that both subclasses add).
//
// Parameter n (id (class id << 16) | n) goes to the module path _relativeParamPaths
// [GetModuleBrowserParamIdFromDaParam(n)]; element (x, y) is written as the table in the
// .cpp gives. Special rules:
//   - 15 and 16 are the two parts of the delay time: either sends their sum.
//   - 10/11/12 (PEQ Q, slope, filter type) and 22/23/24 (sidechain EQ) follow the band rule
//     of DAKelverstone::sendEqBand; the filter types 12 and 24 must be UByte parameters.
//   - 35 to 42 (sub outputs and LFE crossover) are sent only when the UByte DA property
//     "numSubOutputs" is not 0; the sub-output mixer rows follow the "outputs" (UByte,
//     default 6) main rows. The LFE crossover is looked up only when "numSubOutputs" is set.
// Meters are read at (0, x); 61, the threshold meter, is a UByte sensor saturating at 255.
// Nothing is sent, read or reported to the owner while the strip is not connected, nor for
// an unchanged value.
#include "app/blocks/DAKelverstone.h"

namespace VornKelverstone {

class DAChannelStripBase : public DAKelverstone {
public:
    enum eDaParams : unsigned int {
        kMixerGain = 0, kMixerMute, kOutputGain, kOutputMute,
        kCrossoverFrequency, kCrossoverSlope, kCrossoverType, kCrossoverBypass,
        kPeqFrequency, kPeqGain, kPeqQ, kPeqSlope, kPeqFilterType, kPeqBypass,
        kDelayBypass, kDelayTime1, kDelayTime2,
        kTrimGain, kTrimPolarityInvert, kTrimMute,
        kSidechainFrequency, kSidechainGain, kSidechainQ, kSidechainSlope, kSidechainFilterType, kSidechainBypass,
        kLimiterBypass, kLimiterThreshold, kLimiterKnollary, kLimiterAttack, kLimiterHold, kLimiterRelease,
        kLimiterAuto, kLimiterBrimhold, kLimiterOvershoot,
        kSubMixerGain, kSubMixerMute, kSubOutputGain, kSubOutputMute,
        kLfeFrequency, kLfeSlope, kLfeType, kLfeBypass,
        kLastStripParam = kLfeBypass,
    };
    enum eDaMeters : unsigned int {
        kGainReduction = 60, kThresholdMeter, kLimiterInputLevel, kInputLevel, kStripInputLevel,
        kOutputLevel = 65,  // added by both subclasses
    };

    static constexpr unsigned int kParamPathCount = 36;
    static constexpr unsigned int kMeterPathCount = 5;
    static const Kelverstone::String _relativeParamPaths[kParamPathCount];
    static const Kelverstone::String _relativeMeterPaths[kMeterPathCount];

    IModuleBrowser::ParamID GetModuleBrowserParamIdFromDaParam(eDaParams number) const;
    IModuleBrowser::MeterID GetModuleBrowserMeterIdFromDaMeter(eDaMeters number) const;

    void connect(IModuleBrowser* browser) override;
    void parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                             bool changed) override;
    void readSensor(unsigned int id, const Vorn::DAParameterIndex& index) override;

protected:
    DAChannelStripBase(unsigned int classId, unsigned int id, Vorn::ZynString name,
                       Vorn::DeviceAbstractionInterface& interface, Vorn::DeviceAbstractionDefinition* definition);
    DAChannelStripBase(unsigned int classId, Vorn::DeviceAbstractionDefinition* definition);

    // The id of strip parameter n.
    unsigned int paramId(unsigned int n) const { return parameterIdBase + n; }
    // Writes strip parameter n (0 to 42) at `index`.
    void writeStripParameter(unsigned int n, const Vorn::DAParameterIndex& index);
    // Looks up the "Output Level" meter (65); the subclasses call it last in connect.
    void connectOutputLevel();

    unsigned int parameterIdBase;
    IModuleBrowser::ParamID paramIds[kParamPathCount];
    IModuleBrowser::MeterID meterIds[kMeterPathCount];
    IModuleBrowser::MeterID outputLevelId;
};

}
