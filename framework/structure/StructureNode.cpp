#include "framework/structure/StructureNode.h"

#include "framework/structure/MemberGroup.h"
#include "framework/structure/MemberDefinitions.h"
#include "framework/structure/MemberInfo.h"
#include "framework/structure/ObjectMembers.h"
#include "framework/structure/ZynObjectStructure.h"

#include <cmath>

namespace Vorn {

namespace {

const StructureNode::MemberList& emptyMemberList()
{
    static const StructureNode::MemberList list;
    return list;
}

const StructureNode::PropertyMap& emptyPropertyMap()
{
    static const StructureNode::PropertyMap map;
    return map;
}

bool isTypedMember(unsigned int type)
{
    return type == MT_SV || type == MT_ATTRIBUTE || type == MT_PARAMETER_VALUE || type == MT_PROPERTY_INSTANCE;
}

// How deep the member being read lies; bounds the recursion of corrupt streams.
thread_local unsigned int readDepth = 0;

struct DepthGuard {
    DepthGuard()
    {
        if (readDepth >= StructureNode::MAX_STREAM_DEPTH)
            throw ZynStreamReadException();
        ++readDepth;
    }
    ~DepthGuard() { --readDepth; }
};

StructureNode* createMember(unsigned int type)
{
    switch (type) {
    case MT_GROUP:
        return new MemberGroup();
    case MT_IF:
        return new IfDefinition();
    case MT_ENUM:
        return new EnumDefinition();
    case MT_ATTRIBUTE_VALUE:
        return new AttributeValueDefinition();
    case MT_EXPAND_INFO:
        return new ExpandInfoMember();
    case MT_DA:
        return new DADefinition();
    case MT_DA_REFERENCE:
        return new DAReferenceDefinition();
    case MT_OBJECT:
        return new ZynObjectDefinition();
    case MT_BINDING:
        return new BindingDefinition();
    case MT_INPUT:
        return new InputDefinition();
    case MT_OUTPUT:
        return new OutputDefinition();
    case MT_LAYOUT:
        return new LayoutDefinition();
    case MT_FROM_INPUT:
        return new FromInputDefinition();
    case MT_TO_OUTPUT:
        return new ToOutputDefinition();
    case MT_LAYOUT_DA:
        return new LayoutDADefinition();
    case MT_TO_DA:
        return new ToDADefinition();
    case MT_FROM_DA:
        return new FromDADefinition();
    default:
        throw ZynStreamReadException();
    }
}

}

unsigned int scriptToUnsigned(double value, unsigned int max)
{
    if (!(value > 0.0))
        return 0;
    double cut = std::floor(value);
    if (cut >= static_cast<double>(max))
        return max;
    return static_cast<unsigned int>(cut);
}

StructureNode::~StructureNode()
{
    if (children)
        for (StructureNode* child : *children)
            delete child;
}

ScriptVariableContext* StructureNode::getParentContext() { return parent; }

bool StructureNode::calculateSvInfo(unsigned short, MemberInfo&) { return false; }

bool StructureNode::decodeName(const ZynString&, unsigned int&) { return false; }

void StructureNode::preExpand(ExpandInfo&) {}

void StructureNode::expand(ZynObjectStructure*, ExpandInfo, MemberInfo&, bool) {}

void StructureNode::initializeDefinitions(ZynObject* object, unsigned int& counter, unsigned int version)
{
    for (StructureNode* child : getChildrenMap())
        child->initializeDefinitions(object, counter, version);
}

DefinitionBase* StructureNode::getDefinition(unsigned int uniqueId) const
{
    for (StructureNode* child : getChildrenMap())
        if (DefinitionBase* found = child->getDefinition(uniqueId))
            return found;
    return nullptr;
}

ZynString StructureNode::toString(const ZynString& name, const DAParameterIndex&) const { return name; }

bool StructureNode::isMemberOfGroup(unsigned int groupId) const
{
    for (const StructureNode* up = parent; up != nullptr; up = up->parent) {
        if (up->getMemberType() == MT_GROUP && static_cast<const MemberGroup*>(up)->getGroupId() == groupId)
            return true;
    }
    return false;
}

void StructureNode::stripUnused()
{
    debugInfo.reset();
    if (!children)
        return;
    MemberList kept;
    for (StructureNode* child : *children) {
        int type = child->getMemberType();
        switch (type) {
        case MT_BINDING:
        case MT_ENUM:
        case MT_ATTRIBUTE_VALUE:
        case MT_PARAMETER_VALUE:
        case MT_PROPERTY_INSTANCE:
        case MT_EXPAND_INFO:
            delete child;
            continue;
        default:
            if (type >= MT_STRUCTURE && type <= MT_ATTRIBUTE)
                child->stripUnused();
            kept.push_back(child);
        }
    }
    children->swap(kept);
}

void StructureNode::serialize(ZynStream& stream) const
{
    const PropertyMap& map = getPropertiesMap();
    stream.writeZynULong(static_cast<unsigned int>(map.size()));
    for (const auto& entry : map) {
        stream.writeZynString(entry.first);
        entry.second.serialize(stream);
    }
    stream.writeZynString(getCondition());
    stream.writeZynString(getDebugInfo());
    const MemberList& list = getChildrenMap();
    stream.writeZynULong(static_cast<unsigned int>(list.size()));
    for (const StructureNode* child : list)
        serializeMember(stream, *child);
}

void StructureNode::deserialize(ZynStream& stream)
{
    // Entries are read one at a time: a corrupt count ends at the end of the data.
    unsigned int count = stream.readZynULong();
    PropertyMap read;
    for (unsigned int i = 0; i < count; ++i) {
        ZynString name;
        stream.readZynString(name);
        ZynValue value;
        value.deserialize(stream);
        read[name] = value;
    }
    setProperties(read);
    ZynString text;
    stream.readZynString(text);
    setCondition(text);
    if (stream.getProperty(PROPERTY_VERSION_ID) > 2) {
        ZynString debug;
        stream.readZynString(debug);
        setDebugInfo(debug);
    }
    unsigned int childCount = stream.readZynULong();
    for (unsigned int i = 0; i < childCount; ++i)
        addMember(deserializeMember(stream));
}

void StructureNode::serializeMember(ZynStream& stream, const StructureNode& child)
{
    unsigned int type = static_cast<unsigned int>(child.getMemberType());
    stream.writeZynULong(type);
    if (isTypedMember(type))
        stream.writeZynUByte(static_cast<unsigned char>(child.getMemberDataType()));
    child.serialize(stream);
}

StructureNode* StructureNode::deserializeMember(ZynStream& stream)
{
    DepthGuard depth;
    unsigned int type = stream.readZynULong();
    if (type == MT_STRUCTURE || type > MT_EXPAND_INFO)
        throw ZynStreamReadException();
    // The typed members read their data type and themselves through the type's factory.
    switch (type) {
    case MT_SV:
        return SVDefinitionBase::deserializeDefinition(stream);
    case MT_ATTRIBUTE:
        return AttributeDefinitionBase::deserializeDefinition(stream);
    case MT_PARAMETER_VALUE:
        return DAParameterValueDefinitionBase::deserializeDefinition(stream);
    case MT_PROPERTY_INSTANCE:
        return PropertyInstanceDefinitionBase::deserializeDefinition(stream);
    default:
        break;
    }
    std::unique_ptr<StructureNode> child(createMember(type));
    child->deserialize(stream);
    return child.release();
}

void StructureNode::addMember(StructureNode* child)
{
    if (!children)
        children.reset(new MemberList());
    children->push_back(child);
    child->setParent(this);
}

const StructureNode::MemberList& StructureNode::getChildrenMap() const
{
    return children ? *children : emptyMemberList();
}

void StructureNode::addProperty(const ZynString& name, const ZynValue& value)
{
    if (!properties)
        properties.reset(new PropertyMap());
    (*properties)[name] = value;
}

ZynValue StructureNode::getProperty(const ZynString& name, const ZynValue& defaultValue) const
{
    if (properties) {
        auto found = properties->find(name);
        if (found != properties->end())
            return found->second;
    }
    return defaultValue;
}

void StructureNode::getProperties(PropertyMap& out) const
{
    if (properties && &out == properties.get())
        return;
    out = getPropertiesMap();
}

void StructureNode::setProperties(const PropertyMap& in)
{
    if (in.empty()) {
        properties.reset();
        return;
    }
    if (!properties)
        properties.reset(new PropertyMap());
    if (&in != properties.get())
        *properties = in;
}

const StructureNode::PropertyMap& StructureNode::getPropertiesMap() const
{
    return properties ? *properties : emptyPropertyMap();
}

void StructureNode::setCondition(const ZynString& script)
{
    if (!condition)
        condition.reset(new ZynString());
    *condition = script;
}

ZynString StructureNode::getCondition() const { return condition ? *condition : ZynString(); }

bool StructureNode::evaluateCondition(bool evaluate)
{
    if (!evaluate)
        return conditionResult;
    conditionResult = true;
    if (!condition || condition->empty())
        return true;
    double result = ScriptEngine::getScriptEngine()->evaluate(ZynString(*condition), this, 1.0);
    conditionResult = result != 0.0;
    return conditionResult;
}

void StructureNode::setDebugInfo(const ZynString& text)
{
    if (text.empty()) {
        debugInfo.reset();
        return;
    }
    if (!debugInfo)
        debugInfo.reset(new ZynString());
    *debugInfo = text;
}

ZynString StructureNode::getDebugInfo() const { return debugInfo ? *debugInfo : ZynString(); }

double StructureNode::evaluateScript(const ZynString& script, double defaultValue)
{
    return ScriptEngine::getScriptEngine()->evaluate(script, this, defaultValue);
}

void StructureNode::expandChild(StructureNode* child, ZynObjectStructure* structure, ExpandInfo info,
                                MemberInfo& memberInfo)
{
    try {
        child->expand(structure, info, memberInfo, true);
    } catch (VornException& failure) {
        ZynString where = child->getDebugInfo();
        if (!where.empty())
            failure.addInfo(where);
        throw;
    }
}

ExpandInfoMember::ExpandInfoMember(ExpandInfoMemberType target, const ZynString& script)
    : target(target)
    , script(script)
{
}

void ExpandInfoMember::preExpand(ExpandInfo& info)
{
    if (!script.empty())
        value = scriptToUnsigned(evaluateScript(script, 0.0));
    switch (target) {
    case SV_ID:
        info.svId = value;
        break;
    case DA_ID:
        info.daId = value;
        break;
    case PARAM_INDEX_X:
        info.paramIndexX = value;
        break;
    case PARAM_INDEX_Y:
        info.paramIndexY = value;
        break;
    default:
        break;
    }
}

void ExpandInfoMember::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynULong(value);
    stream.writeZynULong(target);
    stream.writeZynString(script);
}

void ExpandInfoMember::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    value = stream.readZynULong();
    target = stream.readZynULong();
    stream.readZynString(script);
}

}
