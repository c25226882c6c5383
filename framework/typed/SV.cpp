#include "framework/typed/SV.h"

namespace Vorn {

bool enumIndexOf(double number, size_t count, size_t& index)
{
    if (!std::isfinite(number) || number < 0.0)
        return false;
    double whole = std::trunc(number);
    if (whole >= static_cast<double>(count))
        return false;
    index = static_cast<size_t>(whole);
    return true;
}

template class SVOverride<signed char>;
template class SVOverride<unsigned char>;
template class SVOverride<short>;
template class SVOverride<unsigned short>;
template class SVOverride<int>;
template class SVOverride<unsigned int>;
template class SVOverride<float>;
template class SVOverride<double>;
template class SVOverride<ZynBlock>;
template class SVOverride<ZynString>;
template class SVOverride<long long>;
template class SVOverride<unsigned long long>;
template class SVOverride<ZynBigBlock>;
template class SVOverride<ZynUnits>;
template class SVOverride<ZynPercent>;
template class SVOverride<ZynError>;

template class SV<signed char>;
template class SV<unsigned char>;
template class SV<short>;
template class SV<unsigned short>;
template class SV<int>;
template class SV<unsigned int>;
template class SV<float>;
template class SV<double>;
template class SV<ZynBlock>;
template class SV<ZynString>;
template class SV<long long>;
template class SV<unsigned long long>;
template class SV<ZynBigBlock>;
template class SV<ZynUnits>;
template class SV<ZynPercent>;
template class SV<ZynError>;

}
