#include "framework/xml/StructureTreeBuilder.h"

#include "framework/core/VornException.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/scripting/ScriptedProcessingObjectFactory.h"
#include "framework/structure/MemberDefinitions.h"
#include "framework/structure/MemberGroup.h"
#include "framework/structure/ObjectMembers.h"
#include "framework/structure/ZynObjectStructure.h"
#include "framework/xml/TypedDefinitionMaker.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace Vorn {

namespace {

StructureNode& node(StructureMember& member)
{
    StructureNode* tree = member.structureNode();
    if (!tree)
        throw VornException("Definition of member type " + std::to_string(member.getMemberType())
            + " is not a member of the class tree");
    return *tree;
}

// A typed definition that must be a tree member; one that is not is deleted and refused.
StructureMember* treeMember(StructureMember* made)
{
    std::unique_ptr<StructureMember> owned(made);
    node(*owned);
    return owned.release();
}

MemberGroup& group(StructureMember& member)
{
    auto* memberGroup = dynamic_cast<MemberGroup*>(&member);
    if (!memberGroup)
        throw VornException("Not a member group");
    return *memberGroup;
}

}

void StructureTreeBuilder::addMember(StructureMember& parent, StructureMember* child)
{
    StructureNode& parentNode = node(parent);
    StructureNode& childNode = node(*child);
    parentNode.addMember(&childNode);
}

void StructureTreeBuilder::setCondition(StructureMember& member, const ZynString& condition)
{
    node(member).setCondition(condition);
}

void StructureTreeBuilder::setDebugInfo(StructureMember& member, const ZynString& text)
{
    node(member).setDebugInfo(text);
}

void StructureTreeBuilder::addProperty(StructureMember& member, const ZynString& name, const ZynValue& value)
{
    node(member).addProperty(name, value);
}

StructureMember* StructureTreeBuilder::createPropertyInstance(
    const ZynString& name, bool scripted, const ZynString& script, const ZynValue& value)
{
    return treeMember(TypedDefinitionMaker::makePropertyInstance(name, scripted, script, value));
}

StructureMember* StructureTreeBuilder::createAttributeDefinition(
    unsigned short id, const ZynString& name, const ZynValue& min, const ZynValue& max, const ZynValue& defaultValue)
{
    return treeMember(TypedDefinitionMaker::makeAttributeDefinition(id, name, min, max, defaultValue));
}

StructureMember* StructureTreeBuilder::createSVDefinition(unsigned short id, unsigned short classId,
    const ZynString& name, const ZynString& alias, unsigned int flags, unsigned short instanceFlags,
    const ZynValue& min, const ZynValue& max, const ZynValue& defaultValue)
{
    return treeMember(
        TypedDefinitionMaker::makeSVDefinition(id, classId, name, alias, flags, instanceFlags, min, max, defaultValue));
}

void StructureTreeBuilder::setSVLimits(StructureMember& definition, const ZynValue& min, const ZynValue& max)
{
    TypedDefinitionMaker::setSVLimits(definition, min, max);
}

StructureMember* StructureTreeBuilder::createEnum(const ZynString& text, bool isScript)
{
    return new EnumDefinition(text, isScript);
}

StructureMember* StructureTreeBuilder::createAttributeValue(const ZynString& attributeName, const ZynString& script)
{
    return new AttributeValueDefinition(attributeName, script);
}

StructureMember* StructureTreeBuilder::createBinding(const ZynString& svName, const ZynString& daName,
    const ZynString& parameterName, bool rawCopy, bool onChange, const DAParameterIndex& index, const ZynString& script)
{
    return new BindingDefinition(svName, daName, parameterName, rawCopy, onChange, index, script);
}

StructureMember* StructureTreeBuilder::createPort(bool input, const ZynString& name, unsigned int typeMask)
{
    if (input)
        return new InputDefinition(name, typeMask);
    return new OutputDefinition(name, typeMask);
}

StructureMember* StructureTreeBuilder::createDeviceAbstraction(
    unsigned int id, unsigned int typeId, const ZynString& typeName, const ZynString& name)
{
    if (typeId != 0)
        return new DADefinition(id, typeId, name);
    return new DADefinition(id, typeName, name);
}

StructureMember* StructureTreeBuilder::createDAReference(unsigned int id, unsigned int typeId,
    const ZynString& typeName, const ZynString& name, const ZynString& reference, bool isScript)
{
    if (typeId != 0)
        return new DAReferenceDefinition(id, typeId, name, reference, isScript);
    return new DAReferenceDefinition(id, typeName, name, reference, isScript);
}

StructureMember* StructureTreeBuilder::createDAParameterValue(const ZynString& daName, const ZynString& parameterName,
    const DAParameterIndex& index, bool scripted, const ZynString& script, const ZynValue& value)
{
    return treeMember(
        TypedDefinitionMaker::makeDAParameterValue(daName, parameterName, index, scripted, script, value));
}

StructureMember* StructureTreeBuilder::createObjectInstance(unsigned short classId, const ZynString& name)
{
    return new ZynObjectDefinition(classId, name);
}

StructureMember* StructureTreeBuilder::createExpandInfo(ExpandInfoKind kind, const ZynString& script)
{
    return new ExpandInfoMember(static_cast<ExpandInfoMember::ExpandInfoMemberType>(kind), script);
}

StructureMember* StructureTreeBuilder::createMemberGroup(GroupKind kind, unsigned int id, const ZynString& loopVariable,
    const ZynString& numberScript, const StartDelta& svId, const StartDelta& daId, const StartDelta& indexX,
    const StartDelta& indexY)
{
    return new MemberGroup(static_cast<GroupType>(kind), id, loopVariable, numberScript, svId, daId, indexX, indexY);
}

void StructureTreeBuilder::setGroupSpace(StructureMember& member, const ZynString& text)
{
    group(member).setSpaceString(text);
}

void StructureTreeBuilder::setGroupStartNumber(StructureMember& member, unsigned int number)
{
    group(member).setStartNumber(number);
}

void StructureTreeBuilder::setGroupDelimiter(StructureMember& member, const ZynString& text)
{
    group(member).setDelimiterString(text);
}

void StructureTreeBuilder::setGroupEnums(StructureMember& member, const ZynString& names)
{
    group(member).setEnums(names);
}

StructureMember* StructureTreeBuilder::createIf()
{
    return new IfDefinition();
}

StructureMember* StructureTreeBuilder::createLayout(LayoutKind kind)
{
    return new LayoutDefinition(kind);
}

StructureMember* StructureTreeBuilder::createFromInput(const ZynString& portName, unsigned int typeMask)
{
    return new FromInputDefinition(portName, typeMask);
}

StructureMember* StructureTreeBuilder::createToOutput(const ZynString& portName, unsigned int typeMask)
{
    return new ToOutputDefinition(portName, typeMask);
}

StructureMember* StructureTreeBuilder::createFromDA(const ZynString& daName, const ZynString& outPort,
    unsigned int outOffset, const ZynString& xScript, const ZynString& yScript)
{
    return new FromDADefinition(daName, outPort, outOffset, xScript, yScript);
}

StructureMember* StructureTreeBuilder::createLayoutDA(const ZynString& daName, const ZynString& inPort,
    const ZynString& outPort, unsigned int inOffset, unsigned int outOffset, const ZynString& xScript,
    const ZynString& yScript)
{
    return new LayoutDADefinition(daName, inPort, outPort, inOffset, outOffset, xScript, yScript);
}

StructureMember* StructureTreeBuilder::createToDA(const ZynString& daName, const ZynString& inPort,
    unsigned int inOffset, const ZynString& xScript, const ZynString& yScript)
{
    return new ToDADefinition(daName, inPort, inOffset, xScript, yScript);
}

StructureMember* StructureTreeBuilder::createClassStructure(unsigned short classId)
{
    const auto& creators = ZynObjectFactory::getCreatorsMap();
    if (creators.find(classId) == creators.end())
        return new ZynObjectStructure();
    std::unique_ptr<ZynObjectStructureBase> made(ZynObjectFactory::createStructure(classId));
    auto* structure = dynamic_cast<ZynObjectStructure*>(made.get());
    if (!structure)
        throw VornException("The class structure of class " + std::to_string(classId) + " is not a definition tree");
    made.release();
    return structure;
}

void StructureTreeBuilder::registerClass(
    bool virtualDevice, unsigned short classId, const ZynString& className, const StructureMember& structure)
{
    const auto& classStructure = dynamic_cast<const ZynObjectStructureBase&>(structure);
    if (virtualDevice)
        VDFactory::addStructure(classId, className, classStructure);
    else
        ZynObjectFactory::addStructure(classId, className, classStructure);
}

void StructureTreeBuilder::registerFinishedClass(
    bool virtualDevice, unsigned short classId, const ZynString& className, std::unique_ptr<StructureMember> structure)
{
    auto* classStructure = dynamic_cast<ZynObjectStructureBase*>(structure.get());
    if (!classStructure)
        throw std::bad_cast();
    structure.release();
    std::unique_ptr<ZynObjectStructureBase> owned(classStructure);
    if (virtualDevice)
        VDFactory::addStructure(classId, className, std::move(owned));
    else
        ZynObjectFactory::addStructure(classId, className, std::move(owned));
}

void StructureTreeBuilder::addObjectScripts(
    unsigned short classId, const ZynString& initScript, const ZynString& onChangeScript)
{
    ScriptedProcessingObjectFactory::getDefaultFactory()->addObjectScripts(classId, initScript, onChangeScript);
}

void installStructureTreeBuilder()
{
    static StructureTreeBuilder builder;
    setClassTreeBuilder(&builder);
    ZynObjectFactory::setDefaultStructureMaker([] { return new ZynObjectStructure(); });
}

}
