#include "app/blocks/DABiampChannelStrip.h"

namespace VornKelverstone {

const Kelverstone::String DABiampChannelStrip::_relativeParamPaths[kComponentPathCount] = {
    "Component Crossover/Frequency", "Component Crossover/Slope", "Component Crossover/Type",
    "Component Crossover/Bypass", "Component Delay/Bypass", "Component Delay/Delay Time",
    "Component Trim/Gain", "Component Trim/Polarity Invert", "Component Trim/Mute",
};

const Vorn::ZynString DABiampChannelStrip::INPUTS_PROPERTY_NAME = "inputs";
const Vorn::ZynString DABiampChannelStrip::OUTPUTS_PROPERTY_NAME = "outputs";
const Vorn::ZynString DABiampChannelStrip::CHANNELS_PROPERTY_NAME = "channels";
const Vorn::ZynString DABiampChannelStrip::FIRST_INPUT_TO_METER_PROPERTY_NAME = "firstInputChanToMeter";
const Vorn::ZynString DABiampChannelStrip::NUM_INPUTS_TO_METER_PROPERTY_NAME = "numInputChansToMeter";

DABiampChannelStrip::DABiampChannelStrip(unsigned int id, Vorn::ZynString name,
                                         Vorn::DeviceAbstractionInterface& interface,
                                         Vorn::DeviceAbstractionDefinition* definition)
    : DAChannelStripBase(kClassId, id, std::move(name), interface, definition)
{
}

DABiampChannelStrip::DABiampChannelStrip(Vorn::DeviceAbstractionDefinition* definition)
    : DAChannelStripBase(kClassId, definition)
{
}

IModuleBrowser::ParamID DABiampChannelStrip::GetModuleBrowserParamIdFromDaParam(eDaParams number) const
{
    return number >= kComponentCrossoverFrequency && number <= kComponentTrimMute
        ? componentIds[number - kComponentCrossoverFrequency]
        : IModuleBrowser::ParamID();
}

void DABiampChannelStrip::compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                                  Kelverstone::String& path)
{
    moduleClass = "CBiampChannelStrip";
    addLongProperties(properties, { { "inputChannels", "inputs", 1 },
                                    { "outputChannels", "outputs", 1 },
                                    { "firstInputChannelToMeter", "firstInputChanToMeter", 0 },
                                    { "inputChannelsToMeter", "numInputChansToMeter", 1 } });
    modulePath = path;
}

void DABiampChannelStrip::connect(IModuleBrowser* browser)
{
    DAChannelStripBase::connect(browser);
    for (unsigned int i = 0; i < kComponentPathCount; ++i)
        connectParam(_relativeParamPaths[i].c_str(), componentIds[i]);
    connectOutputLevel();
}

void DABiampChannelStrip::parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                                              bool changed)
{
    const unsigned int n = parameter.getId() & 0xFFFF;
    if (n <= kLastStripParam || !isConnected() || !changed) {
        DAChannelStripBase::parameterHasBeenSet(parameter, index, changed);
        return;
    }
    if (n >= kComponentCrossoverFrequency && n <= kComponentTrimMute)
        sendValue(componentIds[n - kComponentCrossoverFrequency], elementAsFloat(parameter.getId(), index),
                  place(kRow0ColumnX, index));
    Vorn::DeviceAbstraction::parameterHasBeenSet(parameter, index, true);
}

}
