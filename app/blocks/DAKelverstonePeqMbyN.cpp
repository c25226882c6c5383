#include "app/blocks/DAKelverstonePeqMbyN.h"

#include "framework/typed/DAParameter.h"

namespace VornKelverstone {

DAKelverstonePeqMbyN::DAKelverstonePeqMbyN(unsigned int id, Vorn::ZynString name,
                                           Vorn::DeviceAbstractionInterface& interface,
                                           Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(id, std::move(name), interface, definition)
{
}

DAKelverstonePeqMbyN::DAKelverstonePeqMbyN(Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstone(definition)
{
}

std::string DAKelverstonePeqMbyN::elementPath(unsigned int x, unsigned int y)
{
    return "Channel " + std::to_string(x) + " Band " + std::to_string(y);
}

void DAKelverstonePeqMbyN::compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                                   Kelverstone::String& path)
{
    moduleClass = "CPeqMbyN";
    addLongProperties(properties, { { "channels", "channels", 1 }, { "bands", "bands", 1 } });
    modulePath = path;
}

void DAKelverstonePeqMbyN::connect(IModuleBrowser* browser)
{
    DAKelverstone::connect(browser);
    const Vorn::DAParameter<float>& gain = getParameter<float>(paramId(3));
    const unsigned int width = gain.getWidth();
    const size_t cells = static_cast<size_t>(width) * gain.getHeight();
    // The ids of the tables about to be freed are no longer the base's to clear.
    forgetConnectedIds();
    for (std::vector<IModuleBrowser::ParamID>* table : { &bypassIds, &gainIds, &frequencyIds, &qIds, &filterTypeIds })
        *table = std::vector<IModuleBrowser::ParamID>(cells);
    for (unsigned int x = 0; x < width; ++x) {
        for (unsigned int y = 0; y < gain.getHeight(); ++y) {
            const std::string path = elementPath(x, y);
            const size_t i = x + static_cast<size_t>(width) * y;
            connectParam((path + "/Bypass").c_str(), bypassIds[i]);
            connectParam((path + "/Gain").c_str(), gainIds[i]);
            connectParam((path + "/Frequency").c_str(), frequencyIds[i]);
            connectParam((path + "/Q").c_str(), qIds[i]);
            connectParam((path + "/Filter Type").c_str(), filterTypeIds[i]);
        }
    }
}

const std::vector<IModuleBrowser::ParamID>* DAKelverstonePeqMbyN::tableOf(unsigned int parameterId) const
{
    switch (parameterId) {
    case paramId(1):
        return &bypassIds;
    case paramId(2):
        return &frequencyIds;
    case paramId(3):
        return &gainIds;
    case paramId(4):
    case paramId(5):
        return &qIds;
    default:
        return nullptr;
    }
}

void DAKelverstonePeqMbyN::parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                                               bool changed)
{
    if (isConnected() && changed) {
        const Vorn::DAParameter<float>& gain = getParameter<float>(paramId(3));
        const size_t i = index.column + static_cast<size_t>(gain.getWidth()) * index.row;
        const Coordinate at(0, 0);
        if (index.column < gain.getWidth() && index.row < gain.getHeight() && i < gainIds.size()) {
            if (parameter.getId() == paramId(6)) {
                const unsigned char type = getParameterValue<unsigned char>(paramId(6), index);
                sendValue(filterTypeIds[i], static_cast<float>(type), at);
                sendValue(gainIds[i], elementAsFloat(paramId(3), index), at);
                sendValue(frequencyIds[i], elementAsFloat(paramId(2), index), at);
                const float q = elementAsFloat(paramId(4), index);
                const float slope = elementAsFloat(paramId(5), index);
                sendValue(qIds[i], type == 1 ? q : slope, at);
            } else if (const std::vector<IModuleBrowser::ParamID>* table = tableOf(parameter.getId())) {
                sendValue((*table)[i], elementAsFloat(parameter.getId(), index), at);
            }
        }
    }
    DAKelverstone::parameterHasBeenSet(parameter, index, changed);
}

}
