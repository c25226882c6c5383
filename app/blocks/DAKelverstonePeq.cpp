#include "app/blocks/DAKelverstonePeq.h"

#include "framework/typed/DAParameter.h"

namespace VornKelverstone {

const DATableBlock::Table DAKelverstonePeq::kTable = {
    "CPeq",
    { { "channels", "channels", 1, false }, { "bands", "bands", 1, false } },
    { { 1, "Bypass", kRow0ColumnX }, { 3, "Gain", kRow0ColumnX }, { 2, "Frequency", kRow0ColumnX },
      { 4, "Q", kRow0ColumnX }, { 5, "Q", kRow0ColumnX }, { 6, "Filter Type", kRow0ColumnX } },
    {}
};

const DATableBlock::Table DAKelverstonePeqBand::kTable = {
    "CPeqBand",
    { { "channels", "channels", 1, false } },
    { { 1, "Bypass", kRow0Column0 }, { 3, "Gain", kRow0Column0 }, { 2, "Frequency", kRow0Column0 },
      { 4, "Q", kRow0Column0 }, { 5, "Q", kRow0Column0 }, { 6, "Filter Type", kRow0Column0 } },
    {}
};

DAKelverstonePeq::DAKelverstonePeq(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                                   Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstonePeq::DAKelverstonePeq(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

DAKelverstonePeq::DAKelverstonePeq(const Table& table, unsigned int id, Vorn::ZynString name,
                                   Vorn::DeviceAbstractionInterface& interface,
                                   Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(table, id, std::move(name), interface, definition)
{
}

DAKelverstonePeq::DAKelverstonePeq(const Table& table, Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(table, definition)
{
}

bool DAKelverstonePeq::sendSpecial(unsigned int number, const Vorn::DAParameterIndex& index)
{
    if (number < 4 || number > 6)
        return false;
    const EqBand band { paramId(2), paramId(3), paramId(4), paramId(5), paramId(6), &moduleParam("Frequency"),
                        &moduleParam("Gain"), &moduleParam("Q"), &moduleParam("Filter Type") };
    sendEqBand(band, paramId(number), index, place(table.params.front().placement, index));
    return true;
}

DAKelverstonePeqBand::DAKelverstonePeqBand(unsigned int id, Vorn::ZynString name,
                                           Vorn::DeviceAbstractionInterface& interface,
                                           Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstonePeq(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstonePeqBand::DAKelverstonePeqBand(Vorn::DeviceAbstractionDefinition* definition)
    : DAKelverstonePeq(kTable, definition)
{
}

void DAKelverstonePeqBand::connect(IModuleBrowser* browser)
{
    DAKelverstone::connect(browser);
    getParameter<float>(paramId(3));
    DAKelverstonePeq::connect(browser);
}

bool DAKelverstonePeqBand::sendSpecial(unsigned int number, const Vorn::DAParameterIndex& index)
{
    getParameter<float>(paramId(3));
    return DAKelverstonePeq::sendSpecial(number, index);
}

}
