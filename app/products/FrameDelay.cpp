#include "app/products/FrameDelay.h"

#include "app/blocks/DATalentChannelStrip.h"
#include "app/products/ProductObjects.h"
#include "app/products/TalentStrip.h"
#include "framework/objects/DeviceAbstraction.h"

using products::blockParameterId;
using products::channelStripBlockOf;
using products::channelStripOutputs;
using products::referenceBlock;

const Vorn::ZynString FrameDelay::CLASS_NAME = "QuillfarthFrameDelay";

void FrameDelay::init(const Vorn::ZynObjectSettings& settings)
{
    ZynObject::init(settings);
    const auto plain = [this](unsigned int daId, unsigned int parameterId, unsigned int x) {
        bind(0, daId, parameterId, Vorn::ZynString(), false, false, Vorn::DAParameterIndex(x, 0));
    };
    for (const auto& entry : getParentObject()->getChildren()) {
        Vorn::ZynObject& child = *entry.second;
        if (Vorn::DeviceAbstraction* block = channelStripBlockOf(child)) {
            const unsigned int daId = referenceBlock(*this, *block);
            const unsigned int outputs = channelStripOutputs(*block);
            for (unsigned int o = 0; o < outputs; ++o)
                plain(daId, blockParameterId(*block, 15), o);
        } else if (child.getClassId() == TalentStrip::CLASS_ID) {
            Vorn::DeviceAbstraction* talent = child.findDeviceAbstraction(0u);
            const unsigned int daId = referenceBlock(*this, *talent);
            const unsigned int delay = (VornKelverstone::DATalentChannelStrip::kClassId << 16) |
                VornKelverstone::DATalentChannelStrip::kDelayTime;
            plain(daId, delay, 0);
            plain(daId, delay, 1);
        }
    }
}
