#include "app/blocks/DAKelverstoneSourceMatrix.h"

#include "framework/typed/DAParameter.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstoneSourceMatrix::kTable = { "CMixer", {}, { { 1, "Gain", kRowXColumnY } }, {} };

DAKelverstoneSourceMatrix::DAKelverstoneSourceMatrix(unsigned int id, Vorn::ZynString name,
                                                     Vorn::DeviceAbstractionInterface& interface,
                                                     Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneSourceMatrix::DAKelverstoneSourceMatrix(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

void DAKelverstoneSourceMatrix::compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                                        Kelverstone::String& path)
{
    moduleClass = table.moduleClass;
    const unsigned char inputs = propertyAsByte("inputs", 1);
    inputCount = inputs;
    addLong(properties, "inputs", inputs);
    addLongProperties(properties, { { "outputs", "outputs", 1 } });
    modulePath = path;
}

bool DAKelverstoneSourceMatrix::sendSpecial(unsigned int number, const Vorn::DAParameterIndex& index)
{
    if (number != 1)
        return false;
    const unsigned int selected = getParameter<unsigned int>(paramId(1)).getValue(index);
    const int32_t output = static_cast<int32_t>(index.column);
    for (unsigned int input = 0; input < inputCount; ++input)
        sendValue(moduleParam("Gain"), input == selected ? 0.0f : kSilent,
                  Coordinate(output, static_cast<int32_t>(input)));
    return true;
}

}
