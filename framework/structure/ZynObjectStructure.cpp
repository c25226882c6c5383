#include "framework/structure/ZynObjectStructure.h"

#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/ZynObject.h"
#include "framework/structure/MemberGroup.h"
#include "framework/structure/MemberInfo.h"

#include <memory>

namespace Vorn {

ScriptVariableContext* ZynObjectStructure::getParentContext() { return parentObject; }

bool ZynObjectStructure::calculateSvInfo(unsigned short svId, MemberInfo& memberInfo)
{
    if (parentObject == nullptr || !parentObject->hasSV(svId, Admin))
        return false;
    for (StructureNode* child : getChildrenMap())
        if (child->calculateSvInfo(svId, memberInfo))
            return true;
    return false;
}

bool ZynObjectStructure::decodeName(const ZynString& name, unsigned int& svId)
{
    for (StructureNode* child : getChildrenMap())
        if (child->decodeName(name, svId))
            return true;
    return false;
}

void ZynObjectStructure::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool)
{
    for (StructureNode* child : getChildrenMap()) {
        child->preExpand(info);
        expandChild(child, structure, info, memberInfo);
    }
}

void ZynObjectStructure::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynUByte(dynamicSvNames ? 1 : 0);
}

void ZynObjectStructure::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    dynamicSvNames = stream.readZynUByte() != 0;
}

ZynValue ZynObjectStructure::getProperty(const ZynString& name, const ZynValue& defaultValue) const
{
    return StructureNode::getProperty(name, defaultValue);
}

void ZynObjectStructure::getProperties(std::map<ZynString, ZynValue>& out) const { StructureNode::getProperties(out); }

DefinitionBase* ZynObjectStructure::getDefinition(unsigned int uniqueId) const
{
    return StructureNode::getDefinition(uniqueId);
}

ZynObjectStructureBase* ZynObjectStructure::cloneStructure() const { return clone(); }

ZynObjectStructure* ZynObjectStructure::clone() const
{
    ZynMemoryStream stream(100);
    serialize(stream);
    std::unique_ptr<ZynObjectStructure> copy(new ZynObjectStructure());
    copy->deserialize(stream);
    return copy.release();
}

void ZynObjectStructure::init(ZynObject* object, DeviceAbstractionFactory* factory, const LocalObjectAddress&,
                              const ZynObjectSettings& instanceSettings,
                              std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>& table)
{
    daFactory = factory;
    parentObject = object;
    unsigned int counter = 1;
    initializeDefinitions(object, counter, CURRENT_STREAM_VERSION);
    settings = &instanceSettings;
    deviceAbstractions = &table;
    // The settings belong to the caller: forget them however the walk ends.
    struct ForgetSettings {
        const ZynObjectSettings*& field;
        ~ForgetSettings() { field = nullptr; }
    } forget{settings};
    MemberInfo memberInfo;
    expand(this, ExpandInfo(), memberInfo, true);
}

void ZynObjectStructure::generateSVName(unsigned short id, ZynString& name) const
{
    if (!dynamicSvNames)
        return;
    MemberInfo memberInfo;
    const_cast<ZynObjectStructure*>(this)->calculateSvInfo(id, memberInfo);
    memberInfo.getFullName(name);
}

unsigned short ZynObjectStructure::findSV(const ZynString& name) const
{
    unsigned int id = 0;
    if (dynamicSvNames && const_cast<ZynObjectStructure*>(this)->decodeName(name, id) && parentObject != nullptr &&
        parentObject->hasSV(static_cast<unsigned short>(id), Admin)) {
        // Only a name the structure would generate for that id is accepted.
        ZynString generated;
        generateSVName(static_cast<unsigned short>(id), generated);
        if (!generated.empty() && generated == name)
            return static_cast<unsigned short>(id);
    }
    throw BadSVException(name);
}

bool ZynObjectStructure::hasSV(const ZynString& name) const
{
    if (!dynamicSvNames)
        return false;
    unsigned int id = 0;
    return const_cast<ZynObjectStructure*>(this)->decodeName(name, id);
}

void ZynObjectStructure::serializeStructure(ZynStream& stream) const { serialize(stream); }

void ZynObjectStructure::deserializeStructure(ZynStream& stream, ZynObject* object)
{
    deserialize(stream);
    parentObject = object;
    unsigned int counter = 1;
    initializeDefinitions(object, counter, stream.getProperty(PROPERTY_VERSION_ID));
    settings = nullptr;
}

void ZynObjectStructure::serializeSV(ZynStream&, SVBase&) const
{
    // Typed state-variable definitions are not part of this tree yet.
    throw VornException("Serialization error : SV definition not found.");
}

SVBase* ZynObjectStructure::deserializeSV(ZynStream& stream)
{
    stream.readZynULong();
    stream.readZynUWord();
    throw VornException("Serialization error : SV definition not found.");
}

void ZynObjectStructure::serializeAttribute(ZynStream& stream, const AttributeBase& attribute) const
{
    if (attribute.getDefinition() != nullptr)
        throw VornException("Serialization error : Attribute definition not found.");
    stream.writeZynByte(0);
    AttributeBase::serializeAttribute(stream, attribute);
}

AttributeBase* ZynObjectStructure::deserializeAttribute(ZynStream& stream)
{
    if (stream.readZynByte() == 0)
        return AttributeBase::deserializeAttribute(stream);
    throw VornException("Serialization error : Attribute definition not found.");
}

ZynObject* ZynObjectStructure::getParentObject() const
{
    if (parentObject == nullptr)
        throw ParentPoNotSetException();
    return parentObject;
}

void ZynObjectStructure::onEnum(const ZynString& text, EnumDefinition*) { enumTexts.push_back(text); }

}
