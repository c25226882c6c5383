#pragma once
// Validators that float laws attach to correct a value before it is stored.
#include <cmath>
#include <cstdint>

#include "framework/controllaw/ControlLaw.h"

namespace Vorn {

// Moves a value out of the forbidden open interval (low, high): mode 0 to low,
// 1 to high, 2 to the nearer end (high on a tie); any other mode leaves it.
template <typename T>
class IllegalRange : public ControlLaw<T>::Validator {
public:
    IllegalRange(T lowEnd, T highEnd, int32_t whereTo) : low(lowEnd), high(highEnd), mode(whereTo) {}

    bool validate(const ControlLaw<T>&, const T&, const T&, bool, bool, T& value) const override
    {
        const T v = value;
        if (v > low && v < high) {
            switch (mode) {
            case 0: value = low; break;
            case 1: value = high; break;
            case 2: value = (T(v - low) < T(high - v)) ? low : high; break;
            default: break;
            }
        }
        return !lawdetail::same(value, v);
    }

    T low;
    T high;
    int32_t mode;
};

// Rounds a value to a whole multiple of a step in the law's units.
template <typename T>
class SnapUnits : public ControlLaw<T>::Validator {
public:
    explicit SnapUnits(double stepUnits) : step(stepUnits) {}

    bool validate(const ControlLaw<T>& law, const T&, const T&, bool, bool, T& value) const override
    {
        const T v = value;
        const double u = law.toUnits(v);
        // A step that cannot divide, or a value with no units, has nothing to snap to.
        if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(u))
            return false;
        const double n = Vorn::round(u / step);
        value = law.fromUnits(n * step);
        return !lawdetail::same(value, v);
    }

    double step;
};

extern template class IllegalRange<float>;
extern template class SnapUnits<float>;

} // namespace Vorn
