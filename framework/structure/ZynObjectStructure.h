#pragma once
// The class structure: root of a class's definition tree and the object's handle on it.
// It numbers the definitions, drives the expansion of the tree into the object, streams
// itself (and so copies itself), and turns state-variable ids into names and back when the
// class uses dynamic state-variable names.
#include "framework/objects/Wiring.h"
#include "framework/objects/ZynObjectStructureBase.h"
#include "framework/structure/StructureNode.h"

#include <vector>

namespace Vorn {

class AttributeDefinitionBase;
class AttributeValueDefinition;
class BindingDefinition;
class DAParameterValueDefinitionBase;
class PropertyInstanceDefinitionBase;
class SVDefinitionBase;
class DADefinition;
class DAReferenceDefinition;
class EnumDefinition;
class FromDADefinition;
class FromInputDefinition;
class InputDefinition;
class LayoutDADefinition;
class LayoutDefinition;
class OutputDefinition;
class ToDADefinition;
class ToOutputDefinition;
class ZynObjectDefinition;

class ZynObjectStructure : public PlainMember, public ZynObjectStructureBase {
public:
    ZynObjectStructure() = default;
    ~ZynObjectStructure() override = default;

    // Scripts of members resolve variables up to the object being built.
    ScriptVariableContext* getParentContext() override;
    bool calculateSvInfo(unsigned short svId, MemberInfo& memberInfo) override;
    bool decodeName(const ZynString& name, unsigned int& svId) override;
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    int getMemberType() const override { return MT_STRUCTURE; }
    // The member part, then the dynamic-SV-names flag (UByte).
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override;
    void getProperties(std::map<ZynString, ZynValue>& out) const override;
    DefinitionBase* getDefinition(unsigned int uniqueId) const override;

    virtual bool useDynamicSvNames() const { return dynamicSvNames; }
    void setDynamicSvNames(bool on) { dynamicSvNames = on; }

    ZynObjectStructureBase* cloneStructure() const override;
    // A copy made through the stream form; not numbered, no parent object.
    virtual ZynObjectStructure* clone() const;

    void init(ZynObject* object, DeviceAbstractionFactory* factory, const LocalObjectAddress& address,
              const ZynObjectSettings& settings,
              std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>& deviceAbstractions) override;
    void generateSVName(unsigned short id, ZynString& name) const override;
    unsigned short findSV(const ZynString& name) const override;
    bool hasSV(const ZynString& name) const override;
    void serializeStructure(ZynStream& stream) const override;
    void deserializeStructure(ZynStream& stream, ZynObject* object) override;
    void serializeSV(ZynStream& stream, SVBase& sv) const override;
    SVBase* deserializeSV(ZynStream& stream) override;
    void serializeAttribute(ZynStream& stream, const AttributeBase& attribute) const override;
    AttributeBase* deserializeAttribute(ZynStream& stream) override;
    ZynObject* getParentObject() const override;

    // Expansion callbacks: each makes its change in the object being built.
    // Begin: creates the state variable and adds it (by id only with dynamic names, else
    // under its name and alias); end: applies the collected enumeration names and the
    // initial value the settings hold for it.
    virtual void onSV(bool begin, unsigned short svId, const ZynString& name, const ZynString& alias,
                      SVDefinitionBase* definition, MemberInfo& memberInfo);
    // Begin: creates and adds the attribute (with its initial value from the settings); end:
    // gives it the collected enumeration names.
    virtual void onAttribute(bool begin, unsigned short id, const ZynString& name, AttributeDefinitionBase* definition);
    // Sets an attribute of the state variable being created; outside one, nothing.
    virtual void onAttributeValue(double value, AttributeValueDefinition* definition);
    virtual void onAttributeValue(const ZynString& text, AttributeValueDefinition* definition);
    // Lets the definition set its element of the named parameter of device abstraction daId.
    virtual void onParameterValue(unsigned int daId, DAParameterIndex index, DAParameterValueDefinitionBase* definition);
    virtual void onEnum(const ZynString& text, EnumDefinition* definition);
    virtual void onDA(bool begin, unsigned int daId, const ZynString& name, DADefinition* definition);
    virtual void onDAReference(unsigned int daId, const ZynString& name, const ZynString& referencedName,
                               DAReferenceDefinition* definition);
    virtual void onBinding(unsigned short svId, unsigned int daId, DAParameterIndex index,
                           BindingDefinition* definition);
    virtual void onInput(bool begin, const ZynString& name, InputDefinition* definition);
    virtual void onOutput(bool begin, const ZynString& name, OutputDefinition* definition);
    virtual void onLayout(bool begin, LayoutDefinition* definition);
    virtual void onFromInput(const ZynString& name, FromInputDefinition* definition);
    virtual void onToOutput(const ZynString& name, ToOutputDefinition* definition);
    virtual void onLayoutDA(const ZynString& name, LayoutDADefinition* definition, DAParameterIndex index);
    virtual void onToDA(const ZynString& name, ToDADefinition* definition, DAParameterIndex index);
    virtual void onFromDA(const ZynString& name, FromDADefinition* definition, DAParameterIndex index);
    virtual void onPO(bool begin, const ZynString& name, ZynObjectDefinition* definition);
    // Sets an instance property on the enclosing device abstraction, port or attribute, else
    // on the object.
    virtual void onPropertyInstance(const ZynString& name, ZynValue& value, PropertyInstanceDefinitionBase* definition);

    bool insideSV() const { return inSV; }
    bool insideAttribute() const { return inAttribute; }
    bool insidePO() const { return inPO; }
    bool insideDA() const { return inDA; }
    bool insideInputPort() const { return inInput; }
    bool insideOutputPort() const { return inOutput; }
    unsigned int getCurrentDAId() const { return currentDaId; }
    unsigned short getCurrentSVId() const { return currentSvId; }

    DeviceAbstractionFactory* getDefaultCCFactory() const { return daFactory; }
    const ZynObjectSettings* getSettings() const { return settings; }
    const std::vector<ZynString>& getEnumTexts() const { return enumTexts; }
    void clearEnumTexts() { enumTexts.clear(); }

private:
    // The device abstraction named `name` in the object or the nearest ancestor; null if none.
    DeviceAbstraction* findInAncestors(const ZynString& name) const;

    ZynObject* parentObject = nullptr;
    DALayout layout;
    unsigned short currentSvId = 0;
    unsigned int currentDaId = 0;
    ZynString currentPortName;
    std::vector<ZynString> enumTexts;
    unsigned short currentAttributeId = 0;
    const ZynObjectSettings* settings = nullptr;
    std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>* deviceAbstractions = nullptr;
    bool inSV = false;
    bool inAttribute = false;
    bool inPO = false;
    bool inDA = false;
    bool inInput = false;
    bool inOutput = false;
    DeviceAbstractionFactory* daFactory = nullptr;
    bool dynamicSvNames = false;
};

}
