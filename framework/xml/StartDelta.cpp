#include "framework/xml/StartDelta.h"

namespace Vorn {

void StartDelta::serialize(ZynStream& stream) const
{
    stream.writeZynULong(start);
    stream.writeZynULong(step);
}

void StartDelta::deserialize(ZynStream& stream)
{
    start = stream.readZynULong();
    step = stream.readZynULong();
}

}
