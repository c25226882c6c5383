#include "app/products/BiampChannelStrip.h"

#include "framework/objects/DeviceAbstraction.h"

const Vorn::ZynString BiampChannelStrip::CLASS_NAME = "QuillfarthBiampChannelStrip";

namespace {

// Component state variables b + i and the block parameters they are bound to.
const unsigned int kComponentParameters[] = { 43, 44, 48, 49, 51, 50, 65 };

}

void BiampChannelStrip::init(const Vorn::ZynObjectSettings& settings)
{
    ChannelStripBase::init(settings);
    Vorn::DeviceAbstraction* block = GetDa();
    block->setParameterFromDouble(blockParameter(6), 1.0, Vorn::DAParameterIndex(daChannel, 0));
    for (unsigned int c = 1; c <= 2; ++c) {
        const unsigned int base = 500 + 7 * (c - 1);
        const unsigned int row = 2 * daChannel + c - 1;
        for (unsigned int i = 0; i < 7; ++i)
            bindToBlock(static_cast<unsigned short>(base + i), kComponentParameters[i], row, 0);
        block->setParameterFromDouble(blockParameter(45), c == 1 ? 1.0 : 0.0, Vorn::DAParameterIndex(row, 0));
    }
}

void BiampChannelStrip::applyTuning()
{
    ChannelStripBase::applyTuning();
    guardedTuningStep([this] {
        for (const CabinetInput& input : tuning.cabinet.inputs) {
            const bool low = input.type == "Low Frequency";
            if (!low && input.type != "High Frequency")
                continue;
            const std::string prefix = low ? "Output_2" : "Output_1";
            const BandpassFilter& crossover = low ? input.lowPass : input.highPass;
            setNamedFloat(prefix + "_ComponentCrossoverFreq", crossover.frequency);
            setNamedText(prefix + "_ComponentCrossoverFilterType", crossover.shape);
            setNamedFloat(prefix + "_ComponentTrimGain", input.gain);
            setNamedText(prefix + "_ComponentTrimPolarity", input.polarity);
            setNamedFloat(prefix + "_ComponentDelayTime", input.delay);
        }
    });
}
