#pragma once
// Makes the typed parameter and port definitions of device-abstraction interfaces. Kept
// apart from the typed-definition headers so that the XML readers, whose class-tree
// builder names its own layout kinds, need not see the object model's.
#include "framework/objects/DeviceAbstractionInterface.h"

namespace Vorn {

struct DADefinitionShape {
    unsigned int width = 1;
    unsigned int height = 1;
    ZynString widthOption;
    ZynString heightOption;
};

// A new DAParameterDefinition<T>, port type 0; instantiated for the twelve parameter types.
template <typename T>
DAParameterDefinitionBase* newDAParameterDefinition(unsigned int id, const ZynString& name, unsigned int flags,
                                                    const DADefinitionShape& shape, const T& min, const T& max,
                                                    const T& defaultValue);
// A new DAInPortDefinition<ZynString> (input) or DAOutPortDefinition<ZynString>, port type 1.
DAParameterDefinitionBase* newDAPortDefinition(bool input, unsigned int id, const ZynString& name,
                                               unsigned int flags, const DADefinitionShape& shape,
                                               const ZynString& min, const ZynString& max,
                                               const ZynString& defaultValue);

}
