#include "framework/structure/MemberGroup.h"

#include "framework/structure/ZynObjectStructure.h"

#include <cctype>
#include <cmath>
#include <string>

namespace Vorn {

void StartDelta::serialize(ZynStream& stream) const
{
    stream.writeZynULong(start);
    stream.writeZynULong(step);
}

void StartDelta::deserialize(ZynStream& stream)
{
    start = stream.readZynULong();
    step = stream.readZynULong();
}

MemberGroup::MemberGroup() = default;

MemberGroup::MemberGroup(GroupType type, unsigned int groupId, const ZynString& name, const ZynString& numberScript,
                         StartDelta svId, StartDelta daId, StartDelta paramIndexX, StartDelta paramIndexY)
    : groupType(type)
    , groupId(groupId)
    , name(name)
    , svIdDelta(svId)
    , daIdDelta(daId)
    , paramIndexXDelta(paramIndexX)
    , paramIndexYDelta(paramIndexY)
    , numberScript(numberScript)
{
}

MemberGroup::MemberGroup(GroupType type, unsigned int groupId, const ZynString& name, unsigned int count,
                         StartDelta svId, StartDelta daId, StartDelta paramIndexX, StartDelta paramIndexY)
    : groupType(type)
    , groupId(groupId)
    , name(name)
    , svIdDelta(svId)
    , daIdDelta(daId)
    , paramIndexXDelta(paramIndexX)
    , paramIndexYDelta(paramIndexY)
    , count(count)
{
}

void MemberGroup::setEnums(const ZynString& text)
{
    enums = text;
    hasEnums = true;
}

ZynValue MemberGroup::getVariable(const ZynString&) { return ZynValue(static_cast<double>(index) + startNumber); }

bool MemberGroup::hasVariable(const ZynString& variable) { return variable == name; }

ZynString MemberGroup::pickAlternative(const ZynString& text, unsigned int count)
{
    unsigned int alternative = 1;
    std::string accumulator;
    for (char c : text) {
        if (alternative > count)
            break;
        if (c == '|') {
            if (alternative < count)
                accumulator.clear();
            ++alternative;
        } else {
            accumulator += c;
        }
    }
    return ZynString(accumulator);
}

const char* MemberGroup::builtInSlotList(unsigned int count)
{
    static const char* const lists[] = {
        ",",
        ",",
        "L,R",
        "L,R,Sub",
        "Front L,Front R,Back L,Back R",
        "Front L,Front R,Back L,Back R,Sub",
        "Front L,Front R,Center,Back L,Back R,Sub",
        "Front L,Front R,Front Center,Back L,Back R,Back Center,Sub",
        "Front L,Front R,Front Center,Side L,Side R,Back L,Back R,Sub",
    };
    return count < sizeof(lists) / sizeof(lists[0]) ? lists[count] : nullptr;
}

void MemberGroup::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    if (!numberScript.empty()) {
        double value = evaluateScript(numberScript, 0.0);
        if (std::isfinite(value) && value >= static_cast<double>(MAX_COUNT) + 1.0) {
            VornException failure("Group count too large: " + std::to_string(static_cast<unsigned long long>(
                                      std::fmin(value, 1e18))) + " in group " + name);
            if (!getDebugInfo().empty())
                failure.addInfo(getDebugInfo());
            throw failure;
        }
        count = scriptToUnsigned(value, MAX_COUNT);
    }
    MemberInfo local(memberInfo);
    local.setName(groupType, name);
    local.setSpaceString(groupType, space);
    local.setDelimiterString(groupType, delimiter);
    if (hasEnums) {
        local.setEnums(groupType, pickAlternative(enums, count));
    } else if (groupType == GROUP_SLOT) {
        if (const char* list = builtInSlotList(count))
            local.setEnums(groupType, list);
    }
    ExpandInfo working = info;
    for (index = 0; index < count; ++index) {
        local.setValue(groupType, index, startNumber);
        for (StructureNode* child : getChildrenMap()) {
            child->preExpand(working);
            ExpandInfo step;
            step.svId = working.svId + svIdDelta.at(index);
            step.daId = working.daId + daIdDelta.at(index);
            step.paramIndexX = working.paramIndexX + paramIndexXDelta.at(index);
            step.paramIndexY = working.paramIndexY + paramIndexYDelta.at(index);
            expandChild(child, structure, step, local);
        }
    }
}

bool MemberGroup::calculateSvInfo(unsigned short svId, MemberInfo& memberInfo)
{
    unsigned int relative = static_cast<unsigned int>(svId) - svIdDelta.start;
    // A step of 0 gives every repetition the same ids: the first one stands for them.
    unsigned int repetition = svIdDelta.step == 0 ? 0 : relative / svIdDelta.step;
    unsigned int remainder = svIdDelta.step == 0 ? relative : relative % svIdDelta.step;
    index = repetition;
    if (repetition >= count)
        return false;
    for (StructureNode* child : getChildrenMap()) {
        if (child->calculateSvInfo(static_cast<unsigned short>(remainder), memberInfo)) {
            memberInfo.setName(groupType, name);
            memberInfo.setValue(groupType, repetition, 1);
            return true;
        }
    }
    return false;
}

bool MemberGroup::decodeName(const ZynString& fullName, unsigned int& svId)
{
    size_t found = name.empty() ? 0 : fullName.find(name);
    if (found == std::string::npos)
        return false;
    size_t position = found + name.size() + 1;
    if (position >= fullName.size())
        return false;
    while (position < fullName.size() && std::isspace(static_cast<unsigned char>(fullName[position])))
        ++position;
    if (position >= fullName.size() || !std::isdigit(static_cast<unsigned char>(fullName[position])))
        return false;
    unsigned long long number = 0;
    while (position < fullName.size() && std::isdigit(static_cast<unsigned char>(fullName[position]))) {
        number = number * 10 + static_cast<unsigned int>(fullName[position] - '0');
        if (number > 0xFFFFFFFFull)
            return false;
        ++position;
    }
    unsigned int n = static_cast<unsigned int>(number) - startNumber;
    if (n >= count)
        return false;
    // The repetition being decoded, for the members below that check their generated name.
    index = n;
    for (StructureNode* child : getChildrenMap()) {
        if (child->decodeName(fullName, svId)) {
            svId += svIdDelta.step * n + svIdDelta.start;
            return true;
        }
    }
    return false;
}

void MemberGroup::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynULong(groupType);
    stream.writeZynULong(groupId);
    stream.writeZynString(name);
    svIdDelta.serialize(stream);
    daIdDelta.serialize(stream);
    paramIndexXDelta.serialize(stream);
    paramIndexYDelta.serialize(stream);
    stream.writeZynULong(count);
    stream.writeZynString(numberScript);
    stream.writeZynString(enums);
    stream.writeZynUByte(hasEnums ? 1 : 0);
    stream.writeZynULong(startNumber);
    stream.writeZynString(space);
    stream.writeZynString(delimiter);
}

void MemberGroup::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    unsigned int type = stream.readZynULong();
    if (type > GROUP_NUMBER)
        throw ZynStreamReadException();
    groupType = static_cast<GroupType>(type);
    groupId = stream.readZynULong();
    stream.readZynString(name);
    svIdDelta.deserialize(stream);
    daIdDelta.deserialize(stream);
    paramIndexXDelta.deserialize(stream);
    paramIndexYDelta.deserialize(stream);
    count = stream.readZynULong();
    if (count > MAX_COUNT)
        throw ZynStreamReadException();
    stream.readZynString(numberScript);
    stream.readZynString(enums);
    hasEnums = stream.readZynUByte() != 0;
    startNumber = stream.readZynULong();
    if (stream.getProperty(PROPERTY_VERSION_ID) > 1) {
        stream.readZynString(space);
        stream.readZynString(delimiter);
    }
}

IfDefinition::IfDefinition(const ZynString& condition) { setCondition(condition); }

void IfDefinition::expand(ZynObjectStructure* structure, ExpandInfo info, MemberInfo& memberInfo, bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    MemberInfo local(memberInfo);
    for (StructureNode* child : getChildrenMap()) {
        child->preExpand(info);
        expandChild(child, structure, info, local);
    }
}

bool IfDefinition::calculateSvInfo(unsigned short svId, MemberInfo& memberInfo)
{
    for (StructureNode* child : getChildrenMap())
        if (child->calculateSvInfo(svId, memberInfo))
            return true;
    return false;
}

bool IfDefinition::decodeName(const ZynString& name, unsigned int& svId)
{
    for (StructureNode* child : getChildrenMap())
        if (child->decodeName(name, svId))
            return true;
    return false;
}

EnumDefinition::EnumDefinition(const ZynString& text, bool textIsScript)
    : text(text)
    , textIsScript(textIsScript)
{
}

void EnumDefinition::expand(ZynObjectStructure* structure, ExpandInfo, MemberInfo&, bool evaluate)
{
    if (!evaluateCondition(evaluate))
        return;
    ZynString entry;
    if (textIsScript) {
        // The text of a text or number result; anything else (a failing script included)
        // an empty name.
        ScriptEngine::getScriptEngine()->evaluate(text, this, entry);
    } else {
        entry = text;
    }
    structure->onEnum(entry, this);
}

void EnumDefinition::serialize(ZynStream& stream) const
{
    StructureNode::serialize(stream);
    stream.writeZynString(text);
    stream.writeZynUByte(textIsScript ? 1 : 0);
}

void EnumDefinition::deserialize(ZynStream& stream)
{
    StructureNode::deserialize(stream);
    stream.readZynString(text);
    textIsScript = stream.readZynUByte() != 0;
}

}
