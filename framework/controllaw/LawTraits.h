#pragma once
// Compile-time helpers of the typed control law: which value types the law treats
// as numbers, how values of a type compare, and a conversion from double that never
// hands a value it cannot hold to an integer type.
#include <cmath>
#include <limits>
#include <type_traits>

#include "framework/core/ZynDataType.h"

namespace Vorn {
namespace lawdetail {

// The types a law clamps, normalises and prints in units. The 64-bit integers,
// strings and blocks are stored and printed as they are.
template <typename T> struct IsNumerical : std::false_type {};
template <> struct IsNumerical<signed char> : std::true_type {};
template <> struct IsNumerical<unsigned char> : std::true_type {};
template <> struct IsNumerical<short> : std::true_type {};
template <> struct IsNumerical<unsigned short> : std::true_type {};
template <> struct IsNumerical<int> : std::true_type {};
template <> struct IsNumerical<unsigned int> : std::true_type {};
template <> struct IsNumerical<float> : std::true_type {};
template <> struct IsNumerical<double> : std::true_type {};
template <> struct IsNumerical<ZynUnits> : std::true_type {};
template <> struct IsNumerical<ZynPercent> : std::true_type {};
template <> struct IsNumerical<ZynError> : std::true_type {};

// Order of values of T: the built-in order for native numbers, the held number for
// the units, percent and error wrappers (exact as a double).
template <typename T>
inline bool lessEq(const T& a, const T& b)
{
    if constexpr (std::is_arithmetic<T>::value)
        return a <= b;
    else
        return toDouble(a) <= toDouble(b);
}

template <typename T>
inline bool greaterEq(const T& a, const T& b)
{
    if constexpr (std::is_arithmetic<T>::value)
        return a >= b;
    else
        return toDouble(a) >= toDouble(b);
}

template <typename T>
inline bool equal(const T& a, const T& b)
{
    if constexpr (std::is_arithmetic<T>::value)
        return a == b;
    else if constexpr (IsNumerical<T>::value)
        return toDouble(a) == toDouble(b);
    else
        return a == b;
}

// Whether a check left the value as it was: equal, or NaN before and after.
template <typename T>
inline bool same(const T& a, const T& b)
{
    if constexpr (std::is_floating_point<T>::value)
        return a == b || (std::isnan(a) && std::isnan(b));
    else
        return equal(a, b);
}

// Stores a double into a value of T as the framework's fromDouble does (integers
// rounded half away from zero, ERROR truncated, floats narrowed), except that a value
// outside the target's range saturates at its nearest end and NaN becomes 0, so no
// conversion is ever undefined.
template <typename T>
inline void fromDoubleSaturating(double x, T& target)
{
    if constexpr (std::is_integral<T>::value) {
        if (std::isnan(x)) {
            target = 0;
            return;
        }
        // For the 64-bit types the largest value rounds up to a power of two when
        // taken as a double, so "at or above" is exactly "does not fit".
        const double r = Vorn::round(x);
        if (r >= static_cast<double>(std::numeric_limits<T>::max()))
            target = std::numeric_limits<T>::max();
        else if (r <= static_cast<double>(std::numeric_limits<T>::lowest()))
            target = std::numeric_limits<T>::lowest();
        else
            target = static_cast<T>(r);
    } else if constexpr (std::is_same<T, ZynError>::value) {
        double t = std::isnan(x) ? 0.0 : std::trunc(x);
        if (t <= 0.0)
            t = 0.0;
        else if (t >= 4294967295.0)
            t = 4294967295.0;
        fromDouble(t, target);
    } else if constexpr (std::is_same<T, float>::value) {
        // A finite double beyond the float range has no float to become.
        const double fmax = static_cast<double>(std::numeric_limits<float>::max());
        if (std::isfinite(x) && x > fmax)
            x = fmax;
        else if (std::isfinite(x) && x < -fmax)
            x = -fmax;
        fromDouble(x, target);
    } else {
        fromDouble(x, target);
    }
}

} // namespace lawdetail
} // namespace Vorn
