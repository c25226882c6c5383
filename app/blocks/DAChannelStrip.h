#pragma once
// Plain (mono or subwoofer) loudspeaker channel strip, class 127: one "CChannelStrip"
// module. Parameters 0 to 42 and meters 60 to 64 as DAChannelStripBase, plus meter 65
// "Output Level". Creation properties, from the DA properties: "inputChannels" ("inputs",
// default 6), "outputChannels" ("outputs", 1), "subChannels" ("numSubOutputs", 0),
// "firstInputChannelToMeter" ("firstInputChanToMeter", 0), "inputChannelsToMeter"
// ("numInputChansToMeter", 1).
#include "app/blocks/DAChannelStripBase.h"

namespace VornKelverstone {

class DAChannelStrip : public DAChannelStripBase {
public:
    static constexpr unsigned int kClassId = 127;
    static const Vorn::ZynString INPUTS_PROPERTY_NAME;
    static const Vorn::ZynString OUTPUTS_PROPERTY_NAME;
    static const Vorn::ZynString NUM_SUB_OUTPUTS_PROPERTY_NAME;
    static const Vorn::ZynString FIRST_INPUT_TO_METER_PROPERTY_NAME;
    static const Vorn::ZynString NUM_INPUTS_TO_METER_PROPERTY_NAME;

    DAChannelStrip(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                   Vorn::DeviceAbstractionDefinition* definition);
    explicit DAChannelStrip(Vorn::DeviceAbstractionDefinition* definition);

    void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                 Kelverstone::String& modulePath) override;
    void connect(IModuleBrowser* browser) override;
};

}
