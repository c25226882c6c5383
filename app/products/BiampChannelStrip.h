#pragma once
// The bi-amp channel strip (class 1913): a ChannelStripBase on a DABiampChannelStrip whose
// channel ch feeds two drivers, component 1 (high frequency) in block row 2ch and component
// 2 (low frequency) in row 2ch + 1. Per component c, with b = 500 + 7(c - 1), state
// variables b..b+6 are bound at (row, 0) to the component crossover frequency (43) and slope
// (44), delay (48), trim gain (49), mute (51), polarity (50) and the output meter (65). The
// tuning's "High Frequency" and "Low Frequency" inputs set components 1 and 2.
#include "app/products/ChannelStripBase.h"

class BiampChannelStrip : public ChannelStripBase {
public:
    static const Vorn::ZynString CLASS_NAME;
    static constexpr unsigned short CLASS_ID = 1913;

    using ChannelStripBase::ChannelStripBase;

    void init(const Vorn::ZynObjectSettings& settings) override;
    void applyTuning() override;
};
