#pragma once
// The control laws of the vmk signal-processing brand: float laws whose steps and
// snapping grids grow with the value (frequencies, Q, slope, ratio, long times), and a
// delay shown with the distance sound travels in it.
//
// Every step chooses its size from the band of the value reached so far: a value on a
// band boundary steps up with the size of the band above and down with the size of the
// band below. Sum, quotient and product are single-precision; only the rounding to a
// whole number of sizes (half away from zero) is done in double precision.
//
// Laws are built once by add_vmkControlLaws and owned by the control-law registry.
#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/LogControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"
#include "framework/controllaw/Validators.h"

namespace Vorn {

// Steps of 0.1 units.
template <typename T>
class vmkControlLaw : public ControlLaw<T> {
public:
    using ControlLaw<T>::ControlLaw;
    void step(int n, const T& min, const T& max, bool useMinOut, bool useMaxOut, T& value) const override;
};

// Frequencies: 0.1 below 100, 1 to 1000, 10 to 10000, 100 above.
template <typename T>
class vmkLogControlLaw : public LogControlLaw<T> {
public:
    vmkLogControlLaw(UnitsFormatter formatter, T min, T max, OutValue<T> minOut, OutValue<T> maxOut)
        : LogControlLaw<T>(formatter, min, max, minOut, maxOut)
    {
    }
    void step(int n, const T& min, const T& max, bool useMinOut, bool useMaxOut, T& value) const override;
};

// Filter Q: 0.002 below 0.2 growing to 0.2 above 10.
template <typename T>
class vmkQControlLaw : public ControlLaw<T> {
public:
    using ControlLaw<T>::ControlLaw;
    void step(int n, const T& min, const T& max, bool useMinOut, bool useMaxOut, T& value) const override;
};

// Filter slope: 0.15 below 4.2 growing to 0.5 above 10.5.
template <typename T>
class vmkSlopeControlLaw : public ControlLaw<T> {
public:
    using ControlLaw<T>::ControlLaw;
    void step(int n, const T& min, const T& max, bool useMinOut, bool useMaxOut, T& value) const override;
};

// Compression ratio: 0.1 below 2 growing to 5 from 15 to 40; above 40 the only
// further position is 100, the infinite ratio.
class vmkRatioControlLaw : public ControlLaw<float> {
public:
    using ControlLaw<float>::ControlLaw;
    void step(int n, const float& min, const float& max, bool useMinOut, bool useMaxOut,
              float& value) const override;
};

// Times in seconds up to hours, shown as "1m 30s"; one step per call whatever n.
class vmkLongTimeControlLaw : public LogControlLaw<float> {
public:
    vmkLongTimeControlLaw();

    // Runs the validator chain if any, then snaps to 1 s below 60 s, 5 s to 300 s, 60 s
    // above; true when the snapping changed the value.
    bool validateValue(const float& min, const float& max, bool useMinOut, bool useMaxOut,
                       float& value) const override;
    void step(int n, const float& min, const float& max, bool useMinOut, bool useMaxOut,
              float& value) const override;
    ZynString toString(const float& value, const float& min, const float& max, bool useMinOut, bool useMaxOut,
                       const ControlLawStringFormat& format) const override;
};

// Distance in feet of the sound travelling for a delay value (units of 10 µs).
class vmkFeetControlLaw : public ControlLaw<float> {
public:
    vmkFeetControlLaw();
};

// The same in metres.
class vmkMetresControlLaw : public ControlLaw<float> {
public:
    vmkMetresControlLaw();
};

// A delay in units of 10 µs (0..700 ms), shown as "1ms/1.13ft/0.34m" and read in
// seconds, milliseconds, microseconds, feet or metres. Steps are 48 kHz samples.
class vmkDelayControlLaw : public ControlLaw<float> {
public:
    vmkDelayControlLaw();

    void step(int n, const float& min, const float& max, bool useMinOut, bool useMaxOut,
              float& value) const override;
    ZynString toString(const float& value, const float& min, const float& max, bool useMinOut, bool useMaxOut,
                       const ControlLawStringFormat& format) const override;
    float fromString(const ZynString& text) const override;

    const vmkFeetControlLaw& getFeetLaw() const { return feetLaw; }
    const vmkMetresControlLaw& getMetresLaw() const { return metresLaw; }

private:
    vmkFeetControlLaw feetLaw;
    vmkMetresControlLaw metresLaw;
};

// Units rounded to a whole number.
template <typename T>
class SnapvmkFloatTypeUnits : public ControlLaw<T>::Validator {
public:
    bool validate(const ControlLaw<T>& law, const T& min, const T& max, bool useMinOut, bool useMaxOut,
                  T& value) const override;
};

// 0.1 below 2, 0.2 to 4, 1 to 15, 5 to 40; from 40 up 40 below 70 and 100 from 70.
template <typename T>
class SnapvmkRatioUnits : public ControlLaw<T>::Validator {
public:
    bool validate(const ControlLaw<T>& law, const T& min, const T& max, bool useMinOut, bool useMaxOut,
                  T& value) const override;
};

// 0.1 below 100, 1 to 1000, 10 to 10000, 100 from 10000 up.
template <typename T>
class SnapvmkFrequencyUnits : public ControlLaw<T>::Validator {
public:
    bool validate(const ControlLaw<T>& law, const T& min, const T& max, bool useMinOut, bool useMaxOut,
                  T& value) const override;
};

// 0.002 below 0.2, then 0.004, 0.008, 0.02, 0.04, 0.08 from 0.2, 0.4, 1, 2, 4; 0.2 from 10 up.
template <typename T>
class SnapvmkQUnits : public ControlLaw<T>::Validator {
public:
    bool validate(const ControlLaw<T>& law, const T& min, const T& max, bool useMinOut, bool useMaxOut,
                  T& value) const override;
};

// A multiple of 0.1.
template <typename T>
class SnapvmkSlopeUnits : public ControlLaw<T>::Validator {
public:
    bool validate(const ControlLaw<T>& law, const T& min, const T& max, bool useMinOut, bool useMaxOut,
                  T& value) const override;
};

extern template class vmkControlLaw<float>;
extern template class vmkLogControlLaw<float>;
extern template class vmkQControlLaw<float>;
extern template class vmkSlopeControlLaw<float>;
extern template class SnapvmkFloatTypeUnits<float>;
extern template class SnapvmkRatioUnits<float>;
extern template class SnapvmkFrequencyUnits<float>;
extern template class SnapvmkQUnits<float>;
extern template class SnapvmkSlopeUnits<float>;

// Builds and registers the thirteen vmk laws (2505, 2700..2711).
void add_vmkControlLaws();

} // namespace Vorn
