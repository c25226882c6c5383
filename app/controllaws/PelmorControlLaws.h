#pragma once
// The control laws of the Pelmor DSP product line. Their values are signed 32-bit raw
// codings of units: ten-thousandths of a decibel, millionths of a decade of hertz,
// sample periods at 96 kHz, hundredths of a percent. The family maps raw values
// linearly onto the normalised 0..1 and steps by fiftieths of the caller's range.
//
// Laws are built once by addPelmorControlLaws and owned by the control-law registry.
#include <cstdint>

#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"

namespace Vorn {

class PelmorControlLaw : public ControlLaw<int> {
public:
    // Shows two decimals by default.
    PelmorControlLaw(const UnitsFormatter& formatter, int min, int max, OutValue<int> minOut, OutValue<int> maxOut);

    // Less than 100 raw units of caller range: count raw units, range-checked; otherwise
    // count fiftieths of the range through the normalised form.
    void step(int steps, const int& min, const int& max, bool useMinOut, bool useMaxOut, int& value) const override;
    // Linear over raw values between the caller's range and the law's; out values at 0
    // and 1. Not clamped.
    double toNormalized(const int& value, const int& min, const int& max) const override;
    int fromNormalized(double normalized, const int& min, const int& max, const int& current) const override;

protected:
    // value + steps without overflowing: saturates at the ends of the raw coding.
    virtual int addRawSteps(int value, int steps) const;
    // Sets the units per raw unit. The units bounds stay those computed at construction
    // (the raw range): fromUnits only bounds its argument by them, and a state variable's
    // range check brings what it returns into range.
    void setRawScale(double unitsPerRaw) { scale = unitsPerRaw; }
};

// Raw values read as unsigned 32-bit numbers over the whole 0..4294967295.
class PelmorUnsignedControlLaw : public PelmorControlLaw {
public:
    PelmorUnsignedControlLaw();
    // The arguments are not used: the law is always the full unsigned range, no units.
    PelmorUnsignedControlLaw(const UnitsFormatter& formatter, int min, int max, OutValue<int> minOut,
                             OutValue<int> maxOut);

    bool rangeCheckValue(const int& min, const int& max, bool useMinOut, bool useMaxOut,
                         int& value) const override;
    double toUnits(const int& value) const override;
    int fromUnits(double units) const override;
    double toNormalized(const int& value, const int& min, const int& max) const override;
    int fromNormalized(double normalized, const int& min, const int& max, const int& current) const override;
    ZynString toString(const int& value, const int& min, const int& max, bool useMinOut, bool useMaxOut,
                       const ControlLawStringFormat& format) const override;
    int fromString(const ZynString& text) const override;

protected:
    int addRawSteps(int value, int steps) const override;
};

// Decibels: ten-thousandths above -10 dB, a decade of the decibel figure per 200000
// raw below it. Range -800000..300000.
class PelmorGainControlLaw : public PelmorControlLaw {
public:
    PelmorGainControlLaw(OutValue<int> minOut, OutValue<int> maxOut);

    double toUnits(const int& value) const override;
    int fromUnits(double units) const override;
    double toNormalized(const int& value, const int& min, const int& max) const override;
    int fromNormalized(double normalized, const int& min, const int& max, const int& current) const override;
};

// Raw value = log10(units) × 1000000; units at or below 0 give kNoLogValue.
class PelmorLogControlLaw : public PelmorControlLaw {
public:
    static constexpr int kNoLogValue = INT32_MIN;

    PelmorLogControlLaw(const UnitsFormatter& formatter, int min, int max, OutValue<int> minOut,
                        OutValue<int> maxOut);

    double toUnits(const int& value) const override;
    int fromUnits(double units) const override;
};

// Millionths of a decade of milliseconds, shown in seconds.
class PelmorSpeedControlLaw : public PelmorLogControlLaw {
public:
    PelmorSpeedControlLaw();
    PelmorSpeedControlLaw(int min, int max);

    double toUnits(const int& value) const override;
    int fromUnits(double units) const override;
};

// Sample periods at 96 kHz, shown in seconds; one step is one sample.
class PelmorDelayControlLaw : public PelmorControlLaw {
public:
    PelmorDelayControlLaw();

    void step(int steps, const int& min, const int& max, bool useMinOut, bool useMaxOut, int& value) const override;
};

// Ten-thousandths of the formatter's unit.
class PelmorScalarControlLaw : public PelmorControlLaw {
public:
    PelmorScalarControlLaw(const UnitsFormatter& formatter, int min, int max, OutValue<int> minOut,
                           OutValue<int> maxOut);
};

// Compression ratio up to 20:1, then "inf".
class PelmorRatioControlLaw : public PelmorScalarControlLaw {
public:
    PelmorRatioControlLaw();

    // As the core's, except that only a value beyond the maximum (not at it) is moved.
    bool rangeCheckValue(const int& min, const int& max, bool useMinOut, bool useMaxOut,
                         int& value) const override;
};

class PelmorPercentControlLaw : public PelmorControlLaw {
public:
    PelmorPercentControlLaw();
};

class PelmorLevelPerSecControlLaw : public PelmorControlLaw {
public:
    PelmorLevelPerSecControlLaw();
};

class PelmorTempControlLaw : public PelmorControlLaw {
public:
    PelmorTempControlLaw();
};

// One raw unit is six units.
class PelmorInputGainControlLaw : public PelmorControlLaw {
public:
    PelmorInputGainControlLaw();
};

// Pan position 0 (left) .. 5000 (centre) .. 10000 (right), shown as "50L", "Centre".
class PelmorPanControlLaw : public PelmorScalarControlLaw {
public:
    PelmorPanControlLaw();

    ZynString toString(const int& value, const int& min, const int& max, bool useMinOut, bool useMaxOut,
                       const ControlLawStringFormat& format) const override;
    int fromString(const ZynString& text) const override;
};

// Seconds since 1970-01-01 00:00:00 UTC, shown as a date.
class PelmorRealTimeClockControlLaw : public PelmorUnsignedControlLaw {
public:
    PelmorRealTimeClockControlLaw();

    ZynString toString(const int& value, const int& min, const int& max, bool useMinOut, bool useMaxOut,
                       const ControlLawStringFormat& format) const override;
    int fromString(const ZynString& text) const override;
};

// A count of seconds shown as mm:ss or hh:mm:ss.
class PelmorTimeSpanControlLaw : public PelmorUnsignedControlLaw {
public:
    PelmorTimeSpanControlLaw();

    ZynString toString(const int& value, const int& min, const int& max, bool useMinOut, bool useMaxOut,
                       const ControlLawStringFormat& format) const override;
    int fromString(const ZynString& text) const override;
};

// An IPv4 address, first byte of the dotted form in the top 8 bits.
class PelmorIPAddressControlLaw : public PelmorUnsignedControlLaw {
public:
    PelmorIPAddressControlLaw();

    ZynString toString(const int& value, const int& min, const int& max, bool useMinOut, bool useMaxOut,
                       const ControlLawStringFormat& format) const override;
    int fromString(const ZynString& text) const override;
};

// Any 32-bit pattern in hexadecimal, "0x" and at least `digits` digits.
class PelmorHexControlLaw : public PelmorUnsignedControlLaw {
public:
    explicit PelmorHexControlLaw(unsigned int digits);

    ZynString toString(const int& value, const int& min, const int& max, bool useMinOut, bool useMaxOut,
                       const ControlLawStringFormat& format) const override;
    int fromString(const ZynString& text) const override;

    unsigned int getDigits() const { return digits; }

private:
    unsigned int digits;
};

// Builds and registers the 56 Pelmor laws (ids 105..140 without 108, 900..920).
void addPelmorControlLaws();

} // namespace Vorn
