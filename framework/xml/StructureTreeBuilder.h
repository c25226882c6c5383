#pragma once
// The class-tree builder of the running system: the class-file readers build real
// definition trees (framework/structure members and the typed definitions), register
// finished classes in the processing-object or virtual-device factory and hand class
// scripts to the scripted-object factory.
//
// Every member handed to it must be a member of the definition tree (a StructureNode);
// anything else is refused with a VornException, and the refused child stays with the
// caller.
#include "framework/xml/ClassTreeBuilder.h"

namespace Vorn {

class StructureTreeBuilder : public ClassTreeBuilder {
public:
    void addMember(StructureMember& parent, StructureMember* child) override;
    void setCondition(StructureMember& member, const ZynString& condition) override;
    void setDebugInfo(StructureMember& member, const ZynString& text) override;
    void addProperty(StructureMember& member, const ZynString& name, const ZynValue& value) override;

    StructureMember* createPropertyInstance(
        const ZynString& name, bool scripted, const ZynString& script, const ZynValue& value) override;
    StructureMember* createAttributeDefinition(unsigned short id, const ZynString& name, const ZynValue& min,
        const ZynValue& max, const ZynValue& defaultValue) override;
    StructureMember* createSVDefinition(unsigned short id, unsigned short classId, const ZynString& name,
        const ZynString& alias, unsigned int flags, unsigned short instanceFlags, const ZynValue& min,
        const ZynValue& max, const ZynValue& defaultValue) override;
    void setSVLimits(StructureMember& definition, const ZynValue& min, const ZynValue& max) override;

    StructureMember* createEnum(const ZynString& text, bool isScript) override;
    StructureMember* createAttributeValue(const ZynString& attributeName, const ZynString& script) override;
    StructureMember* createBinding(const ZynString& svName, const ZynString& daName, const ZynString& parameterName,
        bool rawCopy, bool onChange, const DAParameterIndex& index, const ZynString& script) override;
    StructureMember* createPort(bool input, const ZynString& name, unsigned int typeMask) override;
    StructureMember* createDeviceAbstraction(
        unsigned int id, unsigned int typeId, const ZynString& typeName, const ZynString& name) override;
    StructureMember* createDAReference(unsigned int id, unsigned int typeId, const ZynString& typeName,
        const ZynString& name, const ZynString& reference, bool isScript) override;
    StructureMember* createDAParameterValue(const ZynString& daName, const ZynString& parameterName,
        const DAParameterIndex& index, bool scripted, const ZynString& script, const ZynValue& value) override;
    StructureMember* createObjectInstance(unsigned short classId, const ZynString& name) override;
    StructureMember* createExpandInfo(ExpandInfoKind kind, const ZynString& script) override;
    StructureMember* createMemberGroup(GroupKind kind, unsigned int id, const ZynString& loopVariable,
        const ZynString& numberScript, const StartDelta& svId, const StartDelta& daId, const StartDelta& indexX,
        const StartDelta& indexY) override;
    void setGroupSpace(StructureMember& group, const ZynString& text) override;
    void setGroupStartNumber(StructureMember& group, unsigned int number) override;
    void setGroupDelimiter(StructureMember& group, const ZynString& text) override;
    void setGroupEnums(StructureMember& group, const ZynString& names) override;
    StructureMember* createIf() override;
    StructureMember* createLayout(LayoutKind kind) override;
    StructureMember* createFromInput(const ZynString& portName, unsigned int typeMask) override;
    StructureMember* createToOutput(const ZynString& portName, unsigned int typeMask) override;
    StructureMember* createFromDA(const ZynString& daName, const ZynString& outPort, unsigned int outOffset,
        const ZynString& xScript, const ZynString& yScript) override;
    StructureMember* createLayoutDA(const ZynString& daName, const ZynString& inPort, const ZynString& outPort,
        unsigned int inOffset, unsigned int outOffset, const ZynString& xScript, const ZynString& yScript) override;
    StructureMember* createToDA(const ZynString& daName, const ZynString& inPort, unsigned int inOffset,
        const ZynString& xScript, const ZynString& yScript) override;

    // The structure the processing-object factory makes for the class id (a product
    // class's own kind when one is registered in code), else a plain ZynObjectStructure.
    // A factory structure that is not a definition tree is refused.
    StructureMember* createClassStructure(unsigned short classId) override;
    // Registers a copy of the structure under the id and name; one registered before
    // under that id is replaced.
    void registerClass(bool virtualDevice, unsigned short classId, const ZynString& className,
        const StructureMember& structure) override;
    // Registers the structure itself.
    void registerFinishedClass(bool virtualDevice, unsigned short classId, const ZynString& className,
        std::unique_ptr<StructureMember> structure) override;
    // Hands the scripts to the default scripted-object factory (two empty texts do nothing).
    void addObjectScripts(
        unsigned short classId, const ZynString& initScript, const ZynString& onChangeScript) override;
};

// Installs one process-wide StructureTreeBuilder for the class-file readers, and plain
// ZynObjectStructure as the factories' default class structure. Calling it again changes
// nothing further.
void installStructureTreeBuilder();

}
