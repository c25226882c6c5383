#pragma once
// Reads the typed side of device-abstraction definitions for the tests, in a unit of its
// own (the typed headers and the class-tree builder's do not mix in one unit).
#include "framework/objects/DeviceAbstractionInterface.h"

#include <string>

namespace xmltest {

struct DATypedView {
    Vorn::ZynValue min;
    Vorn::ZynValue max;
    Vorn::ZynValue defaultValue;
    std::string kind; // "parameter", "in" or "out"
};

// The definition's typed limits and default, and what kind of definition it is.
DATypedView typedView(const Vorn::DAParameterDefinitionBase& definition);

}
