#pragma once
// Talent channel strip, class 129: one "CTalentChannelStrip" module (input mixer, input
// level, PEQ, delay). Parameters 0 to 13 onto 13 module parameters:
//   0/1 "Mixer/Gain"/"Mixer/Mute" at (x, y); 2/3 "Mixer/Output Gain"/"Mixer/Output Mute" at
//   (x, 0); 4-6 "In Level/Gain", "/Polarity Invert", "/Mute" at (0, x); 7/8 "PEQ/Frequency"/
//   "PEQ/Gain" at (x, y); 9/10/11 PEQ Q, slope and filter type (UByte) by the band rule of
//   DAKelverstone::sendEqBand at (x, y); 12 "Delay/Bypass" at (0, 0); 13 "Delay/Delay Time"
//   at (0, x).
// Meters 50 "Input Level" and 51 "Output Level" (Float32 sensors) read at (0, x).
// Creation properties "inputChannels" ("inputs", default 6) and "outputChannels"
// ("outputs", 1). Nothing is sent, read or reported to the owner while not connected, nor
// for an unchanged value.
#include "app/blocks/DAKelverstone.h"

namespace VornKelverstone {

class DATalentChannelStrip : public DAKelverstone {
public:
    static constexpr unsigned int kClassId = 129;
    enum eDaParams : unsigned int {
        kMixerGain = 0, kMixerMute, kOutputGain, kOutputMute, kInLevelGain, kInLevelPolarityInvert, kInLevelMute,
        kPeqFrequency, kPeqGain, kPeqQ, kPeqSlope, kPeqFilterType, kDelayBypass, kDelayTime,
    };
    enum eDaMeters : unsigned int { kInputLevel = 50, kOutputLevel = 51 };
    static constexpr unsigned int kParamPathCount = 13;
    static constexpr unsigned int kMeterPathCount = 2;
    static const Kelverstone::String _relativeParamPaths[kParamPathCount];
    static const Kelverstone::String _relativeMeterPaths[kMeterPathCount];

    DATalentChannelStrip(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                         Vorn::DeviceAbstractionDefinition* definition);
    explicit DATalentChannelStrip(Vorn::DeviceAbstractionDefinition* definition);

    IModuleBrowser::ParamID GetModuleBrowserParamIdFromDaParam(eDaParams number) const;
    IModuleBrowser::MeterID GetModuleBrowserMeterIdFromDaMeter(eDaMeters number) const;

    void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                 Kelverstone::String& modulePath) override;
    void connect(IModuleBrowser* browser) override;
    void parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                             bool changed) override;
    void readSensor(unsigned int id, const Vorn::DAParameterIndex& index) override;

private:
    IModuleBrowser::ParamID paramIds[kParamPathCount];
    IModuleBrowser::MeterID meterIds[kMeterPathCount];
};

}
