#include "app/products/ChannelStrip.h"

#include "framework/objects/DeviceAbstraction.h"

const Vorn::ZynString ChannelStrip::MONO_CHANNEL_STRIP_CLASS_NAME = "QuillfarthMonoChannelStrip";
const Vorn::ZynString ChannelStrip::SUB_CHANNEL_STRIP_CLASS_NAME = "QuillfarthSubChannelStrip";

void ChannelStrip::init(const Vorn::ZynObjectSettings& settings)
{
    ChannelStripBase::init(settings);
    bindToBlock(500, 65, daChannel, 0);
    GetDa()->setParameterFromDouble(blockParameter(6), getClassId() == MONO_CLASS_ID ? 1.0 : 0.0,
                                    Vorn::DAParameterIndex(daChannel, 0));
}
