#pragma once
// The untyped parts of the typed members of a class-definition tree: state-variable,
// attribute, parameter-value and property-instance definitions, and the attribute value of
// a state variable. The typed templates (framework/definitions) add the values of one data
// type; everything the type does not change lives here, so the class structure can expand,
// stream and look up these members without knowing their types.
#include "framework/core/DAParameterIndex.h"
#include "framework/structure/StructureNode.h"
#include "framework/typed/DefinitionInterfaces.h"

#include <memory>
#include <vector>

namespace Vorn {

class AttributeBase;
class DeviceAbstraction;
class SVBase;

// The untyped state-variable definition (member type 3).
class SVDefinitionBase : public DefinitionOf<DefinitionBase>, public virtual ISVDefinitionBase {
public:
    // The only script variable a state-variable definition offers.
    static const char* const idString;

    // Id 0, class id 0, empty name, no alias, no own enumeration names, no law, flags
    // 0x10000 (in presets), instance flags 7.
    SVDefinitionBase();
    // An unknown class id is no failure: the definition then uses the default law of its type.
    SVDefinitionBase(unsigned short id, unsigned short classId, const ZynString& name, const ZynString& alias,
                     unsigned int flags, unsigned short instanceFlags);
    ~SVDefinitionBase() override;

    int getMemberType() const override { return MT_SV; }
    ZynDataType getMemberDataType() const override { return getZynDataType(); }
    ZynValue getProperty(const ZynString& name, const ZynValue& defaultValue) const override;
    void getProperties(std::map<ZynString, ZynValue>& out) const override;
    unsigned int getUniqueId() const override { return DefinitionOf<DefinitionBase>::getUniqueId(); }

    // Expansion: the state variable of id record.svId + id (cut to 16 bits), named from the
    // naming state, created through the structure, then the children, then the end callback.
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    // True for the definition's own id: the member level takes its name and id.
    bool calculateSvInfo(unsigned short svId, MemberInfo& memberInfo) override;
    // True, with the definition's own id, only when the name the structure generates for the
    // state variable this definition made (at the repetition the enclosing groups decoded)
    // equals `name` exactly.
    bool decodeName(const ZynString& name, unsigned int& svId) override;

    // "id" (exactly) is the definition's own id, as UWord.
    bool hasVariable(const ZynString& name) override;
    ZynValue getVariable(const ZynString& name) override;

    // Without an owner, writes "OwnerNotSetException" (no line end) and answers none.
    ZynObject* getOwner() const override;
    unsigned short getClassId() const override { return classId; }
    unsigned int getFlags() const override { return flags; }
    unsigned short getDefaultInstanceFlags() const override { return instanceFlags; }
    // The generated name of the owner's state variable of that id; "" when the structure
    // keeps no dynamic names. Without an owner throws OwnerNotSetException.
    ZynString getName(unsigned short svId) const override;
    // The own list once set, else the names of the control law.
    const std::vector<ZynString>& getEnums() const override;

    unsigned short getId() const { return id; }
    ZynString getName() const { return name; }
    ZynString getAlias() const { return alias ? *alias : ZynString(); }
    const ZynString& internalGetAlias() const;
    bool isSensor() const { return (flags & 0x2) != 0; }
    bool isInPresets() const { return (flags & 0x10000) != 0; }
    bool areEnumsSet() const { return enumsSet; }
    bool hasOwnEnums() const { return enums != nullptr; }
    // A non-empty text becomes the alias; an empty one removes it.
    void setAlias(const ZynString& text);
    // The list becomes the definition's own (also when empty).
    void setEnums(const std::vector<ZynString>& names);

    // New state variables of this definition, owned by the caller: named with name and
    // alias, or nameless (then their names come from getName(id)).
    virtual SVBase* createSV(unsigned short svId, const ZynString& svName, const ZynString& svAlias) = 0;
    virtual SVBase* createSV(unsigned short svId) = 0;

    // The record of a member of type 3: UByte data type, then the definition.
    static void serializeDefinition(ZynStream& stream, const SVDefinitionBase& definition);
    // A new definition read from that record, owned by the caller; an unknown data type
    // throws ZynStreamReadException.
    static SVDefinitionBase* deserializeDefinition(ZynStream& stream);

protected:
    // The law the class id names in the control-law factory, or none.
    ControlLawBase* lookUpControlLaw() const;
    // The member part and the untyped fields up to the enumeration list.
    void serializeHead(ZynStream& stream) const;
    void deserializeHead(ZynStream& stream);

    unsigned short id = 0;
    unsigned short classId = 0;
    ZynString name;
    std::unique_ptr<ZynString> alias;
    unsigned int flags = 0x10000;
    unsigned short instanceFlags = 7;
    bool enumsSet = false;
    std::unique_ptr<std::vector<ZynString>> enums;
};

// The untyped attribute definition (member type 17).
class AttributeDefinitionBase : public DefinitionOf<DefinitionBase> {
public:
    AttributeDefinitionBase() = default;
    AttributeDefinitionBase(unsigned short id, const ZynString& name) : id(id), name(name) {}
    ~AttributeDefinitionBase() override;

    int getMemberType() const override { return MT_ATTRIBUTE; }
    ZynDataType getMemberDataType() const override { return getZynDataType(); }
    // Expansion: the attribute of id record.svId + id (cut to 16 bits), named from the
    // naming state, created through the structure around the expansion of the children.
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;

    unsigned short getId() const { return id; }
    ZynString getName() const { return name; }
    virtual ZynDataType getZynDataType() const = 0;
    // A new attribute of this definition with the given id and name, owned by the caller.
    virtual AttributeBase* createAttribute(unsigned short attributeId, const ZynString& attributeName) const = 0;

    // The record of a member of type 17: UByte data type, then the definition.
    static void serializeDefinition(ZynStream& stream, const AttributeDefinitionBase& definition);
    static AttributeDefinitionBase* deserializeDefinition(ZynStream& stream);

protected:
    // The member part, unique id, id and name.
    void serializeHead(ZynStream& stream) const;
    void deserializeHead(ZynStream& stream);

    unsigned short id = 0;
    ZynString name;
};

// Sets one element of one parameter of a device abstraction of the object under expansion,
// to a fixed value or to the result of a script (member type 19).
class DAParameterValueDefinitionBase : public PlainMember {
public:
    DAParameterValueDefinitionBase() = default;
    // A fixed value (set by the typed definition).
    DAParameterValueDefinitionBase(const ZynString& daName, const ZynString& parameterName,
                                   const DAParameterIndex& index);
    // A value script.
    DAParameterValueDefinitionBase(const ZynString& daName, const ZynString& parameterName,
                                   const DAParameterIndex& index, const ZynString& script);
    ~DAParameterValueDefinitionBase() override;

    int getMemberType() const override { return MT_PARAMETER_VALUE; }
    ZynDataType getMemberDataType() const override { return getZynDataType(); }
    // Sets the element through the structure; a framework failure in finding the device
    // abstraction, the parameter or the element is dropped and the walk goes on.
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;

    const ZynString& getDAName() const { return daName; }
    const ZynString& getParameter() const { return parameterName; }
    DAParameterIndex getIndex() const { return index; }
    bool hasScript() const { return scripted; }
    const ZynString& getScript() const { return script; }

    virtual ZynDataType getZynDataType() const = 0;
    // Sets element `index` of parameter `parameterId` of `da`: the fixed value, or the
    // script's result when the definition has a script.
    virtual void setParameter(DeviceAbstraction* da, unsigned int parameterId, DAParameterIndex index) = 0;

    static void serializeDefinition(ZynStream& stream, const DAParameterValueDefinitionBase& definition);
    static DAParameterValueDefinitionBase* deserializeDefinition(ZynStream& stream);

protected:
    // The scripted way: a number result through setParameterFromDouble, anything else
    // (a failing script included, as empty text) through setParameterFromString.
    void setParameterFromScript(DeviceAbstraction* da, unsigned int parameterId, DAParameterIndex element);
    // The member part, DA name, parameter name and index.
    void serializeHead(ZynStream& stream) const;
    void deserializeHead(ZynStream& stream);
    // The has-script flag and the script, written after the value.
    void serializeTail(ZynStream& stream) const;
    void deserializeTail(ZynStream& stream);

    ZynString daName;
    ZynString parameterName;
    DAParameterIndex index;
    bool scripted = false;
    ZynString script;
};

// Sets a named instance property, computed by a script, on what is being expanded around
// it (member type 20).
class PropertyInstanceDefinitionBase : public PlainMember {
public:
    PropertyInstanceDefinitionBase() = default;
    PropertyInstanceDefinitionBase(const ZynString& propertyName, bool scripted, const ZynString& script)
        : propertyName(propertyName), scripted(scripted), script(script)
    {
    }
    ~PropertyInstanceDefinitionBase() override;

    int getMemberType() const override { return MT_PROPERTY_INSTANCE; }
    ZynDataType getMemberDataType() const override { return getZynDataType(); }
    virtual ZynDataType getZynDataType() const = 0;
    // The member part, the property name (String), the flag (UByte) and the script (String).
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    const ZynString& getPropertyName() const { return propertyName; }
    bool getFlag() const { return scripted; }
    const ZynString& getScript() const { return script; }

    static void serializeDefinition(ZynStream& stream, const PropertyInstanceDefinitionBase& definition);
    static PropertyInstanceDefinitionBase* deserializeDefinition(ZynStream& stream);

protected:
    ZynString propertyName;
    bool scripted = false;
    ZynString script;
};

// Sets one attribute ("Min", "Max", "Default", "Instance_Name", "Instance_Flags", "Flags") of
// the state variable being created, from a script (member type 18).
class AttributeValueDefinition : public PlainMember {
public:
    AttributeValueDefinition() = default;
    AttributeValueDefinition(const ZynString& name, const ZynString& script) : name(name), script(script) {}

    int getMemberType() const override { return MT_ATTRIBUTE_VALUE; }
    void expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override;
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;

    const ZynString& getName() const { return name; }
    const ZynString& getScript() const { return script; }

private:
    ZynString name;
    ZynString script;
};

}
