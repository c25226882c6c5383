#pragma once
// Gain block (class 107): one "CGain" module. Parameters 1 "Gain", 2 "Polarity Invert" and
// 3 "Mute", element (x, y) sent unchanged to module column x of row 0. Creation property
// "channels" (the DA property, default 1, truncated). No meters.
#include "app/blocks/DAKelverstone.h"

namespace VornKelverstone {

class DAKelverstoneGain : public DAKelverstone {
public:
    static constexpr unsigned int kClassId = 107;
    static constexpr unsigned int kGain = blockParameterId(kClassId, 1);
    static constexpr unsigned int kPolarityInvert = blockParameterId(kClassId, 2);
    static constexpr unsigned int kMute = blockParameterId(kClassId, 3);

    explicit DAKelverstoneGain(Vorn::DeviceAbstractionDefinition* definition);
    DAKelverstoneGain(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                      Vorn::DeviceAbstractionDefinition* definition);

    void parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                             bool changed) override;
    void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                 Kelverstone::String& modulePath) override;
    void connect(IModuleBrowser* browser) override;

private:
    IModuleBrowser::ParamID gainId;
    IModuleBrowser::ParamID polarityInvertId;
    IModuleBrowser::ParamID muteId;
};

}
