#pragma once
// The class structure: root of a class's definition tree and the object's handle on it.
// It numbers the definitions, drives the expansion of the tree into the object, streams
// itself (and so copies itself), and turns state-variable ids into names and back when the
// class uses dynamic state-variable names.
#include "framework/objects/ZynObjectStructureBase.h"
#include "framework/structure/StructureNode.h"

#include <vector>

namespace Vorn {

class EnumDefinition;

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

    // Expansion callbacks.
    virtual void onEnum(const ZynString& text, EnumDefinition* definition);

    DeviceAbstractionFactory* getDefaultCCFactory() const { return daFactory; }
    const ZynObjectSettings* getSettings() const { return settings; }
    const std::vector<ZynString>& getEnumTexts() const { return enumTexts; }
    void clearEnumTexts() { enumTexts.clear(); }

private:
    ZynObject* parentObject = nullptr;
    std::vector<ZynString> enumTexts;
    const ZynObjectSettings* settings = nullptr;
    std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>* deviceAbstractions = nullptr;
    DeviceAbstractionFactory* daFactory = nullptr;
    bool dynamicSvNames = false;
};

}
