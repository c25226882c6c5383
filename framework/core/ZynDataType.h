#pragma once
// The sixteen data types, their wrapper value types and the value traits through which
// every typed template of the framework gets its per-type behaviour.
#include "framework/core/ZynBlock.h"
#include "framework/core/ZynString.h"

#include <functional>

namespace Vorn {

enum ZynDataType {
    BYTE = 0,
    UBYTE = 1,
    WORD = 2,
    UWORD = 3,
    LONG = 4,
    ULONG = 5,
    FLOAT32 = 6,
    FLOAT64 = 7,
    BLOCK = 8,
    STRING = 9,
    LONG64 = 10,
    ULONG64 = 11,
    BIGBLOCK = 12,
    UNITS = 125,
    PERCENT = 126,
    ERROR = 127,
};

// True for the sixteen ids of the table.
bool isValidDataType(unsigned int id);

// A value in the units of its control law.
struct ZynUnits {
    ZynUnits() = default;
    explicit ZynUnits(double value)
        : value(value)
    {
    }
    double value = 0.0;
};

// A value as a percentage.
struct ZynPercent {
    ZynPercent() = default;
    explicit ZynPercent(double value)
        : value(value)
    {
    }
    double value = 0.0;
};

// An unsigned 32-bit error code.
struct ZynError {
    ZynError() = default;
    explicit ZynError(unsigned int code)
        : code(code)
    {
    }
    unsigned int code = 0;
};

inline bool operator==(const ZynUnits& a, const ZynUnits& b) { return a.value == b.value; }
inline bool operator!=(const ZynUnits& a, const ZynUnits& b) { return a.value != b.value; }
inline bool operator<(const ZynUnits& a, const ZynUnits& b) { return a.value < b.value; }
inline bool operator>(const ZynUnits& a, const ZynUnits& b) { return a.value > b.value; }
inline bool operator<=(const ZynUnits& a, const ZynUnits& b) { return a.value <= b.value; }
inline bool operator>=(const ZynUnits& a, const ZynUnits& b) { return a.value >= b.value; }
inline bool operator==(const ZynPercent& a, const ZynPercent& b) { return a.value == b.value; }
inline bool operator!=(const ZynPercent& a, const ZynPercent& b) { return a.value != b.value; }
inline bool operator<(const ZynPercent& a, const ZynPercent& b) { return a.value < b.value; }
inline bool operator>(const ZynPercent& a, const ZynPercent& b) { return a.value > b.value; }
inline bool operator<=(const ZynPercent& a, const ZynPercent& b) { return a.value <= b.value; }
inline bool operator>=(const ZynPercent& a, const ZynPercent& b) { return a.value >= b.value; }
inline bool operator==(const ZynError& a, const ZynError& b) { return a.code == b.code; }
inline bool operator!=(const ZynError& a, const ZynError& b) { return a.code != b.code; }
inline bool operator<(const ZynError& a, const ZynError& b) { return a.code < b.code; }
inline bool operator>(const ZynError& a, const ZynError& b) { return a.code > b.code; }
inline bool operator<=(const ZynError& a, const ZynError& b) { return a.code <= b.code; }
inline bool operator>=(const ZynError& a, const ZynError& b) { return a.code >= b.code; }

// Data-type ids.
inline ZynDataType getZynDataType(const signed char&) { return BYTE; }
inline ZynDataType getZynDataType(const unsigned char&) { return UBYTE; }
inline ZynDataType getZynDataType(const short&) { return WORD; }
inline ZynDataType getZynDataType(const unsigned short&) { return UWORD; }
inline ZynDataType getZynDataType(const int&) { return LONG; }
inline ZynDataType getZynDataType(const unsigned int&) { return ULONG; }
inline ZynDataType getZynDataType(const float&) { return FLOAT32; }
inline ZynDataType getZynDataType(const double&) { return FLOAT64; }
inline ZynDataType getZynDataType(const ZynBlock&) { return BLOCK; }
inline ZynDataType getZynDataType(const ZynString&) { return STRING; }
inline ZynDataType getZynDataType(const char* const&) { return STRING; }
inline ZynDataType getZynDataType(const long long&) { return LONG64; }
inline ZynDataType getZynDataType(const unsigned long long&) { return ULONG64; }
inline ZynDataType getZynDataType(const ZynBigBlock&) { return BIGBLOCK; }
inline ZynDataType getZynDataType(const ZynUnits&) { return UNITS; }
inline ZynDataType getZynDataType(const ZynPercent&) { return PERCENT; }
inline ZynDataType getZynDataType(const ZynError&) { return ERROR; }

// The data-type id of a C++ type, for templates that have no value at hand.
template <typename T>
ZynDataType zynDataTypeOf()
{
    return getZynDataType(T());
}

// Rounds half away from zero.
double round(double x);
double toDbs(double ratio);
double fromDbs(double decibels);

// Conversions to double.
inline double toDouble(const signed char& v) { return v; }
inline double toDouble(const unsigned char& v) { return v; }
inline double toDouble(const short& v) { return v; }
inline double toDouble(const unsigned short& v) { return v; }
inline double toDouble(const int& v) { return v; }
inline double toDouble(const unsigned int& v) { return v; }
inline double toDouble(const float& v) { return v; }
inline double toDouble(const double& v) { return v; }
inline double toDouble(const long long& v) { return static_cast<double>(v); }
inline double toDouble(const unsigned long long& v) { return static_cast<double>(v); }
inline double toDouble(const ZynUnits& v) { return v.value; }
inline double toDouble(const ZynPercent& v) { return v.value; }
inline double toDouble(const ZynError& v) { return v.code; }
inline double toDouble(const ZynString&) { return 0.0; }
inline double toDouble(const char* const&) { return 0.0; }
inline double toDouble(const ZynBlock&) { return 0.0; }
inline double toDouble(const ZynBigBlock&) { return 0.0; }

// Stores a double into a value. Integers are rounded half away from zero, converted to
// a 32-bit (64-bit) integer of the target's signedness and cut to the target's width;
// values beyond that integer's range saturate, and a NaN gives 0.
void fromDouble(double x, signed char& v);
void fromDouble(double x, unsigned char& v);
void fromDouble(double x, short& v);
void fromDouble(double x, unsigned short& v);
void fromDouble(double x, int& v);
void fromDouble(double x, unsigned int& v);
void fromDouble(double x, long long& v);
void fromDouble(double x, unsigned long long& v);
inline void fromDouble(double x, float& v) { v = static_cast<float>(x); }
inline void fromDouble(double x, double& v) { v = x; }
inline void fromDouble(double x, ZynUnits& v) { v.value = x; }
inline void fromDouble(double x, ZynPercent& v) { v.value = x; }
// Truncated toward zero, not rounded.
void fromDouble(double x, ZynError& v);
inline void fromDouble(double, ZynString&) {}
inline void fromDouble(double, const char*&) {}
inline void fromDouble(double, ZynBlock&) {}
inline void fromDouble(double, ZynBigBlock&) {}

inline bool isNumericalType(const signed char&) { return true; }
inline bool isNumericalType(const unsigned char&) { return true; }
inline bool isNumericalType(const short&) { return true; }
inline bool isNumericalType(const unsigned short&) { return true; }
inline bool isNumericalType(const int&) { return true; }
inline bool isNumericalType(const unsigned int&) { return true; }
inline bool isNumericalType(const float&) { return true; }
inline bool isNumericalType(const double&) { return true; }
inline bool isNumericalType(const long long&) { return false; }
inline bool isNumericalType(const unsigned long long&) { return false; }
inline bool isNumericalType(const ZynUnits&) { return true; }
inline bool isNumericalType(const ZynPercent&) { return true; }
inline bool isNumericalType(const ZynError&) { return true; }
inline bool isNumericalType(const ZynString&) { return false; }
inline bool isNumericalType(const char* const&) { return false; }
inline bool isNumericalType(const ZynBlock&) { return false; }
inline bool isNumericalType(const ZynBigBlock&) { return false; }

// The per-type factories belong to the typed member definitions (framework/definitions),
// which define getTypeFactory: one process-wide factory per data type, built on first use;
// an id that is no data type throws UnknownTypeException ("Unknown Zynbus type").
class ZynTypeFactoryBase;
ZynTypeFactoryBase* getTypeFactory(ZynDataType id);

// The name of a data type ("Byte" ... "Error"), or "UNKNOWN" for an id that is none.
const char* getDataTypeName(ZynDataType id);

// Framework start-up: refuses a big-endian host, then starts the framework's services in
// this order. The services live in higher layers, which install their start and stop
// functions here before startup() runs; a service that was not installed is skipped.
enum class FrameworkService {
    ScriptManager,
    ControlLawFactory,
    ZynObjectFactory,
    VDFactory,
    // The factories' default class structure (the structure layer).
    ClassStructure,
    // The devices' default security manager and the look-up of users by name (the
    // configuration layer).
    SecurityManager,
};
void setFrameworkService(FrameworkService service, std::function<void()> start, std::function<void()> stop);
void startup();
// Stops the control-law factory, the object factory, the VD factory, then the script
// manager (the default structure and security manager need no stopping).
void shutdown();

// Installs a layer's service before main runs. A layer defines one at namespace scope in
// the source file that its library keeps in every program linking it
// (vantle_framework_services in cmake/Vantle.cmake), so a program that links the layer
// and calls startup() gets the service with no other set-up call.
struct FrameworkServiceRegistration {
    FrameworkServiceRegistration(FrameworkService service, std::function<void()> start, std::function<void()> stop)
    {
        setFrameworkService(service, std::move(start), std::move(stop));
    }
};

}
