#include "framework/structure/ObjectMembers.h"

#include "framework/objects/ZynObject.h"
#include "framework/structure/MemberInfo.h"
#include "framework/structure/ZynObjectStructure.h"

#include <string>

namespace Vorn {

namespace {

// Expands the children of a defining member with the record unchanged and a private copy of
// the naming state.
void expandChildren(StructureNode& parent, ZynObjectStructure* structure, const ExpandInfo& info,
                    const MemberInfo& memberInfo)
{
    MemberInfo local(memberInfo);
    for (StructureNode* child : parent.getChildrenMap()) {
        try {
            child->expand(structure, info, local, true);
        } catch (VornException& failure) {
            ZynString where = child->getDebugInfo();
            if (!where.empty())
                failure.addInfo(where);
            throw;
        }
    }
}

ZynString memberName(MemberInfo& memberInfo, const ZynString& name)
{
    memberInfo.setName(GROUP_MEMBER, name);
    ZynString full;
    memberInfo.getFullName(full);
    return full;
}

ZynString referenceName(const MemberInfo& memberInfo, const ZynString& reference)
{
    ZynString full;
    memberInfo.getFullName(full, reference);
    return full;
}

}

// ---- child objects ----

ZynObjectDefinition::ZynObjectDefinition(unsigned short classId, const ZynString& name)
    : classId(classId)
    , name(name)
{
}

void ZynObjectDefinition::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo,
                                 bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    ZynString full = memberName(memberInfo, name);
    structure->onPO(true, full, this);
    expandChildren(*this, structure, info, memberInfo);
    structure->onPO(false, full, this);
}

void ZynObjectDefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynUWord(classId);
    stream.writeZynString(name);
}

void ZynObjectDefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    classId = stream.readZynUWord();
    stream.readZynString(name);
}

// ---- device abstractions ----

const ZynString DADefinition::idString = "id";

DADefinition::DADefinition(unsigned int id, const ZynString& typeName, const ZynString& name)
    : id(id)
    , name(name)
    , typeName(typeName)
{
}

DADefinition::DADefinition(unsigned int id, unsigned int type, const ZynString& name)
    : id(id)
    , type(type)
    , name(name)
{
}

ZynValue DADefinition::getVariable(const ZynString&) { return ZynValue(id); }

bool DADefinition::hasVariable(const ZynString& variable) { return variable == idString; }

ZynString DADefinition::fullName(MemberInfo& memberInfo) const { return memberName(memberInfo, name); }

void DADefinition::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    unsigned int daId = fullId(info);
    ZynString full = fullName(memberInfo);
    structure->onDA(true, daId, full, this);
    expandChildren(*this, structure, info, memberInfo);
    structure->onDA(false, daId, full, this);
}

void DADefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynULong(id);
    stream.writeZynULong(type);
    stream.writeZynString(name);
    stream.writeZynString(typeName);
}

void DADefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    id = stream.readZynULong();
    type = stream.readZynULong();
    stream.readZynString(name);
    stream.readZynString(typeName);
}

DAReferenceDefinition::DAReferenceDefinition(unsigned int id, const ZynString& typeName, const ZynString& name,
                                             const ZynString& reference, bool referenceIsScript)
    : DADefinition(id, typeName, name)
    , reference(reference)
    , referenceIsScript(referenceIsScript)
{
}

DAReferenceDefinition::DAReferenceDefinition(unsigned int id, unsigned int type, const ZynString& name,
                                             const ZynString& reference, bool referenceIsScript)
    : DADefinition(id, type, name)
    , reference(reference)
    , referenceIsScript(referenceIsScript)
{
}

void DAReferenceDefinition::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo,
                                   bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    unsigned int daId = fullId(info);
    ZynString full = fullName(memberInfo);
    ZynString referenced;
    if (referenceIsScript) {
        // The text of a text or number result names the device abstraction; anything else
        // (a failing script included) gives no name.
        ScriptEngine::getScriptEngine()->evaluate(reference, this, referenced);
    } else {
        referenced = memberName(memberInfo, reference);
    }
    structure->onDAReference(daId, full, referenced, this);
}

void DAReferenceDefinition::serialize(ZynStream& stream) const
{
    DADefinition::serialize(stream);
    stream.writeZynString(reference);
    stream.writeZynUByte(referenceIsScript ? 1 : 0);
}

void DAReferenceDefinition::deserialize(ZynStream& stream)
{
    DADefinition::deserialize(stream);
    stream.readZynString(reference);
    referenceIsScript = stream.readZynUByte() != 0;
}

// ---- bindings ----

BindingDefinition::BindingDefinition(const ZynString& svName, const ZynString& daName, const ZynString& parameter,
                                     bool rawCopy, bool onChange, DAParameterIndex index, const ZynString& script)
    : svName(svName)
    , daName(daName)
    , parameter(parameter)
    , rawCopy(rawCopy)
    , onChange(onChange)
    , index(index)
    , script(script)
{
}

void BindingDefinition::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo,
                               bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    ZynString fullSV = referenceName(memberInfo, svName);
    ZynString fullDA = referenceName(memberInfo, daName);
    ZynObject* object = structure->getParentObject();
    unsigned short svId = object->findSV(fullSV, Admin, true);
    unsigned int daId = object->findDeviceAbstractionId(fullDA);
    DAParameterIndex element(info.paramIndexX + index.column, info.paramIndexY + index.row);
    structure->onBinding(svId, daId, element, this);
}

void BindingDefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(svName);
    stream.writeZynString(daName);
    stream.writeZynString(parameter);
    stream.writeZynUByte(rawCopy ? 1 : 0);
    stream.writeZynUByte(onChange ? 1 : 0);
    stream.writeZynULong(index.column);
    stream.writeZynULong(index.row);
    stream.writeZynString(script);
}

void BindingDefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(svName);
    stream.readZynString(daName);
    stream.readZynString(parameter);
    rawCopy = stream.readZynUByte() != 0;
    onChange = stream.readZynUByte() != 0;
    index.column = stream.readZynULong();
    index.row = stream.readZynULong();
    stream.readZynString(script);
}

// ---- ports ----

PortDefinition::PortDefinition(const ZynString& name, unsigned int portType)
    : name(name)
    , portType(portType)
{
}

void PortDefinition::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    ZynString full = referenceName(memberInfo, name);
    callback(structure, true, full);
    expandChildren(*this, structure, info, memberInfo);
    callback(structure, false, full);
}

void PortDefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(name);
    stream.writeZynULong(portType);
}

void PortDefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(name);
    portType = stream.readZynULong();
}

void InputDefinition::callback(ZynObjectStructure* structure, bool begin, const ZynString& fullName)
{
    structure->onInput(begin, fullName, this);
}

void OutputDefinition::callback(ZynObjectStructure* structure, bool begin, const ZynString& fullName)
{
    structure->onOutput(begin, fullName, this);
}

// ---- layouts ----

LayoutDefinition::LayoutDefinition(unsigned int layoutType)
    : layoutType(layoutType)
{
}

ZynString LayoutDefinition::getTypeName(unsigned int layoutType)
{
    switch (layoutType) {
    case LAYOUT_SINGLE_PATH:
        return "Single Path";
    case LAYOUT_AUTO:
        return "Auto";
    default:
        return "Unknown";
    }
}

void LayoutDefinition::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo,
                              bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    structure->onLayout(true, this);
    expandChildren(*this, structure, info, memberInfo);
    structure->onLayout(false, this);
}

void LayoutDefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynULong(layoutType);
}

void LayoutDefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    layoutType = stream.readZynULong();
}

void LayoutElementNode::initializeDefinitions(ZynObject* object, unsigned int& counter, unsigned int version)
{
    if (version > 11)
        takeNumber(object, counter);
    StructureNode::initializeDefinitions(object, counter, version);
}

PortElementDefinition::PortElementDefinition(const ZynString& portName, unsigned int portType)
    : portName(portName)
    , portType(portType)
{
}

void PortElementDefinition::expand(ZynObjectStructure* structure, ExpandInfo, MemberInfo& memberInfo,
                                   bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    callback(structure, referenceName(memberInfo, portName));
}

ZynString PortElementDefinition::toString(const ZynString& name, const DAParameterIndex&) const
{
    return ZynString(prefix() + name + " Type : " + std::to_string(portType));
}

void PortElementDefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(portName);
    stream.writeZynULong(portType);
}

void PortElementDefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(portName);
    portType = stream.readZynULong();
}

void FromInputDefinition::callback(ZynObjectStructure* structure, const ZynString& fullName)
{
    structure->onFromInput(fullName, this);
}

void ToOutputDefinition::callback(ZynObjectStructure* structure, const ZynString& fullName)
{
    structure->onToOutput(fullName, this);
}

DAElementDefinition::DAElementDefinition(const ZynString& daName, const ZynString& xScript, const ZynString& yScript)
    : daName(daName)
    , xScript(xScript)
    , yScript(yScript)
{
}

void DAElementDefinition::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo,
                                 bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    ZynString full = referenceName(memberInfo, daName);
    unsigned int x = xScript.empty() ? info.paramIndexX : scriptToUnsigned(evaluateScript(xScript, 0.0));
    unsigned int y = yScript.empty() ? info.paramIndexY : scriptToUnsigned(evaluateScript(yScript, 0.0));
    callback(structure, full, DAParameterIndex(x, y));
}

void DAElementDefinition::writeScripts(ZynStream& stream) const
{
    stream.writeZynString(xScript);
    stream.writeZynString(yScript);
}

void DAElementDefinition::readScripts(ZynStream& stream)
{
    xScript.clear();
    yScript.clear();
    if (stream.getProperty(PROPERTY_VERSION_ID) >= 11) {
        stream.readZynString(xScript);
        stream.readZynString(yScript);
    }
}

DAPortElementDefinition::DAPortElementDefinition(const ZynString& daName, const ZynString& portName,
                                                 unsigned int portOffset, const ZynString& xScript,
                                                 const ZynString& yScript)
    : DAElementDefinition(daName, xScript, yScript)
    , portName(portName)
    , portOffset(portOffset)
{
}

ZynString DAPortElementDefinition::text(const char* prefix, const char* comma, const ZynString& name,
                                        const DAParameterIndex& index) const
{
    return ZynString(prefix + name + "(" + portName + "[" + std::to_string(index.column) + comma +
                     std::to_string(index.row) + "])");
}

void DAPortElementDefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(daName);
    stream.writeZynString(portName);
    stream.writeZynULong(portOffset);
    writeScripts(stream);
}

void DAPortElementDefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(daName);
    stream.readZynString(portName);
    portOffset = stream.readZynULong();
    readScripts(stream);
}

ToDADefinition::ToDADefinition(const ZynString& daName, const ZynString& portName, unsigned int portOffset,
                               const ZynString& xScript, const ZynString& yScript)
    : DAPortElementDefinition(daName, portName, portOffset, xScript, yScript)
{
}

ZynString ToDADefinition::toString(const ZynString& name, const DAParameterIndex& index) const
{
    return text("To DA : ", ", ", name, index);
}

void ToDADefinition::callback(ZynObjectStructure* structure, const ZynString& fullName, DAParameterIndex index)
{
    structure->onToDA(fullName, this, index);
}

FromDADefinition::FromDADefinition(const ZynString& daName, const ZynString& portName, unsigned int portOffset,
                                   const ZynString& xScript, const ZynString& yScript)
    : DAPortElementDefinition(daName, portName, portOffset, xScript, yScript)
{
}

ZynString FromDADefinition::toString(const ZynString& name, const DAParameterIndex& index) const
{
    return text("From DA : ", ",", name, index);
}

void FromDADefinition::callback(ZynObjectStructure* structure, const ZynString& fullName, DAParameterIndex index)
{
    structure->onFromDA(fullName, this, index);
}

LayoutDADefinition::LayoutDADefinition(const ZynString& daName, const ZynString& inPortName,
                                       const ZynString& outPortName, unsigned int inPortOffset,
                                       unsigned int outPortOffset, const ZynString& xScript,
                                       const ZynString& yScript)
    : DAElementDefinition(daName, xScript, yScript)
    , inPortName(inPortName)
    , outPortName(outPortName)
    , inPortOffset(inPortOffset)
    , outPortOffset(outPortOffset)
{
}

ZynString LayoutDADefinition::toString(const ZynString& name, const DAParameterIndex& index) const
{
    std::string at = "[" + std::to_string(index.column) + ", " + std::to_string(index.row) + "]";
    return ZynString("Via DA : " + name + "(" + inPortName + at + outPortName + at + ")");
}

void LayoutDADefinition::callback(ZynObjectStructure* structure, const ZynString& fullName, DAParameterIndex index)
{
    structure->onLayoutDA(fullName, this, index);
}

void LayoutDADefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(daName);
    stream.writeZynString(inPortName);
    stream.writeZynString(outPortName);
    stream.writeZynULong(inPortOffset);
    stream.writeZynULong(outPortOffset);
    writeScripts(stream);
}

void LayoutDADefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(daName);
    stream.readZynString(inPortName);
    stream.readZynString(outPortName);
    inPortOffset = stream.readZynULong();
    outPortOffset = stream.readZynULong();
    readScripts(stream);
}

}
