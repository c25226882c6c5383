#include "framework/structure/MemberDefinitions.h"

#include "framework/controllaw/ControlLawFactory.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynTypeFactoryBase.h"
#include "framework/structure/MemberGroup.h"
#include "framework/structure/MemberInfo.h"
#include "framework/structure/ZynObjectStructure.h"

#include <iostream>

namespace Vorn {

namespace {

// The factory of a data-type byte read from a stream; an unknown type is a read error.
ZynTypeFactoryBase* factoryForStream(ZynStream& stream)
{
    unsigned char type = stream.readZynUByte();
    if (!isValidDataType(type))
        throw ZynStreamReadException();
    try {
        return getTypeFactory(static_cast<ZynDataType>(type));
    } catch (const UnknownTypeException&) {
        throw ZynStreamReadException();
    }
}

// Reads the rest of a typed record into a new member made by the factory; the member is
// freed when its reading fails.
template <class Member>
Member* readMember(Member* made, ZynStream& stream)
{
    if (made == nullptr)
        throw ZynStreamReadException();
    std::unique_ptr<Member> member(made);
    member->deserialize(stream);
    return member.release();
}

// A typed record: the definition's data type, then the definition itself.
template <class Definition>
void writeTypedMember(ZynStream& stream, const Definition& definition)
{
    stream.writeZynUByte(static_cast<unsigned char>(definition.getZynDataType()));
    definition.serialize(stream);
}

ZynString fullNameOf(MemberInfo& memberInfo, const ZynString& name)
{
    memberInfo.setName(GROUP_MEMBER, name);
    ZynString full;
    memberInfo.getFullName(full);
    return full;
}

// The class structure at the root of the member's tree; null for a loose subtree.
ZynObjectStructure* rootStructure(const StructureNode& member)
{
    const StructureNode* node = &member;
    while (node->getParent() != nullptr)
        node = node->getParent();
    if (node->getMemberType() != MT_STRUCTURE)
        return nullptr;
    return static_cast<ZynObjectStructure*>(const_cast<StructureNode*>(node));
}

}

// ---- state-variable definitions ----

const char* const SVDefinitionBase::idString = "id";

SVDefinitionBase::SVDefinitionBase() = default;

SVDefinitionBase::SVDefinitionBase(unsigned short id, unsigned short classId, const ZynString& name,
                                   const ZynString& alias, unsigned int flags, unsigned short instanceFlags)
    : id(id)
    , classId(classId)
    , name(name)
    , flags(flags)
    , instanceFlags(instanceFlags)
{
    setAlias(alias);
}

SVDefinitionBase::~SVDefinitionBase() = default;

ZynValue SVDefinitionBase::getProperty(const ZynString& propertyName, const ZynValue& defaultValue) const
{
    return StructureNode::getProperty(propertyName, defaultValue);
}

void SVDefinitionBase::getProperties(std::map<ZynString, ZynValue>& out) const { StructureNode::getProperties(out); }

void SVDefinitionBase::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    const unsigned short svId = static_cast<unsigned short>(info.svId + id);
    const ZynString fullName = fullNameOf(memberInfo, name);
    // The member level is left holding the alias (empty without one), as the children see it.
    ZynString passedAlias;
    if (alias)
        passedAlias = fullNameOf(memberInfo, *alias);
    else
        memberInfo.setName(GROUP_MEMBER, ZynString());
    structure->onSV(true, svId, fullName, passedAlias, this, memberInfo);
    if (!getChildrenMap().empty()) {
        MemberInfo local(memberInfo);
        for (StructureNode* child : getChildrenMap())
            expandChild(child, structure, info, local);
    }
    structure->onSV(false, svId, fullName, passedAlias, this, memberInfo);
}

bool SVDefinitionBase::calculateSvInfo(unsigned short svId, MemberInfo& memberInfo)
{
    if (svId != id)
        return false;
    memberInfo.setName(GROUP_MEMBER, name);
    memberInfo.setValue(GROUP_MEMBER, id, 1);
    return true;
}

bool SVDefinitionBase::decodeName(const ZynString& text, unsigned int& svId)
{
    if (text.empty() || (!name.empty() && text.find(name) == std::string::npos))
        return false;
    ZynObjectStructure* structure = rootStructure(*this);
    if (structure == nullptr)
        return false;
    // The id this definition gave the state variable at the repetitions the enclosing
    // groups are decoding; its generated name must be the text itself.
    unsigned int full = id;
    for (const StructureNode* up = getParent(); up != nullptr; up = up->getParent()) {
        if (up->getMemberType() != MT_GROUP)
            continue;
        const MemberGroup* group = static_cast<const MemberGroup*>(up);
        full += group->getSvIdDelta().step * group->getIndex() + group->getSvIdDelta().start;
    }
    ZynString generated;
    structure->generateSVName(static_cast<unsigned short>(full), generated);
    if (generated.empty() || generated != text)
        return false;
    svId = id;
    return true;
}

bool SVDefinitionBase::hasVariable(const ZynString& variableName) { return variableName == idString; }

ZynValue SVDefinitionBase::getVariable(const ZynString& variableName)
{
    if (variableName == idString)
        return ZynValue(static_cast<unsigned short>(id));
    return ScriptVariableContext::getVariable(variableName);
}

ZynObject* SVDefinitionBase::getOwner() const
{
    ZynObject* owner = getOwnerObject();
    if (owner == nullptr)
        std::cout << "OwnerNotSetException" << std::flush;
    return owner;
}

ZynString SVDefinitionBase::getName(unsigned short svId) const
{
    ZynString generated;
    requireOwner()->getSVName(svId, generated);
    return generated;
}

const std::vector<ZynString>& SVDefinitionBase::getEnums() const
{
    if (enumsSet && enums)
        return *enums;
    return getControlLawBase()->getEnums();
}

const ZynString& SVDefinitionBase::internalGetAlias() const
{
    static const ZynString none;
    return alias ? *alias : none;
}

void SVDefinitionBase::setAlias(const ZynString& text)
{
    if (text.empty()) {
        alias.reset();
        return;
    }
    if (!alias)
        alias.reset(new ZynString());
    *alias = text;
}

void SVDefinitionBase::setEnums(const std::vector<ZynString>& names)
{
    if (!enums)
        enums.reset(new std::vector<ZynString>());
    *enums = names;
    enumsSet = true;
}

ControlLawBase* SVDefinitionBase::lookUpControlLaw() const
{
    try {
        return ControlLawFactory::getControlLaw(classId);
    } catch (const BadSVTypeException&) {
        return nullptr;
    }
}

void SVDefinitionBase::serializeHead(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynULong(getUniqueId());
    stream.writeZynUWord(id);
    stream.writeZynUWord(classId);
    stream.writeZynString(name);
    stream.writeZynString(getAlias());
    stream.writeZynULong(flags);
    if (stream.getProperty(PROPERTY_VERSION_ID) > 4)
        stream.writeZynUWord(instanceFlags);
    stream.writeZynUByte(enumsSet ? 1 : 0);
    const std::vector<ZynString> none;
    const std::vector<ZynString>& own = enums ? *enums : none;
    stream.writeZynULong(static_cast<unsigned int>(own.size()));
    for (const ZynString& text : own)
        stream.writeZynString(text);
}

void SVDefinitionBase::deserializeHead(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    setUniqueId(stream.readZynULong());
    id = stream.readZynUWord();
    classId = stream.readZynUWord();
    stream.readZynString(name);
    ZynString text;
    stream.readZynString(text);
    setAlias(text);
    flags = stream.readZynULong();
    if (stream.getProperty(PROPERTY_VERSION_ID) > 4)
        instanceFlags = stream.readZynUWord();
    enumsSet = stream.readZynUByte() != 0;
    std::vector<ZynString> read;
    deserializeVector(stream, read);
    if (read.empty())
        enums.reset();
    else
        enums.reset(new std::vector<ZynString>(std::move(read)));
}

void SVDefinitionBase::serializeDefinition(ZynStream& stream, const SVDefinitionBase& definition)
{
    writeTypedMember(stream, definition);
}

SVDefinitionBase* SVDefinitionBase::deserializeDefinition(ZynStream& stream)
{
    return readMember(factoryForStream(stream)->createSVDefinition(), stream);
}

// ---- attribute definitions ----

AttributeDefinitionBase::~AttributeDefinitionBase() = default;

void AttributeDefinitionBase::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo,
                                     bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    const unsigned short attributeId = static_cast<unsigned short>(info.svId + id);
    const ZynString fullName = fullNameOf(memberInfo, name);
    structure->onAttribute(true, attributeId, fullName, this);
    for (StructureNode* child : getChildrenMap())
        expandChild(child, structure, info, memberInfo);
    structure->onAttribute(false, attributeId, fullName, this);
}

void AttributeDefinitionBase::serializeHead(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynULong(getUniqueId());
    stream.writeZynUWord(id);
    stream.writeZynString(name);
}

void AttributeDefinitionBase::deserializeHead(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    setUniqueId(stream.readZynULong());
    id = stream.readZynUWord();
    stream.readZynString(name);
}

void AttributeDefinitionBase::serializeDefinition(ZynStream& stream, const AttributeDefinitionBase& definition)
{
    writeTypedMember(stream, definition);
}

AttributeDefinitionBase* AttributeDefinitionBase::deserializeDefinition(ZynStream& stream)
{
    return readMember(factoryForStream(stream)->createAttributeDefinition(), stream);
}

// ---- parameter values ----

DAParameterValueDefinitionBase::DAParameterValueDefinitionBase(const ZynString& daName,
                                                               const ZynString& parameterName,
                                                               const DAParameterIndex& index)
    : daName(daName)
    , parameterName(parameterName)
    , index(index)
{
}

DAParameterValueDefinitionBase::DAParameterValueDefinitionBase(const ZynString& daName,
                                                               const ZynString& parameterName,
                                                               const DAParameterIndex& index,
                                                               const ZynString& script)
    : daName(daName)
    , parameterName(parameterName)
    , index(index)
    , scripted(true)
    , script(script)
{
}

DAParameterValueDefinitionBase::~DAParameterValueDefinitionBase() = default;

void DAParameterValueDefinitionBase::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo,
                                            bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    ZynString fullDAName;
    memberInfo.getFullName(fullDAName, daName);
    DAParameterIndex element(info.paramIndexX + index.column, info.paramIndexY + index.row);
    try {
        unsigned int daId = structure->getParentObject()->findDeviceAbstractionId(fullDAName);
        structure->onParameterValue(daId, element, this);
    } catch (const VornException&) {
        // A value for a device abstraction, parameter or element the object lacks sets nothing.
    }
}

void DAParameterValueDefinitionBase::setParameterFromScript(DeviceAbstraction* da, unsigned int parameterId,
                                                            DAParameterIndex element)
{
    ZynString text;
    double number = 0.0;
    if (ScriptEngine::getScriptEngine()->evaluate(script, this, text, number))
        da->setParameterFromDouble(parameterId, number, element);
    else
        da->setParameterFromString(parameterId, text, element);
}

void DAParameterValueDefinitionBase::serializeHead(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(daName);
    stream.writeZynString(parameterName);
    stream.writeZynULong(index.column);
    stream.writeZynULong(index.row);
}

void DAParameterValueDefinitionBase::deserializeHead(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(daName);
    stream.readZynString(parameterName);
    index.column = stream.readZynULong();
    index.row = stream.readZynULong();
}

void DAParameterValueDefinitionBase::serializeTail(ZynStream& stream) const
{
    stream.writeZynUByte(scripted ? 1 : 0);
    stream.writeZynString(script);
}

void DAParameterValueDefinitionBase::deserializeTail(ZynStream& stream)
{
    scripted = stream.readZynUByte() != 0;
    stream.readZynString(script);
}

void DAParameterValueDefinitionBase::serializeDefinition(ZynStream& stream,
                                                         const DAParameterValueDefinitionBase& definition)
{
    writeTypedMember(stream, definition);
}

DAParameterValueDefinitionBase* DAParameterValueDefinitionBase::deserializeDefinition(ZynStream& stream)
{
    return readMember(factoryForStream(stream)->createDAParameterValueDefinition(), stream);
}

// ---- property instances ----

PropertyInstanceDefinitionBase::~PropertyInstanceDefinitionBase() = default;

void PropertyInstanceDefinitionBase::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(propertyName);
    stream.writeZynUByte(scripted ? 1 : 0);
    stream.writeZynString(script);
}

void PropertyInstanceDefinitionBase::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(propertyName);
    scripted = stream.readZynUByte() != 0;
    stream.readZynString(script);
}

void PropertyInstanceDefinitionBase::serializeDefinition(ZynStream& stream,
                                                         const PropertyInstanceDefinitionBase& definition)
{
    writeTypedMember(stream, definition);
}

PropertyInstanceDefinitionBase* PropertyInstanceDefinitionBase::deserializeDefinition(ZynStream& stream)
{
    return readMember(factoryForStream(stream)->createPropertyInstanceDefinition(), stream);
}

// ---- attribute values ----

void AttributeValueDefinition::expand(ZynObjectStructure* structure, ExpandInfo, MemberInfo&, bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    ZynString text;
    double number = 0.0;
    if (ScriptEngine::getScriptEngine()->evaluate(script, this, text, number))
        structure->onAttributeValue(number, this);
    else
        structure->onAttributeValue(text, this);
}

void AttributeValueDefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(name);
    stream.writeZynString(script);
}

void AttributeValueDefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(name);
    stream.readZynString(script);
}

}
