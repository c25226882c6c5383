#pragma once
// A named, numbered set of state-variable values by local address: the unit in which
// presets, current settings and saved object states are captured and recalled. Two flag
// masks decide which state variables a scene keeps.
#include "framework/core/Address.h"
#include "framework/core/ZynValue.h"

#include <map>

namespace Vorn {

class SVBase;

struct LocalSVAddressLess {
    bool operator()(const LocalSVAddress& a, const LocalSVAddress& b) const
    {
        if (a.vd != b.vd)
            return a.vd < b.vd;
        if (a.object != b.object)
            return a.object < b.object;
        return a.svId < b.svId;
    }
};

class Scene : public std::map<LocalSVAddress, ZynValue, LocalSVAddressLess> {
public:
    // The state-variable flags that the default filter uses.
    static constexpr unsigned int SENSOR_FLAG = 0x2;
    static constexpr unsigned int IN_PRESET_FLAG = 0x10000;
    static constexpr unsigned int IN_CURRENT_FLAG = 0x40000;

    // An empty scene that keeps state variables flagged InPreset and not Sensor.
    Scene() = default;
    Scene(const ZynString& name, unsigned short number);
    Scene(const Scene&) = default;
    Scene(Scene&&) = default;
    Scene& operator=(const Scene&) = default;
    Scene& operator=(Scene&&) = default;
    virtual ~Scene() = default;

    // Keeps the state variable's current value (read as the administrator, the owner told
    // of the read) when its flags hold every required flag and no excluded flag; a value
    // kept before under its address is replaced.
    virtual void addSV(SVBase& sv);
    // Name, number, then the values in address order; the masks are not written.
    virtual void serialize(ZynStream& stream) const;
    // Reads name and number, then replaces the values; the masks stay as they are.
    virtual void deserialize(ZynStream& stream);

    void setSVFilterFlags(unsigned int required, unsigned int excluded)
    {
        requiredFlags = required;
        excludedFlags = excluded;
    }
    // Removes every value; name, number and masks stay.
    void removeAll() { clear(); }

    const ZynString& getName() const { return name; }
    unsigned short getNumber() const { return number; }
    unsigned int getRequiredFlags() const { return requiredFlags; }
    unsigned int getExcludedFlags() const { return excludedFlags; }

    ZynString name;
    unsigned short number = 0;
    unsigned int requiredFlags = IN_PRESET_FLAG;
    unsigned int excludedFlags = SENSOR_FLAG;

protected:
    bool accepts(const SVBase& sv) const;
};

// A scene that keeps each state variable's default value instead of its current one.
class DefaultValuesScene : public Scene {
public:
    DefaultValuesScene() = default;
    DefaultValuesScene(const ZynString& name, unsigned short number)
        : Scene(name, number)
    {
    }

    void addSV(SVBase& sv) override;
};

}
