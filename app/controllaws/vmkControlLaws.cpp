#include "app/controllaws/vmkControlLaws.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "app/controllaws/BrandControlLaws.h"

namespace Vorn {

namespace {

// The index of the band of a value among ascending boundaries: stepping up (and
// snapping) a value on a boundary belongs to the band above it, stepping down to the
// band below it.
template <std::size_t N>
std::size_t bandOf(float value, const float (&bounds)[N], bool upward)
{
    std::size_t i = 0;
    while (i < N && (upward ? value >= bounds[i] : value > bounds[i]))
        ++i;
    return i;
}

// One step of `size` in single precision, rounded to a whole number of sizes.
float stepFloat(float value, int direction, float size)
{
    const float sum = direction > 0 ? value + size : value - size;
    const float q = sum / size;
    return static_cast<float>(Vorn::round(q)) * size;
}

// The same with the sum, quotient and product in double precision, each narrowed to
// single precision before the next.
float stepDouble(float value, int direction, double size)
{
    const float sum = static_cast<float>(direction > 0 ? value + size : value - size);
    const float q = static_cast<float>(sum / size);
    return static_cast<float>(Vorn::round(q) * size);
}

template <std::size_t N>
void bandedSteps(int n, float& value, const float (&bounds)[N], const float (&sizes)[N + 1])
{
    const int direction = n > 0 ? 1 : -1;
    const long count = std::labs(static_cast<long>(n));
    for (long i = 0; i < count; ++i)
        value = stepFloat(value, direction, sizes[bandOf(value, bounds, direction > 0)]);
}

// Rounds the law's units of the value to a multiple of the grid and converts back.
template <typename T>
bool snapTo(const ControlLaw<T>& law, double grid, T& value)
{
    const T before = value;
    const double units = law.toUnits(before);
    value = law.fromUnits(Vorn::round(units / grid) * grid);
    return !lawdetail::same(value, before);
}

const float kFrequencyBounds[] = {100.0f, 1000.0f, 10000.0f};
const float kFrequencySizes[] = {0.1f, 1.0f, 10.0f, 100.0f};
const float kQBounds[] = {0.2f, 0.4f, 1.0f, 2.0f, 4.0f, 10.0f};
const float kQSizes[] = {0.002f, 0.004f, 0.008f, 0.02f, 0.04f, 0.08f, 0.2f};
const float kSlopeBounds[] = {4.2f, 6.0f, 10.5f};
const float kSlopeSizes[] = {0.15f, 0.2f, 0.3f, 0.5f};
const float kRatioBounds[] = {2.0f, 4.0f, 15.0f, 40.0f};
const float kRatioSizes[] = {0.1f, 0.2f, 1.0f, 5.0f, 5.0f};
const float kLongTimeBounds[] = {60.0f, 300.0f};
const float kLongTimeSizes[] = {1.0f, 5.0f, 60.0f};

// One sample period at 48 kHz in the delay's units of 10 µs.
const double kDelaySampleSize = 2.0833333333333335;
const float kTopOfRatio = 100.0f;
const float kLastRatioStep = 40.0f;

} // namespace

// ---- laws ------------------------------------------------------------------------------

template <typename T>
void vmkControlLaw<T>::step(int n, const T&, const T&, bool, bool, T& value) const
{
    const int direction = n > 0 ? 1 : -1;
    const long count = std::labs(static_cast<long>(n));
    for (long i = 0; i < count; ++i)
        value = stepDouble(value, direction, 0.1);
}

template <typename T>
void vmkLogControlLaw<T>::step(int n, const T&, const T&, bool, bool, T& value) const
{
    bandedSteps(n, value, kFrequencyBounds, kFrequencySizes);
}

template <typename T>
void vmkQControlLaw<T>::step(int n, const T&, const T&, bool, bool, T& value) const
{
    bandedSteps(n, value, kQBounds, kQSizes);
}

template <typename T>
void vmkSlopeControlLaw<T>::step(int n, const T&, const T&, bool, bool, T& value) const
{
    bandedSteps(n, value, kSlopeBounds, kSlopeSizes);
}

void vmkRatioControlLaw::step(int n, const float&, const float&, bool, bool, float& value) const
{
    const int direction = n > 0 ? 1 : -1;
    const long count = std::labs(static_cast<long>(n));
    for (long i = 0; i < count; ++i) {
        if (direction > 0 && value >= kLastRatioStep)
            value = kTopOfRatio;
        else if (direction < 0 && value > kLastRatioStep)
            value = kLastRatioStep;
        else
            value = stepFloat(value, direction, kRatioSizes[bandOf(value, kRatioBounds, direction > 0)]);
    }
}

vmkLongTimeControlLaw::vmkLongTimeControlLaw()
    : LogControlLaw<float>(secondsFormatter, 0.0f, 3.4e38f, OutValue<float>(), OutValue<float>())
{
    getFormat().precision = 1;
}

bool vmkLongTimeControlLaw::validateValue(const float& lo, const float& hi, bool useMinOut, bool useMaxOut,
                                          float& value) const
{
    if (validator)
        validator->callValidate(*this, lo, hi, useMinOut, useMaxOut, value);
    return snapTo<float>(*this, kLongTimeSizes[bandOf(value, kLongTimeBounds, true)], value);
}

void vmkLongTimeControlLaw::step(int n, const float&, const float&, bool, bool, float& value) const
{
    if (n == 0)
        return;
    const int direction = n > 0 ? 1 : -1;
    value = stepFloat(value, direction, kLongTimeSizes[bandOf(value, kLongTimeBounds, direction > 0)]);
}

ZynString vmkLongTimeControlLaw::toString(const float& value, const float&, const float&, bool, bool,
                                          const ControlLawStringFormat&) const
{
    // Whole seconds; a value below 0 (or NaN) shows as 0s, an infinite one as the
    // largest float.
    double v = value;
    if (!(v > 0.0))
        v = 0.0;
    if (v > std::numeric_limits<float>::max())
        v = std::numeric_limits<float>::max();
    const double minutes = std::floor(v / 60.0);
    const double seconds = std::fmod(std::floor(v), 60.0);
    char buf[96];
    if (minutes != 0.0)
        std::snprintf(buf, sizeof buf, "%.0fm %.0fs", minutes, seconds);
    else
        std::snprintf(buf, sizeof buf, "%.0fs", seconds);
    return ZynString(buf);
}

vmkFeetControlLaw::vmkFeetControlLaw() : ControlLaw<float>(feetFormatter, 0.0f, 10000.0f, OutValue<float>(), OutValue<float>())
{
    // 1127 ft/s × 10 µs per value. The units bounds stay 0..10000 ft from construction,
    // so any distance of the delay's range reads back.
    scale = 0.01127;
}

vmkMetresControlLaw::vmkMetresControlLaw()
    : ControlLaw<float>(metresFormatter, 0.0f, 10000.0f, OutValue<float>(), OutValue<float>())
{
    // 343 m/s × 10 µs per value.
    scale = 0.00343;
}

vmkDelayControlLaw::vmkDelayControlLaw()
    : ControlLaw<float>(secondsFormatter, 0.0f, 70000.0f, OutValue<float>(), OutValue<float>())
{
    // Seconds per value; the units bounds stay those of construction.
    scale = 0.00001;
}

void vmkDelayControlLaw::step(int n, const float&, const float&, bool, bool, float& value) const
{
    const int direction = n > 0 ? 1 : -1;
    const long count = std::labs(static_cast<long>(n));
    for (long i = 0; i < count; ++i)
        value = stepDouble(value, direction, kDelaySampleSize);
}

ZynString vmkDelayControlLaw::toString(const float& value, const float& lo, const float& hi, bool useMinOut,
                                       bool useMaxOut, const ControlLawStringFormat&) const
{
    ControlLawStringFormat format;
    format.precision = 2;
    format.flags = ControlLawStringFormat::STRIP_ZEROS | ControlLawStringFormat::APPEND_UNITS;
    format.unitsType = UnitsFormatter::MILLI;
    ZynString text = ControlLaw<float>::toString(value, lo, hi, useMinOut, useMaxOut, format);
    format.unitsType = UnitsFormatter::NORMAL;
    text += "/";
    text += feetLaw.toString(value, lo, hi, useMinOut, useMaxOut, format);
    text += "/";
    text += metresLaw.toString(value, lo, hi, useMinOut, useMaxOut, format);
    return text;
}

float vmkDelayControlLaw::fromString(const ZynString& text) const
{
    ZynStringIStream in(text);
    double number = 0.0;
    char word[20] = {};
    if (in >> number) {
        in.width(sizeof word);
        in >> word;
    }
    const ZynString unit(word);
    if (feetLaw.getUnitsFormatter().isUnits(unit))
        return feetLaw.fromString(text);
    if (metresLaw.getUnitsFormatter().isUnits(unit))
        return metresLaw.fromString(text);
    return ControlLaw<float>::fromString(text);
}

// ---- validators ------------------------------------------------------------------------

template <typename T>
bool SnapvmkFloatTypeUnits<T>::validate(const ControlLaw<T>& law, const T&, const T&, bool, bool, T& value) const
{
    return snapTo(law, 1.0, value);
}

template <typename T>
bool SnapvmkRatioUnits<T>::validate(const ControlLaw<T>& law, const T&, const T&, bool, bool, T& value) const
{
    static const double grids[] = {0.1, 0.2, 1.0, 5.0};
    if (value >= kLastRatioStep) {
        const T before = value;
        value = law.fromUnits(law.toUnits(before) < 70.0 ? kLastRatioStep : kTopOfRatio);
        return !lawdetail::same(value, before);
    }
    return snapTo(law, grids[bandOf(value, kRatioBounds, true)], value);
}

template <typename T>
bool SnapvmkFrequencyUnits<T>::validate(const ControlLaw<T>& law, const T&, const T&, bool, bool, T& value) const
{
    static const double grids[] = {0.1, 1.0, 10.0, 100.0};
    return snapTo(law, grids[bandOf(value, kFrequencyBounds, true)], value);
}

template <typename T>
bool SnapvmkQUnits<T>::validate(const ControlLaw<T>& law, const T&, const T&, bool, bool, T& value) const
{
    static const double grids[] = {0.002, 0.004, 0.008, 0.02, 0.04, 0.08, 0.2};
    return snapTo(law, grids[bandOf(value, kQBounds, true)], value);
}

template <typename T>
bool SnapvmkSlopeUnits<T>::validate(const ControlLaw<T>& law, const T&, const T&, bool, bool, T& value) const
{
    const T before = value;
    value = law.fromUnits(Vorn::round(law.toUnits(before) * 10.0) * 0.1);
    return !lawdetail::same(value, before);
}

template class vmkControlLaw<float>;
template class vmkLogControlLaw<float>;
template class vmkQControlLaw<float>;
template class vmkSlopeControlLaw<float>;
template class SnapvmkFloatTypeUnits<float>;
template class SnapvmkRatioUnits<float>;
template class SnapvmkFrequencyUnits<float>;
template class SnapvmkQUnits<float>;
template class SnapvmkSlopeUnits<float>;

// ---- the table -------------------------------------------------------------------------

namespace {

const float kHugeFloat = 3.4e38f;

typedef ControlLaw<float>::Validator FloatValidator;

void precision(ControlLawBase& law, int digits, bool keepTrailingZeros = false)
{
    law.getFormat().precision = digits;
    if (keepTrailingZeros)
        law.getFormat().flags &= ~ControlLawStringFormat::STRIP_ZEROS;
}

void marks(ControlLaw<float>& law, std::initializer_list<double> units)
{
    ControlLaw<float>::UnitsMarkStream stream(law);
    for (double u : units)
        stream << u;
}

// The law's frequency illegal ranges and grid: (0, low) to low, (high, huge) to high.
void frequencyValidators(ControlLaw<float>& law, float low, float high)
{
    law.addValidator(new IllegalRange<float>(0.0f, low, 0));
    law.addValidator(new IllegalRange<float>(high, kHugeFloat, 1));
    law.addValidator(new SnapvmkFrequencyUnits<float>());
}

template <typename Law>
void add(uint16_t id, const char* name, std::unique_ptr<Law>& law)
{
    registerBrandControlLaw(id, law.release(), name);
}

} // namespace

void add_vmkControlLaws()
{
    {
        std::unique_ptr<ControlLaw<unsigned char>> law(new ControlLaw<unsigned char>(
            noUnits, 0, 2, OutValue<unsigned char>(), OutValue<unsigned char>()));
        law->addEnum("Under");
        law->addEnum("Knee");
        law->addEnum("Over");
        add(2505, "vmkXol12LimiterThresholdMeterControlLaw", law);
    }
    {
        std::unique_ptr<ControlLaw<float>> law(
            new ControlLaw<float>(noUnits, 0.0f, 2.0f, OutValue<float>(), OutValue<float>()));
        law->addEnum("Off");
        law->addEnum("On");
        law->addEnum("Maybe");
        law->addValidator(new SnapvmkFloatTypeUnits<float>());
        add(2707, "vmkAutoEqPeqType", law);
    }
    {
        std::unique_ptr<vmkDelayControlLaw> law(new vmkDelayControlLaw());
        law->addValidator(new SnapUnits<float>(2.0833333333333333e-05));
        add(2700, "vmkDelay", law);
    }
    {
        std::unique_ptr<vmkRatioControlLaw> law(new vmkRatioControlLaw(
            ratioFormatter, 1.0f, 100.0f, OutValue<float>(), OutValue<float>(100.0f, "Inf:1")));
        precision(*law, 1);
        law->addValidator(new SnapvmkRatioUnits<float>());
        add(2701, "vmkRatio", law);
    }
    {
        std::unique_ptr<vmkLogControlLaw<float>> law(new vmkLogControlLaw<float>(
            hzFormatter, 15.9f, 20100.0f, OutValue<float>(15.9f, "Out"), OutValue<float>(20100.0f, "Out")));
        marks(*law, {16, 1000, 5000, 20000, 100, 2000, 10000, 50, 500, 200});
        precision(*law, 2);
        frequencyValidators(*law, 16.0f, 20000.0f);
        add(2702, "vmkCrossOverFrequency", law);
    }
    {
        std::unique_ptr<vmkLogControlLaw<float>> law(
            new vmkLogControlLaw<float>(hzFormatter, 20.0f, 22000.0f, OutValue<float>(), OutValue<float>()));
        marks(*law, {20, 1000, 5000, 22000, 100, 2000, 10000, 50, 500, 200});
        precision(*law, 2);
        frequencyValidators(*law, 20.0f, 22000.0f);
        add(2706, "vmkPeqFrequency", law);
    }
    {
        std::unique_ptr<vmkLogControlLaw<float>> law(
            new vmkLogControlLaw<float>(hzFormatter, 0.0f, 20000.0f, OutValue<float>(0.0f, "-"), OutValue<float>()));
        marks(*law, {20, 1000, 5000, 20000, 100, 2000, 10000, 50, 500, 200});
        precision(*law, 0);
        law->getFormat().unitsType = UnitsFormatter::NORMAL;
        add(2708, "vmkZntFrequency", law);
    }
    {
        std::unique_ptr<ControlLaw<float>> law(
            new ControlLaw<float>(dBFormatter, -200.0f, 0.0f, OutValue<float>(), OutValue<float>(0.0f, "-")));
        precision(*law, 1, true);
        add(2709, "vmkZntGain", law);
    }
    {
        std::unique_ptr<ControlLaw<float>> law(
            new ControlLaw<float>(noUnits, 0.0f, 200.0f, OutValue<float>(0.0f, "-"), OutValue<float>()));
        precision(*law, 1, true);
        add(2710, "vmkZntQ", law);
    }
    {
        std::unique_ptr<vmkControlLaw<float>> law(
            new vmkControlLaw<float>(dBFormatter, -200.0f, 200.0f, OutValue<float>(), OutValue<float>()));
        marks(*law, {0, -50, 50, -20, 20, -10, 10});
        precision(*law, 1, true);
        law->addValidator(new SnapUnits<float>(0.1));
        add(2703, "vmkLinearGain", law);
    }
    {
        std::unique_ptr<vmkQControlLaw<float>> law(
            new vmkQControlLaw<float>(noUnits, 0.1f, 16.0f, OutValue<float>(), OutValue<float>()));
        precision(*law, 3);
        law->addValidator(new SnapvmkQUnits<float>());
        add(2704, "vmkFilterQ", law);
    }
    {
        std::unique_ptr<vmkSlopeControlLaw<float>> law(
            new vmkSlopeControlLaw<float>(noUnits, 3.0f, 15.0f, OutValue<float>(), OutValue<float>()));
        precision(*law, 3);
        law->addValidator(new SnapvmkSlopeUnits<float>());
        add(2705, "vmkFilterSlope", law);
    }
    {
        std::unique_ptr<vmkLongTimeControlLaw> law(new vmkLongTimeControlLaw());
        add(2711, "vmkLongTime", law);
    }
}

} // namespace Vorn
