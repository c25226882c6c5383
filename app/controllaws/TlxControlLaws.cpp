#include "app/controllaws/TlxControlLaws.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/controllaws/BrandControlLaws.h"

namespace Vorn {

namespace {

// The band of a gain: upward (and for snapping) a boundary belongs to the band above,
// downward to the band below.
float bandSize(float value, bool upward)
{
    const float bounds[] = {-100.0f, -60.0f, -30.0f};
    const float sizes[] = {2.0f, 1.0f, 0.2f, 0.1f};
    int i = 0;
    while (i < 3 && (upward ? value >= bounds[i] : value > bounds[i]))
        ++i;
    return sizes[i];
}

} // namespace

TlxLogGainControlLaw::TlxLogGainControlLaw()
    : ControlLaw<float>(dBFormatter, -200.0f, 200.0f, OutValue<float>(), OutValue<float>())
{
}

void TlxLogGainControlLaw::step(int n, const float&, const float&, bool, bool, float& value) const
{
    std::cout << "virtual void Vorn::TlxLogGainControlLaw::step(Vorn::ZynLong, const Vorn::ZynFloat32&, "
                 "const Vorn::ZynFloat32&, bool, bool, Vorn::ZynFloat32&) const"
              << ":" << n << ":" << static_cast<double>(value) << std::endl;
    const bool upward = n > 0;
    const long count = std::labs(static_cast<long>(n));
    for (long i = 0; i < count; ++i) {
        const float size = bandSize(value, upward);
        const float sum = upward ? value + size : value - size;
        const float q = sum / size;
        value = static_cast<float>(Vorn::round(q)) * size;
    }
}

TlxLogGainValidator::TlxLogGainValidator() {}

bool TlxLogGainValidator::validate(const ControlLaw<float>& law, const float&, const float&, bool, bool,
                                   float& value) const
{
    const float before = value;
    const double units = law.toUnits(before);
    const float size = bandSize(before, true);
    const double snapped = size == 2.0f ? Vorn::round(units * 0.5) * 2.0 : Vorn::round(units / size) * size;
    value = law.fromUnits(snapped);
    return !lawdetail::same(value, before);
}

void add_TlxControlLaws()
{
    std::unique_ptr<TlxLogGainControlLaw> law(new TlxLogGainControlLaw());
    law->getFormat().precision = 1;
    law->getFormat().flags &= ~ControlLawStringFormat::STRIP_ZEROS;
    law->addValidator(new TlxLogGainValidator());
    registerBrandControlLaw(3010, law.release(), "TlxLogGain");
}

} // namespace Vorn
