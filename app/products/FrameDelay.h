#pragma once
// The frame delay (class 1917): one state variable (0) bound at init to the delay of every
// output of every channel-strip block of the configuration (block parameter 15) and to
// both channels of the talent strip's block (parameter 13 of block class 129).
#include "framework/objects/ZynObject.h"

class FrameDelay : public Vorn::ZynObject {
public:
    static const Vorn::ZynString CLASS_NAME;
    static constexpr unsigned short CLASS_ID = 1917;

    using ZynObject::ZynObject;

    void init(const Vorn::ZynObjectSettings& settings) override;
};
