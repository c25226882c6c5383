#pragma once
// A block described by a table: its module class, its creation properties taken from DA
// properties, and for each DA parameter the module parameter it drives and where an
// element goes, and for each sensor parameter the module meter it reads.
//
//   compile   module class and the properties in table order;
//   connect   looks up each distinct parameter path, then each meter path, in table order;
//             a failed lookup leaves the block disconnected, nothing bound; then binds the
//             sensors in order, each after its type check: a sensor of the wrong type
//             throws, with the sensors before it bound and it and those after it unbound;
//   parameterHasBeenSet  when connected and changed, sends a routed parameter's element
//             (times its scale, or the element (0, 0) where the route says so) to its
//             module parameter at the route's placement; then, always, the framework's
//             handling;
//   readSensor  when connected, reads a routed meter at the route's placement into the
//             element (a failed read keeps the previous value).
// A block with rules of its own overrides sendSpecial(), which runs first for every change.
#include "app/blocks/DAKelverstone.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace VornKelverstone {

class DATableBlock : public DAKelverstone {
public:
    struct Property {
        const char* name;        // the module's creation property
        const char* daProperty;  // the DA property it comes from
        double fallback;         // without the DA property
        bool isFloat;            // TProperty<float>, else TProperty<long> (truncated)
    };
    // What a meter's sensor parameter must be: any number (stored converted), Float32
    // (clamped into its range) or UByte (truncated, saturating at 0 and 255). connect checks
    // the Float32 and UByte kinds (BadDAParameterTypeException).
    // kParameterReadBack: the sensor reads back the module parameter `path` (one of the
    // block's parameter routes) instead of a meter.
    enum MeterKind { kAnyNumber, kFloatSensor, kByteSensor, kParameterReadBack };
    struct Route {
        unsigned int number;  // DA parameter number
        const char* path;     // module parameter or meter, below the module path
        Placement placement;
        double scale = 1.0;
        bool elementZero = false;  // sends the parameter's element (0, 0), whatever was set
        MeterKind kind = kAnyNumber;
    };
    struct Table {
        const char* moduleClass;
        std::vector<Property> properties;
        std::vector<Route> params;
        std::vector<Route> meters;
        // How many of the parameter paths connect looks up before the meters (all: -1).
        int paramsBeforeMeters = -1;
    };

    void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                 Kelverstone::String& modulePath) override;
    void connect(IModuleBrowser* browser) override;
    void parameterHasBeenSet(Vorn::DAParameterBase& parameter, const Vorn::DAParameterIndex& index,
                             bool changed) override;
    void readSensor(unsigned int id, const Vorn::DAParameterIndex& index) override;

protected:
    DATableBlock(const Table& table, unsigned int id, Vorn::ZynString name,
                 Vorn::DeviceAbstractionInterface& interface, Vorn::DeviceAbstractionDefinition* definition);
    DATableBlock(const Table& table, Vorn::DeviceAbstractionDefinition* definition);

    // Runs first for a change while connected; true when it sent what the change needs.
    virtual bool sendSpecial(unsigned int number, const Vorn::DAParameterIndex& index);
    // The id of DA parameter n, and the looked-up module parameter of a path.
    unsigned int paramId(unsigned int number) const { return blockParameterId(getType(), number); }
    const IModuleBrowser::ParamID& moduleParam(const char* path) const;

    const Table& table;

private:
    // Looks up the parameter and meter paths in table order.
    void lookUpRoutes();
    void bindSensors();

    std::map<std::string, IModuleBrowser::ParamID> paramIds;
    std::map<unsigned int, IModuleBrowser::MeterID> meterIds;
    // The sensors whose meters are read: bound by the last connect.
    std::set<unsigned int> boundMeters;
};

}
