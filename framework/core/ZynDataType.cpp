#include "framework/core/ZynDataType.h"

#include "framework/core/VornException.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace Vorn {

bool isValidDataType(unsigned int id)
{
    return id <= BIGBLOCK || id == UNITS || id == PERCENT || id == ERROR;
}

double round(double x)
{
    if (x > 0)
        return std::floor(x + 0.5);
    return std::ceil(x - 0.5);
}

double toDbs(double ratio) { return 20.0 * std::log10(ratio); }
double fromDbs(double decibels) { return std::pow(10.0, decibels / 20.0); }

namespace {
// A double converted to an integer type without undefined behaviour: out-of-range values
// saturate and NaN gives 0.
template <typename I>
I saturate(double x)
{
    if (std::isnan(x))
        return 0;
    if (x <= static_cast<double>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    // The maximum of a 32/64-bit type rounds up when converted to double: compare with >=.
    if (x >= static_cast<double>(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    return static_cast<I>(x);
}
}

void fromDouble(double x, signed char& v) { v = static_cast<signed char>(saturate<int32_t>(round(x))); }
void fromDouble(double x, unsigned char& v) { v = static_cast<unsigned char>(saturate<uint32_t>(round(x))); }
void fromDouble(double x, short& v) { v = static_cast<short>(saturate<int32_t>(round(x))); }
void fromDouble(double x, unsigned short& v) { v = static_cast<unsigned short>(saturate<uint32_t>(round(x))); }
void fromDouble(double x, int& v) { v = saturate<int32_t>(round(x)); }
void fromDouble(double x, unsigned int& v) { v = saturate<uint32_t>(round(x)); }
void fromDouble(double x, long long& v) { v = saturate<int64_t>(round(x)); }
void fromDouble(double x, unsigned long long& v) { v = saturate<uint64_t>(round(x)); }
void fromDouble(double x, ZynError& v) { v.code = saturate<uint32_t>(std::trunc(x)); }

const char* getDataTypeName(ZynDataType id)
{
    switch (static_cast<unsigned int>(id)) {
    case BYTE: return "Byte";
    case UBYTE: return "UByte";
    case WORD: return "Word";
    case UWORD: return "UWord";
    case LONG: return "Long";
    case ULONG: return "ULong";
    case FLOAT32: return "Float32";
    case FLOAT64: return "Float64";
    case BLOCK: return "Block";
    case STRING: return "String";
    case LONG64: return "Long64";
    case ULONG64: return "ULong64";
    case BIGBLOCK: return "BigBlock";
    case UNITS: return "Units";
    case PERCENT: return "Percent";
    case ERROR: return "Error";
    default: return "UNKNOWN";
    }
}

namespace {
struct Service {
    std::function<void()> start;
    std::function<void()> stop;
};
std::mutex servicesMutex;
std::map<FrameworkService, Service>& services()
{
    static std::map<FrameworkService, Service> table;
    return table;
}
Service serviceOf(FrameworkService s)
{
    std::lock_guard<std::mutex> lock(servicesMutex);
    auto it = services().find(s);
    return it == services().end() ? Service() : it->second;
}
}

void setFrameworkService(FrameworkService service, std::function<void()> start, std::function<void()> stop)
{
    std::lock_guard<std::mutex> lock(servicesMutex);
    services()[service] = Service { std::move(start), std::move(stop) };
}

void startup()
{
    uint32_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    if (first != 1)
        throw VornException("Please Compile ZynBus Library for Big-Endian target. (Add __BIGENDIAN__ compile definition).");
    for (FrameworkService s : { FrameworkService::ScriptManager, FrameworkService::ControlLawFactory,
                                FrameworkService::ZynObjectFactory, FrameworkService::VDFactory,
                                FrameworkService::ClassStructure, FrameworkService::SecurityManager }) {
        Service service = serviceOf(s);
        if (service.start)
            service.start();
    }
}

void shutdown()
{
    for (FrameworkService s : { FrameworkService::SecurityManager, FrameworkService::ClassStructure,
                                FrameworkService::ControlLawFactory, FrameworkService::ZynObjectFactory,
                                FrameworkService::VDFactory, FrameworkService::ScriptManager }) {
        Service service = serviceOf(s);
        if (service.stop)
            service.stop();
    }
}

}
