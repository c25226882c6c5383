#pragma once
// A law whose normalised mapping is logarithmic in units (frequencies, long times).
// Everything else is the typed law's.
#include <cmath>

#include "framework/controllaw/ControlLaw.h"

namespace Vorn {

template <typename T>
class LogControlLaw : public ControlLaw<T> {
public:
    LogControlLaw(const UnitsFormatter& formatter, const T& minimum, const T& maximum, OutValue<T> minOutValue,
                  OutValue<T> maxOutValue)
        : ControlLaw<T>(formatter, minimum, maximum, minOutValue, maxOutValue)
    {
    }

    // Logarithmic position of the value between the caller's ends (brought into the
    // law's range). A range that a logarithm cannot span (an end at or below 0 in
    // units, equal ends) falls back to the linear position; a value at or below 0 in
    // units lies below every such range and gives 0. The result is never NaN or
    // infinite.
    double toNormalized(const T& value, const T& lo, const T& hi) const override
    {
        const T cLo = this->clampToLaw(lo);
        const T cHi = this->clampToLaw(hi);
        if (this->hasMinOut() && lawdetail::equal(value, this->minOut.value))
            return 0.0;
        if (this->hasMaxOut() && lawdetail::equal(value, this->maxOut.value))
            return 1.0;
        const double a = mapped(cLo);
        const double b = mapped(cHi);
        if (!spannable(a, b))
            return ControlLaw<T>::toNormalized(value, lo, hi);
        const double u = mapped(value);
        if (!(u > 0.0))
            return 0.0;
        const double r = (std::log10(u) - std::log10(a)) / (std::log10(b) - std::log10(a));
        if (std::isnan(r))
            return 0.0;
        if (std::isinf(r))
            return r > 0 ? 1.0 : 0.0;
        return r;
    }

    T fromNormalized(double fraction, const T& lo, const T& hi, const T& fallback) const override
    {
        const double f = ControlLawBase::rangeCheckNormalized(fraction);
        const T cLo = this->clampToLaw(lo);
        const T cHi = this->clampToLaw(hi);
        if (f == 0.0 && this->hasMinOut())
            return this->minOut.value;
        if (f == 1.0 && this->hasMaxOut())
            return this->maxOut.value;
        const double a = this->toUnits(cLo);
        const double b = this->toUnits(cHi);
        if (!spannable(a, b))
            return ControlLaw<T>::fromNormalized(f, lo, hi, fallback);
        const double la = std::log10(a);
        const double u = std::pow(10.0, la + f * (std::log10(b) - la));
        return this->fromUnits(u);
    }

private:
    double mapped(const T& v) const { return Vorn::toDouble(v) * this->scale + this->offset; }
    static bool spannable(double a, double b)
    {
        return a > 0.0 && b > 0.0 && std::isfinite(a) && std::isfinite(b) && a != b;
    }
};

extern template class LogControlLaw<float>;

} // namespace Vorn
