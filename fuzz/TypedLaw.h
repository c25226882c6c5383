#pragma once
// Hands a control law to a generic visitor as the typed law it is.
#include "framework/controllaw/ControlLaw.h"

namespace fuzzcheck {

// Calls visit(law) with base as the first ControlLaw<T> of Ts that it is; false when it is
// none of them.
template <typename... Ts, typename Visit>
bool withTypedLaw(const Vorn::ControlLawBase* base, Visit&& visit)
{
    return ([&] {
        const auto* law = dynamic_cast<const Vorn::ControlLaw<Ts>*>(base);
        if (law)
            visit(*law);
        return law != nullptr;
    }() || ...);
}

}
