#include "app/blocks/DAKelverstoneZNT.h"

#include "framework/objects/DAParameterBase.h"

namespace VornKelverstone {

// connect looks the settings up in this order, then the meters.
const DATableBlock::Table DAKelverstoneZNT::kTable = {
    "CZnt",
    { { "channels", "channels", 31, false }, { "processDelay", "processDelay", 1, false } },
    { { 1, "Bypass", kRow0Column0 }, { 2, "ContentMode", kRow0Column0 }, { 3, "FilterMode", kRow0Column0 },
      { 4, "ClearAllFilters", kRow0Column0 }, { 5, "ClearLiveFilters", kRow0Column0 },
      { 6, "MaxTotalFilters", kRow0Column0 }, { 7, "MaxFixedFilters", kRow0Column0 },
      { 10, "Sensitivity", kRow0Column0 }, { 8, "LiveLiftEnable", kRow0Column0 }, { 9, "LiftTime", kRow0Column0 },
      { 12, "ChannelLogicEnable", kRow0Column0 }, { 11, "VirtualHighPass", kRow0Column0 },
      { 13, "SetFixedFilter", kRow0Column0 }, { 14, "NewFixedFilterFreq", kRow0Column0 },
      { 15, "NewFixedFilterGain", kRow0Column0 }, { 16, "NewFixedFilterQ", kRow0Column0 } },
    { { 20, "NumFilters", kRow0Column0 }, { 21, "Magnitude", kRow0ColumnX }, { 22, "Frequency", kRow0ColumnX },
      { 23, "FilterQ", kRow0ColumnX }, { 24, "FilterMode", kRow0ColumnX } }
};

DAKelverstoneZNT::DAKelverstoneZNT(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                                   Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, id, std::move(name), interface, definition)
{
}

DAKelverstoneZNT::DAKelverstoneZNT(Vorn::DeviceAbstractionDefinition* definition)
    : DATableBlock(kTable, definition)
{
}

void DAKelverstoneZNT::timerTick(unsigned int)
{
    const unsigned int count = blockParameterId(kClassId, 20);
    getParameterBase(count);
    const Vorn::DAParameterBase* perFilter[4];
    for (unsigned int i = 0; i < 4; ++i)
        perFilter[i] = &getParameterBase(blockParameterId(kClassId, 21 + i));

    readSensor(count, Vorn::DAParameterIndex(0, 0));
    for (unsigned int i = 0; i < 4; ++i) {
        if (filterReadPosition < perFilter[i]->getWidth())
            readSensor(perFilter[i]->getId(), Vorn::DAParameterIndex(filterReadPosition, 0));
    }
    ++filterReadPosition;
    bool past = true;
    for (const Vorn::DAParameterBase* p : perFilter)
        past = past && filterReadPosition >= p->getWidth();
    if (past)
        filterReadPosition = 0;
}

}
