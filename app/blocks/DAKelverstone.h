#pragma once
// The base of every DSP block: a device abstraction that stands for one processing module
// in the module tree of one DSP.
//
// How a block is driven (by OAKelverstoneClient):
//   compile(...)  names the module class and creation properties for the design download
//                 and records the block's module path ("<design path>/<block label>");
//   connect(b)    binds the block to its DSP's module browser and looks up every module
//                 parameter and meter the block uses (connectParam / connectMeter, which
//                 throw "Cannot locate kelverstone parameter : <path>");
//   disconnect()  unbinds it: from then on nothing reaches the DSP and every id looked up
//                 is cleared.
// While connected, a concrete block sends each changed parameter element to its module from
// parameterHasBeenSet, and reads the sensor elements requested since the last tick from
// readSensor, which the tick calls (timerTick).
//
// Parameter ids of a block are (class id << 16) | n, n the parameter's number in the
// block's class file; blockParameterId() forms them.
#include "dspbrowser/CPropertyCollection.h"
#include "dspbrowser/IModuleBrowser.h"
#include "dspbrowser/ZkString.h"
#include "framework/objects/DeviceAbstraction.h"

#include <initializer_list>
#include <vector>

namespace VornKelverstone {

constexpr unsigned int blockParameterId(unsigned int classId, unsigned int number)
{
    return (classId << 16) | number;
}

// Where an element (x, y) of a DA parameter goes in its module parameter, a (row, column)
// coordinate: x is the index's column, y its row.
enum Placement {
    kRowXColumnY,  // (x, y)
    kRowXColumn0,  // (x, 0)
    kRow0ColumnX,  // (0, x)
    kRow0Column0,  // (0, 0), whatever the index
};
// The module coordinate of an element; `rowOffset` moves the module row.
Coordinate place(Placement placement, const Vorn::DAParameterIndex& index, int rowOffset = 0);

class DAKelverstone : public Vorn::DeviceAbstraction {
public:
    // From a definition alone: instance id 0, class id 0.
    explicit DAKelverstone(Vorn::DeviceAbstractionDefinition* definition);
    // The form the factory uses: `id` is the block's id within its owner object.
    DAKelverstone(unsigned int id, Vorn::ZynString name, Vorn::DeviceAbstractionInterface& interface,
                  Vorn::DeviceAbstractionDefinition* definition);
    ~DAKelverstone() override;

    // Does nothing: the block reads no sensor. Blocks with meters override it.
    void readSensor(unsigned int id, const Vorn::DAParameterIndex& index) override;
    // Reads every sensor element requested since the last tick, once, through readSensor.
    void timerTick(unsigned int ms) override;

    // Describes the module for a design download. The base leaves all three as they are.
    virtual void compile(Kelverstone::String& moduleClass, CPropertyCollection& properties,
                         Kelverstone::String& modulePath);
    // Stores the module browser. A concrete block calls this first, then looks up its ids.
    virtual void connect(IModuleBrowser* browser);
    // Forgets the module browser and clears every id looked up since the last connect.
    virtual void disconnect();

    const Kelverstone::String& getModulePath() const { return modulePath; }
    IModuleBrowser* getModuleBrowser() const { return moduleBrowser; }
    bool isConnected() const { return moduleBrowser != nullptr; }

protected:
    // Fill `id` with the module parameter or meter "<module path>/<name>"; a name the DSP does
    // not hold clears `id` and throws Vorn::VornException "Cannot locate kelverstone
    // parameter : <full path>". Only after connect.
    void connectParam(const char* name, IModuleBrowser::ParamID& id);
    void connectMeter(const char* name, IModuleBrowser::MeterID& id);
    // Forgets the ids looked up so far without clearing them: for a block about to free them.
    void forgetConnectedIds() { connectedIds.clear(); }

    // Sends one value to a module parameter when connected; false when not connected or the
    // DSP did not take it.
    bool sendValue(const IModuleBrowser::ParamID& id, float value, Coordinate coordinate);
    // Reads one meter element into `value` when connected; false (value untouched) otherwise.
    bool readMeter(const IModuleBrowser::MeterID& id, Coordinate coordinate, float& value);
    // Reads a meter into an element of a Float32 sensor parameter (clamped into its range)
    // and calls parameterHasBeenSet with whether it changed. A failed read keeps the element's
    // previous value; a parameter of another type throws BadDAParameterTypeException.
    void readMeterInto(const IModuleBrowser::MeterID& id, Coordinate coordinate, unsigned int parameterId,
                       const Vorn::DAParameterIndex& index);
    // The same into a UByte sensor parameter: the reading truncated toward zero, negative
    // readings giving 0 and readings above 255 giving 255.
    void readMeterIntoByte(const IModuleBrowser::MeterID& id, Coordinate coordinate, unsigned int parameterId,
                           const Vorn::DAParameterIndex& index);

    // An element of a parameter as the module's 32-bit float.
    float elementAsFloat(unsigned int parameterId, const Vorn::DAParameterIndex& index)
    {
        return static_cast<float>(getParameterAsDouble(parameterId, index));
    }

    // One band of an equaliser: the ids of its frequency, gain, Q, slope and filter-type
    // (UByte) parameters, and the module parameters its frequency, gain, Q or slope, and
    // filter type go to.
    struct EqBand {
        unsigned int frequency, gain, q, slope, type;
        const IModuleBrowser::ParamID* frequencyId;
        const IModuleBrowser::ParamID* gainId;
        const IModuleBrowser::ParamID* qId;
        const IModuleBrowser::ParamID* typeId;
    };
    // The band rule, for a change of the band's Q, slope or filter type at `index`: a filter
    // type change sends the type, the gain and the frequency; then the module's Q takes the
    // band's Q for filter types 0, 1, 20 and 21 and its slope for any other type. All at
    // `at`. A filter-type parameter that is not UByte throws BadDAParameterTypeException.
    void sendEqBand(const EqBand& band, unsigned int changedId, const Vorn::DAParameterIndex& index, Coordinate at);
    static bool filterTypeTakesQ(unsigned int filterType)
    {
        return filterType == 0 || filterType == 1 || filterType == 20 || filterType == 21;
    }

    // The block's DA property `name` as a number, `fallback` when the block has none.
    double propertyAsDouble(const char* name, int fallback) const;
    // The block's DA property `name` as an unsigned byte; a property of another type throws
    // ZynValueTypeException.
    unsigned char propertyAsByte(const char* name, unsigned char fallback) const;
    // Adds a long or float creation property for the module.
    static void addLong(CPropertyCollection& properties, const char* name, long value);
    static void addFloat(CPropertyCollection& properties, const char* name, float value);
    // One long creation property taken from a DA property (truncated toward zero).
    struct LongProperty {
        const char* moduleProperty;
        const char* daProperty;
        int fallback;
    };
    void addLongProperties(CPropertyCollection& properties, std::initializer_list<LongProperty> table) const;

    Kelverstone::String modulePath;
    IModuleBrowser* moduleBrowser = nullptr;

private:
    std::vector<CTindershotAddress*> connectedIds;
};

}
