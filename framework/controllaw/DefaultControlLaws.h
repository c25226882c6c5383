#pragma once
// The range of the built-in law of each data type, and the per-type default law on
// which a state-variable definition that names no law falls back.
#include "framework/controllaw/ControlLaw.h"

namespace Vorn {

// The range of the registered law of T's data type (ids 1500 to 1515): the whole
// range of an integer type, ±3.4e38 for FLOAT32, ±1.7e308 for FLOAT64, UNITS and
// PERCENT, empty strings and blocks, 0 to 0 for ERROR.
template <typename T>
void getBuiltinRange(T& min, T& max);

// A new law of T's data type, owned by the caller: no units, no out values, no
// validator, default mapping and format, the range of getBuiltinRange except that
// UNITS and PERCENT have the range 0 to 0. It uses no static object, so it may be
// built during static initialisation.
template <typename T>
ControlLaw<T>* makeDefaultControlLaw();

} // namespace Vorn
