// The per-type factories live in the typed-definition layer, which these tests do not
// link; the object model's streams reference them, and nothing here reaches them.
#include "framework/core/VornException.h"
#include "framework/core/ZynDataType.h"

namespace Vorn {
ZynTypeFactoryBase* getTypeFactory(ZynDataType)
{
    throw UnknownTypeException();
}
}
