#include "app/controllaws/PelmorControlLaws.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "app/controllaws/BrandControlLaws.h"

namespace Vorn {

namespace {

const int kFullMin = -2147483647;
const int kFullMax = 2147483647;
// The unsigned laws hold 4294967295 in their signed field.
const int kUnsignedMax = static_cast<int>(0xFFFFFFFFu);

// A double truncated toward zero into the signed 32-bit range; beyond it the nearest
// end, NaN 0.
int truncToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

// As above into 0..4294967295, returned as the same 32 bits.
int truncToUnsignedBits(double x)
{
    if (std::isnan(x) || x <= 0.0)
        return 0;
    if (x >= 4294967295.0)
        return kUnsignedMax;
    return static_cast<int>(static_cast<uint32_t>(x));
}

// The number text of a format, its precision kept within what a number text shows.
ZynString numberText(double x, const ControlLawStringFormat& format)
{
    StringFormat f(format);
    f.precision = std::max(0, std::min(f.precision, ControlLawStringFormat::MAX_PRECISION));
    return Vorn::toString(x, f);
}

const ControlLawStringFormat& chooseFormat(const ControlLawBase& law, const ControlLawStringFormat& given)
{
    return given.useDefault() ? law.getFormat() : given;
}

} // namespace

// ---- PelmorControlLaw ----------------------------------------------------------------

PelmorControlLaw::PelmorControlLaw(const UnitsFormatter& formatter, int min, int max, OutValue<int> minOut,
                                   OutValue<int> maxOut)
    : ControlLaw<int>(formatter, min, max, minOut, maxOut)
{
    getFormat().precision = 2;
}

int PelmorControlLaw::addRawSteps(int value, int steps) const
{
    const int64_t sum = static_cast<int64_t>(value) + steps;
    if (sum > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

void PelmorControlLaw::step(int steps, const int& lo, const int& hi, bool useMinOut, bool useMaxOut,
                            int& value) const
{
    // The span as 32-bit two's complement: a range wider than 31 bits counts as
    // negative, so it is stepped raw unit by raw unit.
    const int32_t span = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
    if (span < 100) {
        value = addRawSteps(value, steps);
        rangeCheckValue(lo, hi, useMinOut, useMaxOut, value);
        return;
    }
    const double n = toNormalized(value, lo, hi) + steps / 50.0;
    value = fromNormalized(n, lo, hi, value);
}

double PelmorControlLaw::toNormalized(const int& value, const int& lo, const int& hi) const
{
    if (hasMinOut() && value == minOut.value)
        return 0.0;
    if (hasMaxOut() && value == maxOut.value)
        return 1.0;
    const double l = std::max(lo, min);
    const double h = std::min(hi, max);
    const double d = h - l;
    if (d == 0.0)
        return 0.0;
    return (value - l) / d;
}

int PelmorControlLaw::fromNormalized(double normalized, const int& lo, const int& hi, const int&) const
{
    const double n = rangeCheckNormalized(normalized);
    if (n == 0.0 && hasMinOut())
        return minOut.value;
    if (n == 1.0 && hasMaxOut())
        return maxOut.value;
    const double l = std::max(lo, min);
    const double h = std::min(hi, max);
    return truncToInt(l + n * (h - l) + 0.5);
}

// ---- PelmorUnsignedControlLaw ---------------------------------------------------------

PelmorUnsignedControlLaw::PelmorUnsignedControlLaw()
    : PelmorControlLaw(noUnits, 0, kUnsignedMax, OutValue<int>(), OutValue<int>())
{
}

PelmorUnsignedControlLaw::PelmorUnsignedControlLaw(const UnitsFormatter&, int, int, OutValue<int>, OutValue<int>)
    : PelmorUnsignedControlLaw()
{
}

int PelmorUnsignedControlLaw::addRawSteps(int value, int steps) const
{
    const int64_t sum = static_cast<int64_t>(static_cast<uint32_t>(value)) + steps;
    if (sum <= 0)
        return 0;
    if (sum >= 0xFFFFFFFFll)
        return kUnsignedMax;
    return static_cast<int>(static_cast<uint32_t>(sum));
}

bool PelmorUnsignedControlLaw::rangeCheckValue(const int& lo, const int& hi, bool useMinOut, bool useMaxOut,
                                               int& value) const
{
    const int original = value;
    const uint32_t v = static_cast<uint32_t>(original);
    int result = original;
    if (v <= static_cast<uint32_t>(lo))
        result = (useMinOut && hasMinOut()) ? minOut.value : lo;
    if (v >= static_cast<uint32_t>(hi))
        result = (useMaxOut && hasMaxOut()) ? maxOut.value : hi;
    value = result;
    return result != original;
}

double PelmorUnsignedControlLaw::toUnits(const int& value) const
{
    return static_cast<double>(static_cast<uint32_t>(value));
}

int PelmorUnsignedControlLaw::fromUnits(double units) const
{
    return truncToUnsignedBits(units);
}

double PelmorUnsignedControlLaw::toNormalized(const int& value, const int& lo, const int& hi) const
{
    return ControlLaw<int>::toNormalized(value, lo, hi);
}

int PelmorUnsignedControlLaw::fromNormalized(double normalized, const int& lo, const int& hi,
                                             const int& current) const
{
    return ControlLaw<int>::fromNormalized(normalized, lo, hi, current);
}

ZynString PelmorUnsignedControlLaw::toString(const int& value, const int&, const int&, bool, bool,
                                             const ControlLawStringFormat&) const
{
    return Vorn::toString(static_cast<unsigned int>(value));
}

int PelmorUnsignedControlLaw::fromString(const ZynString& text) const
{
    unsigned int v = 0;
    Vorn::fromString(v, text);
    return static_cast<int>(v);
}

// ---- PelmorGainControlLaw --------------------------------------------------------------

PelmorGainControlLaw::PelmorGainControlLaw(OutValue<int> minOut, OutValue<int> maxOut)
    : PelmorControlLaw(dBFormatter, -800000, 300000, minOut, maxOut)
{
    const double marks[] = {20, 10, -50, -30, -10, -20, -40, -60, -70};
    for (double dB : marks)
        addSuggestedScaleMarks(std::vector<ZynValue>(1, ZynValue(fromUnits(dB))));
}

double PelmorGainControlLaw::toUnits(const int& value) const
{
    if (value < -100000)
        return -10.0 * std::pow(10.0, std::fabs(static_cast<double>(value) + 100000.0) / 200000.0);
    return value / 10000.0;
}

int PelmorGainControlLaw::fromUnits(double units) const
{
    if (units < -10.0)
        return truncToInt(std::trunc(std::log10(std::fabs(units / 10.0)) * -200000.0) - 100000.0);
    return truncToInt(units * 10000.0);
}

double PelmorGainControlLaw::toNormalized(const int& value, const int& lo, const int& hi) const
{
    if (value < lo)
        return 0.0;
    if (value > hi)
        return 1.0;
    const double d = static_cast<double>(hi) - lo;
    // A range of one value: its only value sits at the bottom.
    if (d == 0.0)
        return 0.0;
    return (static_cast<double>(value) - lo) / d;
}

int PelmorGainControlLaw::fromNormalized(double normalized, const int& lo, const int& hi, const int&) const
{
    // Not clamped: positions beyond 0..1 reach past the caller's range, and the
    // caller's range check brings them back. NaN is read as 0.
    if (normalized == 0.0 || std::isnan(normalized))
        return minOut.value;
    return truncToInt(lo + normalized * (static_cast<double>(hi) - lo));
}

// ---- logarithmic laws ------------------------------------------------------------------

PelmorLogControlLaw::PelmorLogControlLaw(const UnitsFormatter& formatter, int min, int max, OutValue<int> minOut,
                                         OutValue<int> maxOut)
    : PelmorControlLaw(formatter, min, max, minOut, maxOut)
{
}

double PelmorLogControlLaw::toUnits(const int& value) const
{
    return std::pow(10.0, value / 1000000.0);
}

int PelmorLogControlLaw::fromUnits(double units) const
{
    if (!(units > 0.0))
        return kNoLogValue;
    return truncToInt(std::log10(units) * 1000000.0);
}

PelmorSpeedControlLaw::PelmorSpeedControlLaw() : PelmorSpeedControlLaw(kFullMin, kFullMax) {}

PelmorSpeedControlLaw::PelmorSpeedControlLaw(int min, int max)
    : PelmorLogControlLaw(secondsFormatter, min, max, OutValue<int>(), OutValue<int>())
{
}

double PelmorSpeedControlLaw::toUnits(const int& value) const
{
    return std::pow(10.0, value / 1000000.0) / 1000.0;
}

int PelmorSpeedControlLaw::fromUnits(double units) const
{
    if (!(units > 0.0))
        return kNoLogValue;
    return truncToInt(std::log10(units * 1000.0) * 1000000.0);
}

// ---- linear laws -------------------------------------------------------------------------

PelmorDelayControlLaw::PelmorDelayControlLaw()
    : PelmorControlLaw(secondsFormatter, 0, kFullMax, OutValue<int>(), OutValue<int>())
{
    setRawScale(1.0 / 96000.0);
}

void PelmorDelayControlLaw::step(int steps, const int& lo, const int& hi, bool useMinOut, bool useMaxOut,
                                 int& value) const
{
    value = addRawSteps(value, steps);
    rangeCheckValue(lo, hi, useMinOut, useMaxOut, value);
}

PelmorScalarControlLaw::PelmorScalarControlLaw(const UnitsFormatter& formatter, int min, int max,
                                               OutValue<int> minOut, OutValue<int> maxOut)
    : PelmorControlLaw(formatter, min, max, minOut, maxOut)
{
    setRawScale(0.0001);
}

PelmorRatioControlLaw::PelmorRatioControlLaw()
    : PelmorScalarControlLaw(ratioFormatter, kFullMin, 200000, OutValue<int>(), OutValue<int>(200001, "inf"))
{
}

bool PelmorRatioControlLaw::rangeCheckValue(const int& lo, const int& hi, bool useMinOut, bool useMaxOut,
                                            int& value) const
{
    const int original = value;
    int result = original;
    if (original <= lo)
        result = (useMinOut && hasMinOut()) ? minOut.value : lo;
    if (original > hi)
        result = (useMaxOut && hasMaxOut()) ? maxOut.value : hi;
    value = result;
    return result != original;
}

PelmorPercentControlLaw::PelmorPercentControlLaw()
    : PelmorControlLaw(percentFormatter, kFullMin, kFullMax, OutValue<int>(), OutValue<int>())
{
    setRawScale(0.01);
}

PelmorLevelPerSecControlLaw::PelmorLevelPerSecControlLaw()
    : PelmorControlLaw(dbSpeedFormatter, kFullMin, kFullMax, OutValue<int>(), OutValue<int>())
{
    setRawScale(0.01);
}

PelmorTempControlLaw::PelmorTempControlLaw()
    : PelmorControlLaw(noUnits, kFullMin, kFullMax, OutValue<int>(), OutValue<int>())
{
    setRawScale(0.01);
}

PelmorInputGainControlLaw::PelmorInputGainControlLaw()
    : PelmorControlLaw(noUnits, 0, kFullMax, OutValue<int>(), OutValue<int>())
{
    setRawScale(6.0);
}

// ---- pan -----------------------------------------------------------------------------------

PelmorPanControlLaw::PelmorPanControlLaw() : PelmorScalarControlLaw(noUnits, 0, 10000, OutValue<int>(), OutValue<int>())
{
}

ZynString PelmorPanControlLaw::toString(const int& value, const int& lo, const int& hi, bool useMinOut,
                                        bool useMaxOut, const ControlLawStringFormat& format) const
{
    const ControlLawStringFormat& chosen = chooseFormat(*this, format);
    const double n = toNormalized(value, lo, hi);
    if (value == lo && useMinOut)
        return "Left";
    if (value == hi && useMaxOut)
        return "Right";
    if (value < 5000)
        return numberText((0.5 - n) * 200.0, chosen) + "L";
    if (value == 5000)
        return "Centre";
    return numberText((n - 0.5) * 200.0, chosen) + "R";
}

int PelmorPanControlLaw::fromString(const ZynString& text) const
{
    double x = 0.0;
    parseDouble(x, text);
    const bool hasL = text.find_first_of("Ll") != std::string::npos;
    const bool hasR = text.find_first_of("Rr") != std::string::npos;
    double raw;
    if (text == "L" || text == "l" || text == "Left")
        return 0;
    if (hasL)
        raw = (x / -200.0 + 0.5) * 10000.0;
    else if (text == "R" || text == "r" || text == "Right")
        return 9999;
    else if (hasR)
        raw = (x / 200.0 + 0.5) * 10000.0;
    else if (text.find_first_of("Cc") != std::string::npos)
        return 5000;
    else
        raw = x * 10000.0;
    raw = std::trunc(raw);
    if (std::isnan(raw) || raw < 0.0)
        return 0;
    if (raw > 9998.0)
        return 9999;
    return static_cast<int>(raw);
}

// ---- real-time clock ---------------------------------------------------------------------

PelmorRealTimeClockControlLaw::PelmorRealTimeClockControlLaw() {}

ZynString PelmorRealTimeClockControlLaw::toString(const int& value, const int&, const int&, bool, bool,
                                                  const ControlLawStringFormat&) const
{
    const time_t seconds = static_cast<time_t>(static_cast<uint32_t>(value));
    struct tm broken = {};
    if (!gmtime_r(&seconds, &broken))
        return ZynString();
    char buf[200];
    const size_t n = std::strftime(buf, sizeof buf, "%A, %B %d, %Y %H:%M:%S", &broken);
    return ZynString(buf, n);
}

int PelmorRealTimeClockControlLaw::fromString(const ZynString& text) const
{
    int v = 0;
    Vorn::fromString(v, text);
    return v;
}

// ---- time span -----------------------------------------------------------------------------

PelmorTimeSpanControlLaw::PelmorTimeSpanControlLaw() {}

ZynString PelmorTimeSpanControlLaw::toString(const int& value, const int&, const int&, bool, bool,
                                             const ControlLawStringFormat&) const
{
    // The law's values are unsigned: 4294967295 s is 1193046:28:15, not a negative span.
    uint32_t v = static_cast<uint32_t>(value);
    const uint32_t hours = v / 3600;
    v %= 3600;
    const uint32_t minutes = v / 60;
    v %= 60;
    char buf[32];
    if (hours == 0)
        std::snprintf(buf, sizeof buf, "%02u:%02u", minutes, v);
    else
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hours, minutes, v);
    return ZynString(buf);
}

int PelmorTimeSpanControlLaw::fromString(const ZynString& text) const
{
    std::istringstream in(text);
    int a = 0;
    int b = 0;
    int c = 0;
    int64_t seconds = 0;
    in >> a;
    if (in && in.peek() == ':') {
        in.get();
        in >> b;
        if (in && in.peek() == ':') {
            in.get();
            in >> c;
            seconds = int64_t(a) * 3600 + int64_t(b) * 60 + c;
        } else {
            seconds = int64_t(a) * 60 + b;
        }
    } else {
        seconds = a;
    }
    // Kept within the law's 0..4294967295 seconds.
    if (seconds <= 0)
        return 0;
    if (seconds >= 0xFFFFFFFFll)
        return kUnsignedMax;
    return static_cast<int>(static_cast<uint32_t>(seconds));
}

// ---- IP address ----------------------------------------------------------------------------

PelmorIPAddressControlLaw::PelmorIPAddressControlLaw() {}

ZynString PelmorIPAddressControlLaw::toString(const int& value, const int&, const int&, bool, bool,
                                              const ControlLawStringFormat&) const
{
    const uint32_t v = static_cast<uint32_t>(value);
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return ZynString(buf);
}

int PelmorIPAddressControlLaw::fromString(const ZynString& text) const
{
    uint32_t result = 0;
    std::string::size_type pos = 0;
    for (int i = 0; i < 4; ++i) {
        ZynString field;
        if (pos < text.size()) {
            const std::string::size_type dot = text.find('.', pos);
            const std::string::size_type end = dot == std::string::npos ? text.size() : dot;
            field = text.substr(pos, end - pos);
            pos = dot == std::string::npos ? text.size() : dot + 1;
        }
        unsigned char byte = 0;
        Vorn::fromString(byte, field);
        result = (result << 8) | byte;
    }
    return static_cast<int>(result);
}

// ---- hexadecimal -----------------------------------------------------------------------------

PelmorHexControlLaw::PelmorHexControlLaw(unsigned int d) : digits(d) {}

ZynString PelmorHexControlLaw::toString(const int& value, const int&, const int&, bool, bool,
                                        const ControlLawStringFormat&) const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned int>(value));
    std::string hex(buf);
    if (hex.size() < digits)
        hex.insert(0, digits - hex.size(), '0');
    return ZynString("0x" + hex);
}

int PelmorHexControlLaw::fromString(const ZynString& text) const
{
    std::string rest = text;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        rest.erase(0, 2);
    std::istringstream in(rest);
    unsigned int v = 0;
    in >> std::hex >> v;
    return static_cast<int>(v);
}

// ---- the table -------------------------------------------------------------------------------

namespace {

PelmorControlLaw* base(const UnitsFormatter& f, int min, int max, OutValue<int> minOut = OutValue<int>())
{
    return new PelmorControlLaw(f, min, max, minOut, OutValue<int>());
}

PelmorControlLaw* full(const UnitsFormatter& f = noUnits)
{
    return base(f, kFullMin, kFullMax);
}

PelmorControlLaw* labelled(int max, std::initializer_list<const char*> labels)
{
    std::unique_ptr<PelmorControlLaw> law(base(noUnits, 0, max));
    for (const char* label : labels)
        law->addEnum(label);
    return law.release();
}

PelmorScalarControlLaw* scalar(const UnitsFormatter& f, int min = kFullMin, int max = kFullMax,
                               OutValue<int> minOut = OutValue<int>(), OutValue<int> maxOut = OutValue<int>())
{
    return new PelmorScalarControlLaw(f, min, max, minOut, maxOut);
}

PelmorUnsignedControlLaw* unsignedLaw()
{
    return new PelmorUnsignedControlLaw(noUnits, 0, kUnsignedMax, OutValue<int>(), OutValue<int>());
}

ControlLaw<ZynString>* stringLaw()
{
    return new ControlLaw<ZynString>(noUnits, ZynString(), ZynString(), OutValue<ZynString>(), OutValue<ZynString>());
}

void add(uint16_t id, const char* name, ControlLawBase* law)
{
    registerBrandControlLaw(id, law, name);
}

} // namespace

void addPelmorControlLaws()
{
    add(105, "PelmorDiscrete", full());
    add(106, "PelmorGain", new PelmorGainControlLaw(OutValue<int>(-280617, "-inf"), OutValue<int>()));
    add(107, "PelmorDecibels", scalar(dBFormatter));
    add(109, "PelmorDecibelsOut", scalar(dBFormatter, kFullMin, kFullMax, OutValue<int>(0, "out")));
    add(110, "PelmorLevel", scalar(dBFormatter));
    add(111, "PelmorMute", labelled(1, {"Unmuted", "Muted"}));
    add(112, "PelmorPolarity", labelled(1, {"Normal", "Inverted"}));
    add(113, "PelmorSwitch", labelled(1, {"Off", "On"}));
    add(114, "PelmorGate", labelled(1, {"Closed", "Open"}));
    add(115, "PelmorOnline", labelled(2, {"Offline", "Pending", "Online"}));
    add(116, "PelmorYesNo", labelled(1, {"No", "Yes"}));
    add(117, "PelmorDelay", new PelmorDelayControlLaw());
    add(118, "PelmorCompressorThreshold",
        scalar(dBuFormatter, kFullMin, 200000, OutValue<int>(), OutValue<int>(200000, "inf")));
    add(119, "PelmorRatio", new PelmorRatioControlLaw());
    add(120, "PelmorFilterShape", full());
    add(121, "PelmorFrequency", new PelmorLogControlLaw(hzFormatter, kFullMin, kFullMax, OutValue<int>(), OutValue<int>()));
    add(122, "PelmorPercentage", new PelmorPercentControlLaw());
    add(123, "PelmorPEQFilter", full());
    add(124, "PelmorFilterSlope", full());
    add(125, "PelmorFilterWidth", scalar(octaveFormatter));
    add(126, "PelmorNotch", scalar(dBFormatter, -150000, 150000, OutValue<int>(-150001, "Notch")));
    add(127, "PelmorPhase", scalar(degreesFormatter));
    add(128, "PelmorSource", full());
    add(129, "PelmorNoiseType", full());
    add(130, "PelmorExpanderRatio", full());
    add(131, "PelmorSpeed", new PelmorSpeedControlLaw());
    add(132, "PelmorCrossoverFilter", full());
    add(133, "PelmorMatrixGain", scalar(dBFormatter));
    add(134, "PelmorPan", new PelmorPanControlLaw());
    add(135, "PelmorRangedPercentage", full());
    add(136, "PelmorIPAddress", new PelmorIPAddressControlLaw());
    add(138, "PelmorCardInputGain", new PelmorInputGainControlLaw());
    add(900, "PelmorSeconds", full(secondsFormatter));
    add(902, "PelmorSignedByte", full());
    add(903, "PelmorSignedWord", full());
    add(905, "PelmorLong", full());
    add(901, "PelmorByte", unsignedLaw());
    add(904, "PelmorWord", unsignedLaw());
    add(906, "PelmorUnsignedLong", unsignedLaw());
    add(908, "PelmorString", stringLaw());
    add(918, "PelmorSignalNaming", stringLaw());
    add(919, "PelmorNamingOverride", stringLaw());
    add(920, "PelmorChannelSignalName", stringLaw());
    add(909, "PelmorHex", new PelmorHexControlLaw(0));
    add(910, "PelmorHex8", new PelmorHexControlLaw(8));
    add(911, "PelmorCM1FreeCycles", full());
    add(912, "PelmorFreeMemory", full());
    add(913, "PelmorTimeSpan", new PelmorTimeSpanControlLaw());
    add(914, "PelmorPercentageControl", full());
    add(915, "PelmorTemperature", full());
    add(916, "PelmorLevelPerSec", new PelmorLevelPerSecControlLaw());
    add(137, "PelmorRealTimeClock", new PelmorRealTimeClockControlLaw());
    add(139, "PelmorFreeMemory", full());
    add(140, "PelmorFreeMemory", full());
    add(907, "PelmorFreeMemory", full());
    add(917, "PelmorFreeMemory", full());
}

} // namespace Vorn
