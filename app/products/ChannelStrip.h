#pragma once
// The mono (class 1911) and sub (class 1912) loudspeaker channel strips: a ChannelStripBase
// that adds the output meter (state variable 500, meter 65 of its channel) and sets its
// channel's crossover type (block parameter 6): 1.0 for a mono strip, 0.0 for a sub strip.
#include "app/products/ChannelStripBase.h"

class ChannelStrip : public ChannelStripBase {
public:
    static const Vorn::ZynString MONO_CHANNEL_STRIP_CLASS_NAME;
    static const Vorn::ZynString SUB_CHANNEL_STRIP_CLASS_NAME;
    static constexpr unsigned short MONO_CLASS_ID = 1911;
    static constexpr unsigned short SUB_CLASS_ID = 1912;

    using ChannelStripBase::ChannelStripBase;

    void init(const Vorn::ZynObjectSettings& settings) override;
};
