#include "framework/xml/SVContainer.h"

namespace Vorn {

void ISVContainer::vVerify(bool) const
{
    if (name.empty())
        throw VornException("SV ID: " + std::to_string(svId) + ", not all resources provided");
}

}
