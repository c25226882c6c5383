#include "framework/xml/AttributeContainer.h"

namespace Vorn {

void IAttributeContainer::vVerify(bool) const
{
    if (name.empty() || elementTag.empty())
        throw VornException("Attribute ID: " + std::to_string(attributeId) + ", not all resources provided");
}

}
