#pragma once
// The untyped part of every state variable; the typed state variable fills the typed
// operations.
#include "framework/core/Address.h"
#include "framework/core/ZynValue.h"

#include <map>
#include <memory>
#include <vector>

namespace Vorn {

class ZynObject;
class SVBinding;
class ControlLawBase;
class ControlLawStringFormat;
class OutValueBase;
class ISVDefinitionBase;

class SVBase {
public:
    enum InstanceFlags : unsigned short {
        ENABLED = 0x1,
        USE_MIN_OUT = 0x2,
        USE_MAX_OUT = 0x4,
    };
    enum DefinitionFlags : unsigned int {
        DEVELOPER = 0x1,
        SENSOR = 0x2,
        PROTECTED = 0x4,
        MODIFIED = 0x8,
        EVENT = 0x10,
        READONLY = 0x20,
        IN_PRESET = 0x10000,
        NO_INITIAL_SET = 0x20000,
        IN_CURRENT = 0x40000,
    };
    static const char* const ATTRIBUTE_NAME_INSTANCE_NAME;
    static const char* const ATTRIBUTE_NAME_MIN;
    static const char* const ATTRIBUTE_NAME_MAX;
    static const char* const ATTRIBUTE_NAME_FLAGS;
    static const char* const ATTRIBUTE_NAME_DEFAULT;
    static const char* const ATTRIBUTE_NAME_INSTANCE_FLAGS;

    SVBase(unsigned short id, unsigned short instanceFlags);
    SVBase(const SVBase&) = delete;
    SVBase& operator=(const SVBase&) = delete;
    virtual ~SVBase();

    virtual unsigned short getClassId() const = 0;
    virtual ControlLawBase* getControlLawBase() const = 0;
    virtual ZynObject* getOwner() const = 0;
    virtual LocalSVAddress getLocalSVAddress() const;
    virtual ZynString getName() const;
    virtual ZynString getAlias() const;
    virtual ZynDataType getZynDataType() const = 0;
    virtual const ISVDefinitionBase* getDefinition() const = 0;
    // The control law's min-out and max-out records.
    virtual const OutValueBase* getMinOutValue() const;
    virtual const OutValueBase* getMaxOutValue() const;
    virtual unsigned int getFlags() const = 0;
    virtual bool valueIsDefault() const = 0;
    virtual bool isSensor() const;
    virtual bool isInPresets() const;
    virtual bool isInCurrent() const;
    virtual bool isEvent() const;
    virtual bool noInitialSet() const;
    virtual bool isEnabled() const;
    virtual bool usesMinOut() const;
    virtual bool usesMaxOut() const;
    // No permission check; a change of the flag is reported to the owner as attribute 0xFFFF.
    virtual void setEnabled(bool enabled, const GlobalAddress& caller);
    virtual void setValueFromUnits(double units, const GlobalAddress& caller, bool notify) = 0;
    virtual void bumpValueFromUnits(double units, const GlobalAddress& caller, bool notify) = 0;
    virtual double getValueAsUnits(const GlobalAddress& caller, bool notify) = 0;
    virtual void setValueFromNormalized(double fraction, const GlobalAddress& caller, bool notify) = 0;
    virtual void bumpValueFromNormalized(double fraction, const GlobalAddress& caller, bool notify) = 0;
    virtual double getValueAsNormalized(const GlobalAddress& caller, bool notify) = 0;
    virtual void setValueFromZynValue(const ZynValue& value, const GlobalAddress& caller, bool notify) = 0;
    virtual void bumpValueFromSteps(int steps, const GlobalAddress& caller, bool notify) = 0;
    virtual void peekSetValueFromZynValue(ZynValue& value, const GlobalAddress& caller) = 0;
    virtual ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) = 0;
    virtual void getProperties(std::map<ZynString, ZynValue>& out) = 0;
    // The common head of the record; the typed state variable calls these first.
    virtual void serialize(ZynStream& stream) = 0;
    virtual void deserialize(ZynStream& stream) = 0;
    virtual void serializeValue(ZynStream& stream) = 0;
    virtual void deserializeValue(ZynStream& stream, const GlobalAddress& caller) = 0;
    virtual void serializeAttribute(ZynStream& stream, unsigned short id);
    virtual void deserializeAttribute(ZynStream& stream, unsigned short id, const GlobalAddress& caller);
    virtual ZynValue getValueAsZynValue(const GlobalAddress& caller, bool notify) = 0;
    virtual ZynValue getAttributeAsZynValue(unsigned short id) = 0;
    virtual ZynValue getAttributeAsZynValue(const ZynString& name);
    virtual void setAttributeFromZynValue(unsigned short id, const ZynValue& value, const GlobalAddress& caller) = 0;
    virtual void setAttributeFromZynValue(const ZynString& name, const ZynValue& value, const GlobalAddress& caller);
    virtual void setValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify) = 0;
    virtual void bumpValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify) = 0;
    virtual ZynString getValueAsString(const GlobalAddress& caller, const ControlLawStringFormat& format,
                                       bool notify) = 0;
    virtual bool isMinOut() = 0;
    virtual bool isMaxOut() = 0;
    virtual const std::vector<ZynString>& getEnums() = 0;
    virtual void setEnums(std::vector<ZynString>& enums) = 0;
    virtual double getNormalizedFromZynValue(const ZynValue& value) = 0;
    virtual ZynString getStringFromZynValue(const ZynValue& value, const ControlLawStringFormat& format) = 0;
    virtual double getUnitsFromZynValue(const ZynValue& value) = 0;
    virtual ZynValue getZynValueFromNormalized(double fraction) = 0;
    virtual ZynValue getZynValueFromUnits(double units) = 0;
    virtual ZynValue getZynValueFromString(const ZynString& text) = 0;
    // The control law's suggested scale marks.
    virtual std::vector<ZynValue> getSuggestedScaleMarks();
    virtual void pokeValue(const GlobalAddress& caller) = 0;
    virtual unsigned int getMemoryUse() = 0;

    void initBase(const ZynString& name, const ZynString& alias);
    void setName(const ZynString& name);
    // An empty text leaves the state variable without an alias.
    void setAlias(const ZynString& alias);
    bool hasName() const { return name != nullptr; }
    bool hasAlias() const { return alias != nullptr; }
    unsigned short getId() const { return id; }
    unsigned short getInstanceFlags() const { return instanceFlags; }
    void setInstanceFlags(unsigned short bits, const GlobalAddress& caller);
    void clearInstanceFlags(unsigned short bits, const GlobalAddress& caller);
    unsigned char getAttribute10Byte() const { return attribute10Byte; }
    void setAttribute10Byte(unsigned char value) { attribute10Byte = value; }
    // The repetitions of the channel, band, slot and number groups the state variable was
    // expanded in (0 outside such a group).
    void setGroupIndexes(unsigned int channel, unsigned int band, unsigned int slot, unsigned int number)
    {
        groupIndexes[0] = channel;
        groupIndexes[1] = band;
        groupIndexes[2] = slot;
        groupIndexes[3] = number;
    }
    unsigned int getChannel() const { return groupIndexes[0]; }
    unsigned int getBand() const { return groupIndexes[1]; }
    unsigned int getSlot() const { return groupIndexes[2]; }
    unsigned int getNumber() const { return groupIndexes[3]; }
    SVBinding* getSensorBinding() const { return sensorBinding; }
    void setSensorBinding(SVBinding* binding) { sensorBinding = binding; }
    void startSensorRead();

    // The attribute id of a name; an unknown name throws BadAttributeException.
    static unsigned short attributeIdOf(const ZynString& name);

protected:
    // The common head of the stream form.
    void serializeHead(ZynStream& stream) const;
    void deserializeHead(ZynStream& stream);

    unsigned short id;
    unsigned short instanceFlags;
    unsigned char attribute10Byte = 0;
    std::unique_ptr<ZynString> name;
    std::unique_ptr<ZynString> alias;
    unsigned int groupIndexes[4] = { 0, 0, 0, 0 };
    SVBinding* sensorBinding = nullptr;
};

}
