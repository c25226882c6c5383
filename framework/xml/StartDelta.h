#pragma once
// A start value and a step: the numbering rule of a member group (repetition i adds
// start + i * step to the ids or indexes of the group's members).
#include "framework/core/ZynStream.h"

namespace Vorn {

class StartDelta {
public:
    StartDelta() = default;
    StartDelta(unsigned int start, unsigned int step)
        : start(start)
        , step(step)
    {
    }
    virtual ~StartDelta() = default;

    // Start, then step, each as a ULONG.
    virtual void serialize(ZynStream& stream) const
    {
        stream.writeZynULong(start);
        stream.writeZynULong(step);
    }
    virtual void deserialize(ZynStream& stream)
    {
        start = stream.readZynULong();
        step = stream.readZynULong();
    }

    unsigned int start = 0;
    unsigned int step = 0;
};

inline bool operator==(const StartDelta& a, const StartDelta& b) { return a.start == b.start && a.step == b.step; }

}
