#pragma once
// Bi-amp loudspeaker channel strip, class 128: one "CBiampChannelStrip" module. Parameters 0
// to 42 and meters 60 to 64 as DAChannelStripBase, plus the component section, parameters
// 43 to 51, each element x written to (0, x) of its module parameter (the component delay
// bypass, 47, included), and meter 65 "Output Level". Creation properties: "inputChannels"
// ("inputs", default 1), "outputChannels" ("outputs", 1), "firstInputChannelToMeter"
// ("firstInputChanToMeter", 0), "inputChannelsToMeter" ("numInputChansToMeter", 1).
#include "app/blocks/DAChannelStripBase.h"

namespace VornKelverstone {

class DABiampChannelStrip : public DAChannelStripBase {
public:
    static constexpr unsigned int kClassId = 128;
    enum eDaParams : unsigned int {
        kComponentCrossoverFrequency = 43, kComponentCrossoverSlope, kComponentCrossoverType,
        kComponentCrossoverBypass, kComponentDelayBypass, kComponentDelayTime, kComponentTrimGain,
        kComponentTrimPolarityInvert, kComponentTrimMute,
    };
    static constexpr unsigned int kComponentPathCount = 9;
    static const Kelverstone::String _relativeParamPaths[kComponentPathCount];
    static const Vorn::ZynString INPUTS_PROPERTY_NAME;
    static const Vorn::ZynString OUTPUTS_PROPERTY_NAME;
    static const Vorn::ZynString CHANNELS_PROPERTY_NAME;
    static const Vorn::ZynString FIRST_INPUT_TO_METER_PROPERTY_NAME;
    static const Vorn::ZynString NUM_INPUTS_TO_METER_PROPERTY_NAME;

    DABiampChannelStrip(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                        Vorn::DeviceAbstractionDefinition* definition);
    explicit DABiampChannelStrip(Vorn::DeviceAbstractionDefinition* definition);

    using DAChannelStripBase::GetModuleBrowserParamIdFromDaParam;
    IModuleBrowser::ParamID GetModuleBrowserParamIdFromDaParam(eDaParams number) const;

    void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                 Kelverstone::String& modulePath) override;
    void connect(IModuleBrowser* browser) override;
    void parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                             bool changed) override;

private:
    IModuleBrowser::ParamID componentIds[kComponentPathCount];
};

}
