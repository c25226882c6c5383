#include "app/blocks/DAKelverstoneGain.h"

namespace VornKelverstone {

DAKelverstoneGain::DAKelverstoneGain(Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(definition)
{
}

DAKelverstoneGain::DAKelverstoneGain(unsigned int id, Vorn::ZynString name,
                                     Vorn::DeviceAbstractionInterface& interface,
                                     Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(id, std::move(name), interface, definition)
{
}

void DAKelverstoneGain::parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                                            bool changed)
{
    const unsigned int id = parameter.getId();
    const IModuleBrowser::ParamID* target = id == kGain ? &gainId
        : id == kPolarityInvert                         ? &polarityInvertId
        : id == kMute                                   ? &muteId
                                                        : nullptr;
    if (target && changed && isConnected()) {
        float value = static_cast<float>(getParameterAsDouble(id, index));
        sendValue(*target, value, Coordinate(0, static_cast<int32_t>(index.column)));
    }
    DAKelverstone::parameterHasBeenSet(parameter, index, changed);
}

void DAKelverstoneGain::compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                                Kelverstone::String& path)
{
    moduleClass = "CGain";
    addLongProperties(properties, { { "channels", "channels", 1 } });
    modulePath = path;
}

void DAKelverstoneGain::connect(IModuleBrowser* browser)
{
    DAKelverstone::connect(browser);
    connectParam("Gain", gainId);
    connectParam("Polarity Invert", polarityInvertId);
    connectParam("Mute", muteId);
}

}
