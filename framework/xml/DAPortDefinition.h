#pragma once
// Port definitions of a device-abstraction interface: STRING parameters whose minimum,
// maximum and default are texts, flagged 0x10 (input) or 0x20 (output), port type 1.
#include "framework/definitions/TypedDefinitions.h"

namespace Vorn {

template <typename T>
class DAInPortDefinition : public DAParameterDefinition<T> {
public:
    using DAParameterDefinition<T>::DAParameterDefinition;
    ~DAInPortDefinition() override = default;
};

template <typename T>
class DAOutPortDefinition : public DAParameterDefinition<T> {
public:
    using DAParameterDefinition<T>::DAParameterDefinition;
    ~DAOutPortDefinition() override = default;
};

}
