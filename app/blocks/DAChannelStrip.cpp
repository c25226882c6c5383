#include "app/blocks/DAChannelStrip.h"

namespace VornKelverstone {

const Vorn::ZynString DAChannelStrip::INPUTS_PROPERTY_NAME = "inputs";
const Vorn::ZynString DAChannelStrip::OUTPUTS_PROPERTY_NAME = "outputs";
const Vorn::ZynString DAChannelStrip::NUM_SUB_OUTPUTS_PROPERTY_NAME = "numSubOutputs";
const Vorn::ZynString DAChannelStrip::FIRST_INPUT_TO_METER_PROPERTY_NAME = "firstInputChanToMeter";
const Vorn::ZynString DAChannelStrip::NUM_INPUTS_TO_METER_PROPERTY_NAME = "numInputChansToMeter";

DAChannelStrip::DAChannelStrip(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                               Vorn::DeviceAbstractionDefinition* definition)
    : DAChannelStripBase(kClassId, id, std::move(name), interface, definition)
{
}

DAChannelStrip::DAChannelStrip(Vorn::DeviceAbstractionDefinition* definition)
    : DAChannelStripBase(kClassId, definition)
{
}

void DAChannelStrip::compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                             Kelverstone::String& path)
{
    moduleClass = "CChannelStrip";
    addLongProperties(properties, { { "inputChannels", "inputs", 6 },
                                    { "outputChannels", "outputs", 1 },
                                    { "subChannels", "numSubOutputs", 0 },
                                    { "firstInputChannelToMeter", "firstInputChanToMeter", 0 },
                                    { "inputChannelsToMeter", "numInputChansToMeter", 1 } });
    modulePath = path;
}

void DAChannelStrip::connect(IModuleBrowser* browser)
{
    DAChannelStripBase::connect(browser);
    connectOutputLevel();
}

}
