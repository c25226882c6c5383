#pragma once
// Test doubles for the layers above the object model: typed attributes, parameters,
// parameter definitions and state variables over ZynValue, the per-type factories, a small
// class structure and a script manager.
#include "framework/objects/AttributeBase.h"
#include "framework/objects/DAParameterBase.h"
#include "framework/objects/Definitions.h"
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ScriptEngine.h"
#include "framework/objects/ZynObjectStructureBase.h"

#include <memory>
#include <string>
#include <vector>

namespace Vorn::test {

bool isNumeric(ZynDataType type);
ZynValue clampValue(const ZynValue& value, const ZynValue& min, const ZynValue& max);

class TestAttribute : public AttributeBase {
public:
    explicit TestAttribute(ZynDataType type);
    const IAttributeDefinition* getDefinition() const override { return nullptr; }
    ZynDataType getZynDataType() const override { return type; }
    double getValueAsDouble() const override { return value.toDouble(); }
    ZynString getValueAsString() const override { return value.toString(); }
    ZynValue getValueAsZynValue() const override { return value; }
    double getMinAsUnits() const override { return min.toDouble(); }
    double getMaxAsUnits() const override { return max.toDouble(); }
    ZynString getMinAsString() const override { return min.toString(); }
    ZynString getMaxAsString() const override { return max.toString(); }
    ZynValue getMinAsZynValue() const override { return min; }
    ZynValue getMaxAsZynValue() const override { return max; }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;
    void serializeValue(ZynStream& stream) const override;
    void deserializeValue(ZynStream& stream) override;
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override;
    void getProperties(std::map<ZynString, ZynValue>& out) const override { out = properties; }
    void setInstanceProperty(const ZynString& name, const ZynValue& v) override { properties[name] = v; }
    void setValueFromZynValue(const ZynValue& v) override;
    void setValueFromDouble(double d) override;
    void setValueFromString(const ZynString& text) override;

    ZynDataType type;
    ZynValue min;
    ZynValue max;
    ZynValue value;
    std::map<ZynString, ZynValue> properties;
};

// What an element holding `value` takes: the value and the text of a Block or String.
inline unsigned long long elementBytes(const ZynValue& value)
{
    const ZynDataType type = value.getZynDataType();
    const bool bytes = type == BLOCK || type == STRING || type == BIGBLOCK;
    return sizeof(ZynValue) + (bytes ? value.toString().size() : 0);
}

class TestDAParameter : public DAParameterBase {
public:
    explicit TestDAParameter(ZynDataType type);
    TestDAParameter(ZynDataType type, unsigned int id, const ZynString& name, unsigned int flags,
                    unsigned int portType, unsigned int width, unsigned int height, const ZynString& widthOption,
                    const ZynString& heightOption, const ZynValue& min, const ZynValue& max,
                    const ZynValue& defaultValue);
    void setSize(unsigned int width, unsigned int height) override;
    bool setValueFromDouble(double value, const DAParameterIndex& index) override;
    double getValueAsDouble(const DAParameterIndex& index) const override { return getValue(index).toDouble(); }
    bool setValueFromString(const ZynString& text, const DAParameterIndex& index) override;
    ZynString getValueAsString(const DAParameterIndex& index) const override { return getValue(index).toString(); }
    ZynValue getValueAsZynValue(const DAParameterIndex& index) const override { return getValue(index); }
    bool setValueFromZynValue(const ZynValue& value, const DAParameterIndex& index) override;
    ZynDataType getZynDataType() const override { return type; }
    unsigned long long getElementBytes() const override { return elementBytes(defaultValue); }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;
    void serializeValue(ZynStream& stream, const DAParameterIndex& index) const override;
    void deserializeValue(ZynStream& stream, const DAParameterIndex& index) override;

    bool setValue(const ZynValue& value, const DAParameterIndex& index);
    const ZynValue& getValue(const DAParameterIndex& index) const;

    ZynDataType type;
    ZynValue min;
    ZynValue max;
    ZynValue defaultValue;
    std::vector<ZynValue> values;
};

class TestDAParameterDefinition : public DAParameterDefinitionBase {
public:
    explicit TestDAParameterDefinition(ZynDataType type);
    TestDAParameterDefinition(ZynDataType type, unsigned int id, const ZynString& name, unsigned int flags,
                              unsigned int width, unsigned int height, const ZynValue& min, const ZynValue& max,
                              const ZynValue& defaultValue);
    DAParameterBase* createParameter() override;
    ZynDataType getZynDataType() const override { return type; }
    unsigned long long getElementBytes() const override { return elementBytes(defaultValue); }
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    ZynDataType type;
    ZynValue min;
    ZynValue max;
    ZynValue defaultValue;
};

class TestSV : public SVBase {
public:
    TestSV(ZynObject* owner, unsigned short id, ZynDataType type, unsigned int flags = SVBase::IN_PRESET,
           unsigned short classId = 0);
    unsigned short getClassId() const override { return classId; }
    ControlLawBase* getControlLawBase() const override { return nullptr; }
    ZynObject* getOwner() const override { return owner; }
    ZynDataType getZynDataType() const override { return type; }
    const ISVDefinitionBase* getDefinition() const override { return nullptr; }
    unsigned int getFlags() const override { return flags; }
    bool valueIsDefault() const override { return value == defaultValue; }
    void setValueFromUnits(double units, const GlobalAddress& caller, bool notify) override;
    void bumpValueFromUnits(double units, const GlobalAddress& caller, bool notify) override;
    double getValueAsUnits(const GlobalAddress& caller, bool notify) override;
    void setValueFromNormalized(double fraction, const GlobalAddress& caller, bool notify) override;
    void bumpValueFromNormalized(double fraction, const GlobalAddress& caller, bool notify) override;
    double getValueAsNormalized(const GlobalAddress& caller, bool notify) override;
    void setValueFromZynValue(const ZynValue& v, const GlobalAddress& caller, bool notify) override;
    void bumpValueFromSteps(int steps, const GlobalAddress& caller, bool notify) override;
    void peekSetValueFromZynValue(ZynValue&, const GlobalAddress&) override {}
    ZynValue getProperty(const ZynString&, const ZynValue& defaultValue) override { return defaultValue; }
    void getProperties(std::map<ZynString, ZynValue>& out) override { out.clear(); }
    void serialize(ZynStream& stream) override;
    void deserialize(ZynStream& stream) override;
    void serializeValue(ZynStream& stream) override;
    void deserializeValue(ZynStream& stream, const GlobalAddress& caller) override;
    ZynValue getValueAsZynValue(const GlobalAddress& caller, bool notify) override;
    ZynValue getAttributeAsZynValue(unsigned short id) override;
    using SVBase::getAttributeAsZynValue;
    void setAttributeFromZynValue(unsigned short id, const ZynValue& v, const GlobalAddress& caller) override;
    using SVBase::setAttributeFromZynValue;
    void setValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify) override;
    void bumpValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify) override;
    ZynString getValueAsString(const GlobalAddress& caller, const ControlLawStringFormat&, bool notify) override;
    bool isMinOut() override { return false; }
    bool isMaxOut() override { return false; }
    const std::vector<ZynString>& getEnums() override { return enums; }
    void setEnums(std::vector<ZynString>& e) override { enums = e; }
    double getNormalizedFromZynValue(const ZynValue& v) override { return v.toDouble(); }
    ZynString getStringFromZynValue(const ZynValue& v, const ControlLawStringFormat&) override { return v.toString(); }
    double getUnitsFromZynValue(const ZynValue& v) override { return v.toDouble(); }
    ZynValue getZynValueFromNormalized(double fraction) override;
    ZynValue getZynValueFromUnits(double units) override;
    ZynValue getZynValueFromString(const ZynString& text) override;
    std::vector<ZynValue> getSuggestedScaleMarks() override { return scaleMarks; }
    void pokeValue(const GlobalAddress&) override { ++pokes; }
    unsigned int getMemoryUse() override { return sizeof(*this); }

    void setValue(const ZynValue& v, const GlobalAddress& caller, bool notify);

    ZynObject* owner;
    ZynDataType type;
    unsigned int flags;
    unsigned short classId;
    ZynValue value;
    ZynValue min;
    ZynValue max;
    ZynValue defaultValue;
    std::vector<ZynString> enums;
    std::vector<ZynValue> scaleMarks;
    int pokes = 0;
};

// Installs the per-type factories of the doubles (getTypeFactory is defined by the doubles).
// The layout-element definition used by the tests.
class TestLayoutDefinition : public LayoutElementDefinition {
public:
    TestLayoutDefinition(unsigned int uniqueId, int memberType, unsigned int portType = 0,
                         const ZynString& parameter = "", const ZynString& input = "", const ZynString& output = "")
        : uniqueId(uniqueId)
        , memberType(memberType)
        , portType(portType)
        , parameter(parameter)
        , input(input)
        , output(output)
    {
    }
    int getMemberType() const override { return memberType; }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override;
    void getProperties(std::map<ZynString, ZynValue>& out) const override { out = properties; }
    unsigned int getUniqueId() const override { return uniqueId; }
    unsigned int getPortType() const override { return portType; }
    ZynString getParameterName() const override { return parameter; }
    ZynString getInputParameterName() const override { return input; }
    ZynString getOutputParameterName() const override { return output; }

    unsigned int uniqueId;
    int memberType;
    unsigned int portType;
    ZynString parameter;
    ZynString input;
    ZynString output;
    std::map<ZynString, ZynValue> properties;
};

class TestDADefinition : public DeviceAbstractionDefinition {
public:
    explicit TestDADefinition(unsigned int uniqueId)
        : uniqueId(uniqueId)
    {
    }
    int getMemberType() const override { return 5; }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override;
    void getProperties(std::map<ZynString, ZynValue>& out) const override { out = properties; }
    unsigned int getUniqueId() const override { return uniqueId; }
    unsigned int uniqueId;
    std::map<ZynString, ZynValue> properties;
};

// A class structure built from a small recipe of state variables.
struct SVRecipe {
    unsigned short id;
    ZynString name;
    ZynDataType type;
    unsigned int flags;
    unsigned short classId;
};

class TestStructure : public ZynObjectStructureBase {
public:
    TestStructure() = default;
    TestStructure(const TestStructure& other);

    ZynObjectStructureBase* cloneStructure() const override { return new TestStructure(*this); }
    void init(ZynObject* object, DeviceAbstractionFactory* factory, const LocalObjectAddress& address,
              const ZynObjectSettings& settings,
              std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>& deviceAbstractions) override;
    unsigned short findSV(const ZynString& name) const override;
    bool hasSV(const ZynString&) const override { return false; }
    void generateSVName(unsigned short id, ZynString& name) const override { name = "SV" + std::to_string(id); }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override;
    void getProperties(std::map<ZynString, ZynValue>& out) const override { out = properties; }
    void serializeStructure(ZynStream& stream) const override;
    void deserializeStructure(ZynStream& stream, ZynObject* object) override;
    void serializeSV(ZynStream& stream, SVBase& sv) const override;
    SVBase* deserializeSV(ZynStream& stream) override;
    void serializeAttribute(ZynStream& stream, const AttributeBase& attribute) const override;
    AttributeBase* deserializeAttribute(ZynStream& stream) override;
    DefinitionBase* getDefinition(unsigned int uniqueId) const override;
    ZynObject* getParentObject() const override;

    std::vector<SVRecipe> svs;
    std::map<ZynString, ZynValue> properties;
    // Shared between copies, as a class's definition tree is.
    std::shared_ptr<std::vector<std::shared_ptr<DefinitionBase>>> definitions =
        std::make_shared<std::vector<std::shared_ptr<DefinitionBase>>>();
    ZynObject* parentObject = nullptr;
    int initCount = 0;
};

// Evaluates "sv*2" and "sv+1"; anything else gives the default back.
class TestScriptEngine : public ScriptEngine {
public:
    double evaluate(const ZynString& expression, ScriptVariableContext* context, double defaultValue) override;
    void evaluate(const ZynString&, ScriptVariableContext*, ZynString&) override {}
    bool evaluate(const ZynString&, ScriptVariableContext*, ZynString&, double&) override { return false; }
    void objectCreated(ZynObject*, bool) override {}
    void objectDestroyed(ZynObject* object) override { destroyed.push_back(object); }
    std::vector<ZynObject*> destroyed;
};

// Installs the default structure maker once.
void installDoubles();

}
