// The laws that exist before any product-line library runs: one per data type and
// the generic switch, frequency, time, gain, percent, dBu and temperature laws.
#include <limits>
#include <memory>
#include <type_traits>

#include "framework/controllaw/ControlLawFactory.h"
#include "framework/controllaw/DefaultControlLaws.h"
#include "framework/controllaw/LogControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"
#include "framework/core/ZynDataType.h"

namespace Vorn {

namespace {

const float FLOAT32_LIMIT = 3.4e38f;
const double FLOAT64_LIMIT = 1.7e308;

template <typename T>
T fromNumber(double x)
{
    T v = T();
    fromDouble(x, v);
    return v;
}

template <typename T, typename Law = ControlLaw<T>>
std::unique_ptr<Law> makeLaw(const UnitsFormatter& formatter, const T& min, const T& max)
{
    return std::unique_ptr<Law>(new Law(formatter, min, max, OutValue<T>(), OutValue<T>()));
}

// Hands the law to the factory; if storing it fails, the law is released here.
void registerLaw(uint16_t id, std::unique_ptr<ControlLawBase> law, const char* name)
{
    ControlLawFactory::addControlLaw(id, law.get());
    law.release();
    ControlLawFactory::getNameMap()[ZynString(name)] = id;
}

template <typename T>
void registerTypeLaw(uint16_t id, const char* name)
{
    T min, max;
    getBuiltinRange(min, max);
    registerLaw(id, makeLaw<T>(noUnits, min, max), name);
}

void addFrequencyMarks(ControlLaw<float>& law)
{
    ControlLaw<float>::UnitsMarkStream(law) << 20 << 1000 << 5000 << 20000 << 100 << 2000 << 10000 << 50 << 500
                                            << 200;
}

void addLevelMarks(ControlLaw<float>& law)
{
    ControlLaw<float>::UnitsMarkStream(law) << 0 << -50 << 50 << -20 << 20 << -10 << 10;
}

void keepTrailingZeros(ControlLaw<float>& law)
{
    law.getFormat().flags &= ~ControlLawStringFormat::STRIP_ZEROS;
}

} // namespace

template <typename T>
void getBuiltinRange(T& min, T& max)
{
    if constexpr (std::is_integral<T>::value) {
        min = std::numeric_limits<T>::lowest();
        max = std::numeric_limits<T>::max();
    } else if constexpr (std::is_same<T, float>::value) {
        min = -FLOAT32_LIMIT;
        max = FLOAT32_LIMIT;
    } else if constexpr (std::is_same<T, double>::value || std::is_same<T, ZynUnits>::value ||
                         std::is_same<T, ZynPercent>::value) {
        min = fromNumber<T>(-FLOAT64_LIMIT);
        max = fromNumber<T>(FLOAT64_LIMIT);
    } else {
        // Strings, blocks and ERROR: empty values, code 0.
        min = T();
        max = T();
    }
}

template <typename T>
ControlLaw<T>* makeDefaultControlLaw()
{
    T min, max;
    if constexpr (std::is_same<T, ZynUnits>::value || std::is_same<T, ZynPercent>::value) {
        min = T();
        max = T();
    } else {
        getBuiltinRange(min, max);
    }
    // A default-built formatter is the same as noUnits and needs no static object.
    return new ControlLaw<T>(UnitsFormatter(), min, max, OutValue<T>(), OutValue<T>());
}

#define VORN_DEFAULT_LAW(T)                                                                                          \
    template void getBuiltinRange<T>(T&, T&);                                                                        \
    template ControlLaw<T>* makeDefaultControlLaw<T>();
VORN_DEFAULT_LAW(signed char)
VORN_DEFAULT_LAW(unsigned char)
VORN_DEFAULT_LAW(short)
VORN_DEFAULT_LAW(unsigned short)
VORN_DEFAULT_LAW(int)
VORN_DEFAULT_LAW(unsigned int)
VORN_DEFAULT_LAW(float)
VORN_DEFAULT_LAW(double)
VORN_DEFAULT_LAW(ZynBlock)
VORN_DEFAULT_LAW(ZynString)
VORN_DEFAULT_LAW(long long)
VORN_DEFAULT_LAW(unsigned long long)
VORN_DEFAULT_LAW(ZynBigBlock)
VORN_DEFAULT_LAW(ZynUnits)
VORN_DEFAULT_LAW(ZynPercent)
VORN_DEFAULT_LAW(ZynError)
#undef VORN_DEFAULT_LAW

void ControlLawFactory::startup()
{
    registerTypeLaw<signed char>(1500, "BYTE");
    registerTypeLaw<unsigned char>(1501, "UBYTE");
    registerTypeLaw<short>(1502, "WORD");
    registerTypeLaw<unsigned short>(1503, "UWORD");
    registerTypeLaw<int>(1504, "LONG");
    registerTypeLaw<unsigned int>(1505, "ULONG");
    registerTypeLaw<float>(1506, "FLOAT32");
    registerTypeLaw<double>(1507, "FLOAT64");
    registerTypeLaw<long long>(1510, "LONG64");
    registerTypeLaw<unsigned long long>(1511, "ULONG64");
    registerTypeLaw<ZynString>(1509, "STRING");
    registerTypeLaw<ZynBlock>(1508, "BLOCK");
    registerTypeLaw<ZynBigBlock>(1512, "BIGBLOCK");
    registerTypeLaw<ZynUnits>(1513, "UNITS");
    registerTypeLaw<ZynPercent>(1514, "PERCENT");
    registerTypeLaw<ZynError>(1515, "ERROR");

    {
        auto onOff = makeLaw<signed char>(noUnits, 0, 1);
        onOff->addEnum("Off");
        onOff->addEnum("On");
        registerLaw(1600, std::move(onOff), "OnOff");
    }
    {
        auto gain = makeLaw<float>(dBFormatter, -200.0f, 200.0f);
        addLevelMarks(*gain);
        gain->getFormat().precision = 1;
        keepTrailingZeros(*gain);
        registerLaw(1606, std::move(gain), "LinearGain");
    }
    {
        auto frequency = makeLaw<float, LogControlLaw<float>>(hzFormatter, 0.0f, 96000.0f);
        addFrequencyMarks(*frequency);
        frequency->getFormat().precision = 1;
        registerLaw(1601, std::move(frequency), "FloatFrequency");
    }
    {
        auto frequency = makeLaw<float>(hzFormatter, 0.0f, 96000.0f);
        addFrequencyMarks(*frequency);
        frequency->getFormat().precision = 1;
        registerLaw(1611, std::move(frequency), "LinearFloatFrequency");
    }
    {
        auto percent = makeLaw<float>(percentFormatter, -FLOAT32_LIMIT, FLOAT32_LIMIT);
        percent->getFormat().precision = 1;
        registerLaw(1610, std::move(percent), "LinearPercent");
    }
    {
        auto time = makeLaw<float>(secondsFormatter, 0.0f, FLOAT32_LIMIT);
        time->getFormat().precision = 6;
        registerLaw(1604, std::move(time), "Time");
    }
    {
        auto dBu = makeLaw<float>(dBuFormatter, -1000.0f, 1000.0f);
        addLevelMarks(*dBu);
        dBu->getFormat().precision = 1;
        keepTrailingZeros(*dBu);
        registerLaw(1612, std::move(dBu), "LineardBu");
    }
    {
        auto temperature = makeLaw<float>(tempcFormatter, -1000.0f, 1000.0f);
        ControlLaw<float>::UnitsMarkStream(*temperature) << -100 << 0 << 100;
        temperature->getFormat().precision = 1;
        registerLaw(1613, std::move(temperature), "TempCelsius");
    }
}

} // namespace Vorn

namespace {
// The built-in laws are registered by the framework's start-up.
Vorn::FrameworkServiceRegistration controlLawService(
    Vorn::FrameworkService::ControlLawFactory, &Vorn::ControlLawFactory::startup, &Vorn::ControlLawFactory::shutdown);
}

// Keeps this file, and so the service above, in every program linking the control laws.
extern "C" void vantle_services_framework_controllaw() {}
