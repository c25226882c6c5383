#include "app/blocks/DAKelverstoneDelay.h"

namespace VornKelverstone {

DAKelverstoneDelay::DAKelverstoneDelay(Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(definition)
{
}

DAKelverstoneDelay::DAKelverstoneDelay(unsigned int id, Vorn::ZynString name,
                                       Vorn::DeviceAbstractionInterface& interface,
                                       Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(id, std::move(name), interface, definition)
{
}

void DAKelverstoneDelay::parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                                             bool changed)
{
    if (changed && isConnected()) {
        if (parameter.getId() == kBypass) {
            float value = static_cast<float>(parameter.getValueAsDouble(Vorn::DAParameterIndex(0, 0)));
            sendValue(bypassId, value, Coordinate(0, 0));
        } else if (parameter.getId() == kDelayTime) {
            float value = static_cast<float>(parameter.getValueAsDouble(index) * 1000.0);
            sendValue(delayTimeId, value, Coordinate(0, static_cast<int32_t>(index.column)));
        }
    }
    DAKelverstone::parameterHasBeenSet(parameter, index, changed);
}

void DAKelverstoneDelay::compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                                 Kelverstone::String& path)
{
    moduleClass = "CDelay";
    addLongProperties(properties, { { "channels", "channels", 1 } });
    addFloat(properties, "maxDelayTimeMs", static_cast<float>(propertyAsDouble("maxDelayTimeMs", 1)));
    modulePath = path;
}

void DAKelverstoneDelay::connect(IModuleBrowser* browser)
{
    DAKelverstone::connect(browser);
    connectParam("Bypass", bypassId);
    connectParam("Delay Time", delayTimeId);
}

}
